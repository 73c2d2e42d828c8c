// A long run's memory stays flat: the program plays the sample level
// headless, the committed winning shot again and again, each round ending
// with a tap where "TAP TO PLAY AGAIN" shows, at two lengths. The counters
// are the peak resident set of each run, from the kernel's account at its
// exit, and the difference: what the longer run kept more, which should be
// noise (a few pages), not a share of each frame.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

const long long SHORT_RUN = 9000;  // 2.5 minutes at 60 frames a second
const long long LONG_RUN = 90000;  // 25 minutes
// Frames from one shot to the next: the shot wins by frame 170, and the
// banner shows its last line a second later.
const long long ROUND = 300;
const char TAP[] = "down 240 160\n";
const char LIFT[] = "up 240 160\n";

// The shot's events ("frame event x y"), comments left out.
std::vector<std::pair<long long, std::string>> shotEvents() {
    std::ifstream in(KB_REPLAY);
    if (!in) throw std::runtime_error("cannot read " KB_REPLAY);
    std::vector<std::pair<long long, std::string>> events;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        long long frame = 0;
        std::string rest;
        fields >> frame;
        std::getline(fields >> std::ws, rest);
        events.emplace_back(frame, rest + "\n");
    }
    if (events.empty() || events.back().first + 20 > ROUND - 40)
        throw std::runtime_error(KB_REPLAY " holds no shot that fits in a round");
    return events;
}

void writeReplay(const std::string& path, long long frames) {
    const auto shot = shotEvents();
    std::ofstream out(path);
    for (long long start = 0; start + ROUND <= frames; start += ROUND) {
        for (const auto& event : shot) out << start + event.first << ' ' << event.second;
        out << start + ROUND - 40 << ' ' << TAP << start + ROUND - 38 << ' ' << LIFT;
    }
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

// The peak resident set in kilobytes of a headless run of that many frames.
long peakKilobytes(const std::string& folder, long long frames) {
    const std::string replay = folder + "/replay-" + std::to_string(frames) + ".txt";
    const std::string saves = folder + "/saves-" + std::to_string(frames);
    writeReplay(replay, frames);
    std::filesystem::remove_all(saves);
    std::vector<std::string> argv = {KB_PROGRAM, "--headless", "--frames", std::to_string(frames),
                                     "--replay", replay,       "--save",   saves};
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(&arg[0]);
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " KB_PROGRAM);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(std::string(KB_PROGRAM) + " failed on " + replay);
    return usage.ru_maxrss;
}

void LongRunPeakMemory(benchmark::State& state) {
    std::string folder = std::filesystem::temp_directory_path().string() + "/longrun-XXXXXX";
    if (!mkdtemp(&folder[0])) throw std::runtime_error("no temporary folder");
    // The game keeps its save key in the user's configuration folder: not the
    // real user's here.
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    long shortRun = 0, longRun = 0;
    for (auto _ : state) {
        shortRun = peakKilobytes(folder, SHORT_RUN);
        longRun = peakKilobytes(folder, LONG_RUN);
    }
    std::filesystem::remove_all(folder);
    state.counters["peak_MB_" + std::to_string(SHORT_RUN) + "_frames"] = double(shortRun) / 1024.;
    state.counters["peak_MB_" + std::to_string(LONG_RUN) + "_frames"] = double(longRun) / 1024.;
    state.counters["growth_kB"] = double(longRun - shortRun);
}

BENCHMARK(LongRunPeakMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
