// A long run's memory stays flat: the program plays the sample level
// headless, the committed winning shot again and again, each round ending
// with a tap where "TAP TO PLAY AGAIN" shows, at two lengths. The counters
// are the peak resident set of each run, from the kernel's account at its
// exit, and the difference: what the longer run kept more, which should be
// noise (a few pages), not a share of each frame.

#include <framework/linux/LinuxShell.h>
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
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

using framework::Replay;

const long long SHORT_RUN = 9000;  // 2.5 minutes at 60 frames a second
const long long LONG_RUN = 180000;  // 50 minutes
// After the shot's run, whose last frame shows the banner in full: the tap
// that plays again, and time for the level to start anew.
const long long TAP_AFTER = 2;
const long long LIFT_AFTER = 4;
const long long RESTART = 40;

// The shot, round after round, for a run of that many frames. Touch ids
// count on across the rounds, as the reader wants each given once.
Replay rounds(const Replay& shot, long long frames) {
    const long long round = shot.lastFrame() + RESTART;
    // Where the banner's "TAP TO PLAY AGAIN" is: the middle of the screen
    // the shot names, else of the run's.
    const framework::LinuxShell::Size size =
        shot.screen() ? framework::LinuxShell::Size{shot.screen()->width, shot.screen()->height}
                      : framework::LinuxShell::DEFAULT_SIZE;
    Replay replay;
    if (shot.screen()) replay.setScreen(*shot.screen());
    std::int64_t nextId = 1;
    for (long long start = 0; start + round <= frames; start += round) {
        std::map<int, std::int64_t> ids;
        auto add = [&](Replay::Event event) {
            event.frame += start;
            if (event.kind == Replay::Event::TOUCH_DOWN) ids[event.finger] = nextId++;
            if (event.kind == Replay::Event::TOUCH_DOWN ||
                event.kind == Replay::Event::TOUCH_MOVE || event.kind == Replay::Event::TOUCH_UP)
                event.id = ids[event.finger];
            replay.add(event);
        };
        // A frame's step follows its events: both in the order of the frames.
        auto step = shot.steps().begin();
        auto stepsUpTo = [&](long long frame) {
            for (; step != shot.steps().end() && step->first <= frame; ++step)
                replay.setStep(start + step->first, step->second);
        };
        for (const Replay::Event& event : shot.events()) {
            stepsUpTo(event.frame - 1);
            add(event);
        }
        stepsUpTo(shot.lastFrame());
        Replay::Event tap;
        tap.x = size.width / 2;
        tap.y = size.height / 2;
        tap.frame = shot.lastFrame() + TAP_AFTER;
        add(tap);
        tap.kind = Replay::Event::TOUCH_UP;
        tap.frame = shot.lastFrame() + LIFT_AFTER;
        add(tap);
    }
    return replay;
}

void writeReplay(const std::string& path, const Replay& shot, long long frames) {
    const std::string text = rounds(shot, frames).text("");
    // A shot that leaves a finger or a key down cannot follow itself: named
    // here, not by the program.
    Replay::parse(text, path + " (the shot " KB_REPLAY " round after round)");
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

void LongRunPeakMemory(benchmark::State& state) {
    TempFolder folder;
    if (folder.path().empty()) {
        state.SkipWithError("no temporary folder could be made");
        return;
    }
    // The game keeps its save key in the user's configuration folder: not the
    // real user's here.
    setenv("XDG_CONFIG_HOME", (folder.path() + "/config").c_str(), 1);
    Replay shot;
    try {
        shot = Replay::readFile(KB_REPLAY);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    long shortRun = 0, longRun = 0;
    for (auto _ : state) {
        try {
            shortRun = peakKilobytes(folder.path(), shot, SHORT_RUN);
            longRun = peakKilobytes(folder.path(), shot, LONG_RUN);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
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
