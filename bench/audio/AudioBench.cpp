// The mixer's speed against real time, and the feeder thread's share of one
// core while an output plays through OpenAL's null back end.
#include <audio/AudioClip.h>
#include <audio/AudioMixer.h>
#include <audio/AudioOutput.h>

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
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

}  // namespace
