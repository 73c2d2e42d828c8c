// Start-up headless: the time from starting the program until its first
// drawn frame is written as a PNG file, against the same for a bare program that
// makes an EGL context, draws one OpenGL ES 1.1 frame and writes it. Both
// run in turn, several times; the ratio of the medians has the target 1.1.
// The processor time each used in all (both exit once the frame is written)
// is shown beside it: on a busy machine it varies less than the time taken.

#include "../gamelayer/BenchClock.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

const int RUNS = 21;
const int WARM_UPS = 2;
const double TARGET = 1.1;

struct Run {
    double millis;     // until the file was complete
    double cpuMillis;  // of all its threads, user and system, to its exit
};

// Spawns argv and times it until folder/file is complete: written and
// closed, or renamed into place. The program must then exit with 0.
Run untilWritten(const std::vector<std::string>& argv, const std::string& folder,
                 const std::string& file) {
    std::filesystem::remove(folder + "/" + file);
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0)
        throw std::runtime_error("cannot watch " + folder);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ) != 0)
        throw std::runtime_error("cannot start " + argv[0]);
    double millis = -1.0;
    alignas(inotify_event) char buffer[4096];
    while (millis < 0.0) {
        pollfd ready{watch, POLLIN, 0};
        if (poll(&ready, 1, 30000) <= 0) break;
        const ssize_t n = read(watch, buffer, sizeof(buffer));
        const auto now = std::chrono::steady_clock::now();
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len && file == event->name)
                millis = std::chrono::duration<double, std::milli>(now - start).count();
            at += sizeof(inotify_event) + event->len;
        }
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    posix_spawn_file_actions_destroy(&actions);
    close(watch);
    if (millis < 0.0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(argv[0] + " wrote no frame");
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return {millis, ms(usage.ru_utime) + ms(usage.ru_stime)};
}

void StartUpToFirstFrame(benchmark::State& state) {
    std::string folder = std::filesystem::temp_directory_path().string() + "/startup-XXXXXX";
    if (!mkdtemp(&folder[0])) throw std::runtime_error("no temporary folder");
    // The game keeps its save key in the user's configuration folder: not the
    // real user's here.
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    // The game's first tick loads the level and draws nothing: its first
    // drawn frame is the second.
    const std::vector<std::string> program = {KB_PROGRAM, "--headless",    "--frames",
                                              "2",        "--screenshot",  folder + "/shot.png",
                                              "--save",   folder + "/save"};
    const std::vector<std::string> bare = {KB_BARE_FRAME, folder + "/bare.png"};
    std::vector<double> ours, theirs, oursCpu, theirsCpu;
    for (auto _ : state) {
        for (int run = 0; run < WARM_UPS + RUNS; ++run) {
            const Run b = untilWritten(bare, folder, "bare.png");
            const Run p = untilWritten(program, folder, "shot.png");
            if (run < WARM_UPS) continue;
            theirs.push_back(b.millis);
            ours.push_back(p.millis);
            theirsCpu.push_back(b.cpuMillis);
            oursCpu.push_back(p.cpuMillis);
        }
    }
    std::filesystem::remove_all(folder);
    state.counters["program_ms"] = median(ours);
    state.counters["bare_egl_ms"] = median(theirs);
    state.counters["ratio"] = median(ours) / median(theirs);
    state.counters["program_cpu_ms"] = median(oursCpu);
    state.counters["bare_egl_cpu_ms"] = median(theirsCpu);
    state.counters["cpu_ratio"] = median(oursCpu) / median(theirsCpu);
    state.counters["target"] = TARGET;
}

BENCHMARK(StartUpToFirstFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
