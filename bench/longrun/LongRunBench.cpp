// A long run's memory stays flat: the program plays the sample level
// headless, the committed winning shot (or the one the command line names)
// round after round as a player plays on, at two lengths. The counters
// are the peak resident set of each run, from the kernel's account at its
// exit, and the difference: what the longer run kept more, which should be
// noise (a few pages), not a share of each frame. A shot it cannot play
// fails it: the status is 1.

#include <Rounds.h>

#include <framework/linux/Replay.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

using framework::Replay;

const long long SHORT_RUN = 9000;   // 2.5 minutes at 60 frames a second
const long long LONG_RUN = 180000;  // 50 minutes

// The shot the runs play: the committed one unless the command line names
// another.
std::string s_shot = KB_REPLAY;
// A benchmark that could not run fails the program, so that a script that
// runs it sees it.
bool s_failed = false;

void writeReplay(const std::string& path, const Replay& shot, long long frames) {
    const long long count = (frames - shot::RESTART) / shot::roundFrames(shot);
    const std::string text = shot::rounds(shot, int(count)).text("");
    // A shot that leaves a finger or a key down cannot follow itself: named
    // here, not by the program.
    Replay::parse(text, path + " (the shot " + s_shot + " round after round)");
    std::ofstream out(path);
    out << text;
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

// The peak resident set in kilobytes of a headless run of that many frames.
long peakKilobytes(const std::string& folder, const Replay& shot, long long frames) {
    const std::string replay = folder + "/replay-" + std::to_string(frames) + ".txt";
    const std::string saves = folder + "/saves-" + std::to_string(frames);
    writeReplay(replay, shot, frames);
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
        throw std::runtime_error(std::string(KB_PROGRAM) + " failed on " + replay +
                                 "; run it alone to see why");
    return usage.ru_maxrss;
}

// A folder of its own, gone with what it holds.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/longrun-XXXXXX";
        if (mkdtemp(&pattern[0])) m_path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

void failed(benchmark::State& state, const std::string& why) {
    state.SkipWithError(why.c_str());
    s_failed = true;
}

void LongRunPeakMemory(benchmark::State& state) {
    TempFolder folder;
    if (folder.path().empty()) {
        failed(state, "no temporary folder could be made");
        return;
    }
    // The game keeps its save key in the user's configuration folder: not the
    // real user's here.
    setenv("XDG_CONFIG_HOME", (folder.path() + "/config").c_str(), 1);
    Replay shot;
    try {
        shot = Replay::readFile(s_shot);
    } catch (const std::exception& e) {
        failed(state, e.what());
        return;
    }
    long shortRun = 0, longRun = 0;
    for (auto _ : state) {
        try {
            shortRun = peakKilobytes(folder.path(), shot, SHORT_RUN);
            longRun = peakKilobytes(folder.path(), shot, LONG_RUN);
        } catch (const std::exception& e) {
            failed(state, e.what());
            break;
        }
    }
    if (state.error_occurred()) return;
    state.counters["peak_MB_" + std::to_string(SHORT_RUN) + "_frames"] = double(shortRun) / 1024.;
    state.counters["peak_MB_" + std::to_string(LONG_RUN) + "_frames"] = double(longRun) / 1024.;
    state.counters["growth_kB"] = double(longRun - shortRun);
}

BENCHMARK(LongRunPeakMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

// long_run_bench [benchmark options] [SHOT]
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        benchmark::ReportUnrecognizedArguments(argc, argv);
        return 2;
    }
    if (argc == 2) s_shot = argv[1];
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return s_failed ? 1 : 0;
}
