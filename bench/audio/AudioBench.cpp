// The mixer's speed against real time, the feeder thread's share of one core
// while an output plays through OpenAL's null back end, and the cost of a
// WAV header's layout.
#include <audio/AudioClip.h>
#include <audio/AudioMixer.h>
#include <audio/AudioOutput.h>
#include <io/FileInputStream.h>

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const audio::AudioConfiguration STEREO16{2, 16, 44100};
const int SECONDS_OF_SOUND = 60;

// Eight different looping stereo clips, one per track.
std::vector<lang::Ptr<audio::AudioClip>> eightClips() {
    std::vector<lang::Ptr<audio::AudioClip>> clips;
    for (int c = 0; c < 8; ++c) {
        const int frames = 44100 + 997 * c;
        std::vector<int16_t> samples(frames * 2);
        for (int i = 0; i < frames * 2; ++i)
            samples[i] = static_cast<int16_t>(8000 * std::sin(0.01 * (c + 1) * i));
        clips.push_back(new audio::AudioClip(nullptr, samples.data(),
                                             static_cast<int>(samples.size() * 2), STEREO16));
    }
    return clips;
}

void MixEightTracks(benchmark::State& state) {
    audio::AudioMixer mixer;
    mixer.start();
    std::vector<lang::Ptr<audio::AudioClip>> clips = eightClips();
    for (int track = 0; track < 8; ++track) mixer.playClip(clips[track].ptr(), 0.5f, true, track);
    const unsigned int block = 8192;
    const long blocks = static_cast<long>(SECONDS_OF_SOUND) * 44100 * 4 / block;
    std::vector<uint8_t> out(block);
    double mixing = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (long b = 0; b < blocks; ++b) {
            mixer.mixUnlimited16(STEREO16, out.data(), block);
            benchmark::DoNotOptimize(out.data());
        }
        mixing += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Seconds of sound per second of mixing.
    state.counters["realtime_x"] =
        SECONDS_OF_SOUND * static_cast<double>(state.iterations()) / mixing;
    state.SetLabel("target: realtime_x >= 500");
}
BENCHMARK(MixEightTracks)->Unit(benchmark::kMillisecond);

// Nanoseconds of CPU time of the thread named name, -1 when there is none.
double threadCpuNanos(const std::string& name) {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return -1;
    double nanos = -1;
    while (dirent* entry = readdir(tasks)) {
        const std::string dir = std::string("/proc/self/task/") + entry->d_name;
        std::string comm;
        std::getline(std::ifstream(dir + "/comm"), comm);
        if (comm != name) continue;
        std::ifstream schedstat(dir + "/schedstat");
        if (schedstat >> nanos) break;
        // Without scheduler statistics: the clock ticks of stat.
        std::string stat;
        std::getline(std::ifstream(dir + "/stat"), stat);
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        double ticks = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i)
            if (i >= 14) ticks += std::atof(field.c_str());
        nanos = ticks * 1e9 / sysconf(_SC_CLK_TCK);
        break;
    }
    closedir(tasks);
    return nanos;
}

void FeederCpu(benchmark::State& state) {
    setenv("ALSOFT_DRIVERS", "null", 0);
    audio::AudioOutput output(STEREO16);
    output.startOutput();
    std::vector<lang::Ptr<audio::AudioClip>> clips = eightClips();
    for (int track = 0; track < 8; ++track) output.playClip(clips[track].ptr(), 0.5f, true, track);
    double busy = 0;
    double wall = 0;
    for (auto _ : state) {
        const double before = threadCpuNanos("audio feeder");
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        wall += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                    .count();
        busy += threadCpuNanos("audio feeder") - before;
        if (before < 0) state.SkipWithError("no feeder thread found");
    }
    output.stopOutput();
    state.counters["feeder_cpu_pct"] = 100.0 * busy / wall;
    state.SetLabel("target: feeder_cpu_pct < 2 (of one core)");
}
BENCHMARK(FeederCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

void put32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

std::string chunk(const char* id, const std::string& payload) {
    std::string out(id, 4);
    put32(out, static_cast<uint32_t>(payload.size()));
    return out + payload;
}

// Reading the header of a WAV file whose data chunk follows count chunks of
// the given payload size: the cost a sound's layout adds to start-up.
void WavHeaderAfterManyChunks(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string payload(static_cast<size_t>(state.range(1)), '\0');
    std::string fmt;
    for (int v : {1, 2}) fmt.append({static_cast<char>(v), 0});  // PCM, 2 channels
    put32(fmt, 44100);
    put32(fmt, 44100 * 4);
    fmt.append({4, 0, 16, 0});
    std::string body = "WAVE" + chunk("fmt ", fmt);
    for (int i = 0; i < count; ++i) body += chunk("junk", payload);
    body += chunk("data", std::string(4096, '\1'));
    std::string file = "RIFF";
    put32(file, static_cast<uint32_t>(body.size()));
    file += body;
    char folder[] = "/tmp/kb-wav-bench-XXXXXX";
    if (!mkdtemp(folder)) return state.SkipWithError("no temporary folder");
    const std::string path = std::string(folder) + "/many.wav";
    std::ofstream(path, std::ios::binary) << file;
    for (auto _ : state) {
        audio::AudioClip clip(nullptr, new io::FileInputStream(path), io::FILEFORMAT_WAV);
        benchmark::DoNotOptimize(clip.dataSize());
    }
    std::remove(path.c_str());
    rmdir(folder);
    // Seconds a MB of the file, against the 0.1 s a sound may add to start-up.
    const double megabytes = static_cast<double>(file.size()) / 1e6;
    state.counters["s_per_MB"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * megabytes,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel("target: s_per_MB <= 0.1");
}
// 400,000 empty chunks (3.2 MB); 63 chunks just past the reader's 64 KiB block.
BENCHMARK(WavHeaderAfterManyChunks)
    ->Args({400000, 0})
    ->Args({63, 65536})
    ->Unit(benchmark::kMillisecond);

}  // namespace
