// How the machine around the program ends a run, and how each end is said: a
// hang-up ends it as SIGTERM does, one signal sent twice is one, a signal
// ignored at the start stays ignored, a run cut short says so, an output
// nobody reads any more does not end it, a second copy of the game on the
// same app-data folder does not start, and every way a run ends says what
// happened.

#include "GameRuns.h"
#include "SecondRequest.h"

#include <lua/LuaState.h>
#include <lua/LuaTable.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace e2e {
namespace {

// An app-data folder with the settings of six earlier plays, as plain text
// (its length deciphers with no key).
std::string savesOfSixPlays(const std::string& name) {
    const std::string saves = newFolder(name);
    std::ofstream(saves + "/settings.lua") << "plays = 6\n";
    return saves;
}

float plays(const std::string& saves, std::string* why) {
    lua::LuaState state;
    lua::LuaTable settings(&state);
    return readSave(saves + "/settings.lua", settings, why) ? settings.getNumber("plays") : -1.f;
}

// The started program's exit status, without reading its output: -1 when a
// signal ended it or it was still running after the guard's seconds.
int exitStatus(pid_t pid, int guardSeconds = 120) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(guardSeconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Started on a level it does not play, the game runs until something ends
// it; under the program that wraps it (timeout, nohup, a script), when given.
Started startPlaying(const std::string& saves, const std::vector<std::string>& more = {},
                     const std::vector<std::string>& wrapper = {}) {
    // The script's own lines, which say the level is up, show with --verbose.
    std::vector<std::string> argv = wrapper;
    argv.insert(argv.end(), {KB_PROGRAM, "--headless", "--verbose", "--data", DATA, "--key-file",
                             KEYS, "--save", saves});
    argv.insert(argv.end(), more.begin(), more.end());
    Started started = startProgram(argv);
    EXPECT_TRUE(waitForLog(started, "Summary level: level1")) << started.log;
    return started;
}

// The program's own process, which a wrapper may have started: the one that
// holds the saves.
pid_t gamePid(const std::string& saves) {
    return pid_t(std::atoi(readText(saves + "/lock").c_str()));
}

// Whether the settings of the saves have the sound off.
bool soundOff(const std::string& saves, std::string* why) {
    lua::LuaState state;
    lua::LuaTable settings(&state);
    return readSave(saves + "/settings.lua", settings, why) && settings.isBoolean("audioEnabled") &&
           !settings.getBoolean("audioEnabled");
}

// What the next start on the saves hears: the Menu key says which way it
// switched the sound.
std::string nextStartsSound(const std::string& saves) {
    const std::string replay = saves + "-menu.txt";
    std::ofstream(replay) << "2 key KEY_MENU down\n3 key KEY_MENU up\n5 end\n";
    const GameRun next = play({"--verbose", "--save", saves, "--replay", replay});
    if (next.status != 0) return "a next start that failed:\n" + next.log;
    for (const char* said : {"Sound turned on", "Sound turned off"})
        if (next.logs(said)) return said;
    return "a next start that did not say:\n" + next.log;
}

TEST(RunEnd, EachWayOfEndingSaysWhatHappened) {
    const std::string replay = newFolder("back-key") + "/replay.txt";
    std::ofstream(replay) << "5 key KEY_BACK down\n6 key KEY_BACK up\n";
    const struct {
        const char* what;
        std::vector<std::string> options;
        int signal;
        std::string end;
    } cases[] = {
        {"the frames played", {"--frames", "3"}, 0, "the 3 frames asked for were played"},
        // The sample's script quits on the back key.
        {"the back key",
         {"--replay", replay},
         0,
         "the back key was pressed and the game quit with exit status 0"},
        {"SIGINT", {}, SIGINT, "signal 2 (Interrupt)"},
        {"SIGTERM", {}, SIGTERM, "signal 15 (Terminated)"},
        // A closed terminal or a dropped session: as SIGTERM, with the saves.
        {"SIGHUP", {}, SIGHUP, "signal 1 (Hangup)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string saves = savesOfSixPlays(std::string("end-") + c.what);
        Started started = startPlaying(saves, c.options);
        if (c.signal) kill(started.pid, c.signal);
        const GameRun run = finish(started);
        EXPECT_EQ(run.status, 0) << run.log;
        EXPECT_TRUE(run.logs("[INFO] (Shell): The run ends: " + c.end + "\n")) << run.log;
        std::string why;
        EXPECT_EQ(plays(saves, &why), 7.f) << why << "\n" << run.log;
    }
}

// As `dallowmere --headless 2>&1 | head -c 300` leaves it: the lines that
// follow go nowhere, and the run ends as it would have.
TEST(RunEnd, AnOutputThatNobodyReadsEndsNeitherTheRunNorItsSaves) {
    const std::string saves = savesOfSixPlays("closed-output");
    const std::string summary = newFolder("closed-output-summary") + "/summary.txt";
    Started started = startPlaying(saves, {"--summary", summary});
    ASSERT_GT(started.log.size(), 300u);
    close(started.output);
    // Its end is said, to an output that is closed.
    kill(started.pid, SIGTERM);
    EXPECT_EQ(exitStatus(started.pid), 0) << started.log;
    std::string why;
    EXPECT_EQ(plays(saves, &why), 7.f) << why;
    EXPECT_NE(readText(summary).find("exit status: 0\n"), std::string::npos) << readText(summary);
}

// As a launcher or a cron job may start it (`>&-`): a standard descriptor
// left closed is taken by no file of the program, so the console goes into
// no lock or save, and the lock keeps the holder's process id alone.
TEST(RunEnd, ClosedStandardStreamsAreTakenByNoFileOfTheProgram) {
    const struct {
        const char* what;
        std::vector<int> closed;
    } cases[] = {
        {"stdout", {STDOUT_FILENO}},
        {"all three", {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string saves = savesOfSixPlays(std::string("closed-") + c.what);
        std::vector<std::string> args = {KB_PROGRAM, "--headless", "--frames", "30",     "--data",
                                         DATA,       "--key-file", KEYS,       "--save", saves};
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(&arg[0]);
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        for (int fd : c.closed) posix_spawn_file_actions_addclose(&actions, fd);
        pid_t pid = 0;
        ASSERT_EQ(0, posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ));
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(exitStatus(pid), 0);
        EXPECT_EQ(readText(saves + "/lock"), std::to_string(pid) + "\n");
        for (const auto& file : contents(saves))
            EXPECT_EQ(file.second.find("[INFO]"), std::string::npos) << file.first;
        std::string why;
        EXPECT_EQ(plays(saves, &why), 7.f) << why;
    }
}

// A FIFO that the test opens for reading and never reads, with room for one
// page: the program's write to it waits for room once the page is full.
struct StuckReader {
    std::string path;
    int fd = -1;

    explicit StuckReader(const std::string& fifo) : path(fifo) {
        if (mkfifo(path.c_str(), 0600) == 0) fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd >= 0) fcntl(fd, F_SETPIPE_SZ, 4096);
    }
    ~StuckReader() {
        if (fd >= 0) close(fd);
    }
    // Whether the program began to write, within the guard's seconds.
    bool written() const {
        pollfd p{fd, POLLIN, 0};
        return fd >= 0 && poll(&p, 1, 60000) == 1 && (p.revents & POLLIN);
    }
};

// The outputs come after the saves: a signal then says what is true, and a
// first one ends the wait of an output for its reader.
TEST(RunEnd, ASignalAfterTheSavesSaysTheyWereMadeAndWhichOutputsWereNot) {
    {
        SCOPED_TRACE("a first signal while the sound recording waits for its reader");
        const std::string saves = savesOfSixPlays("signal-in-output-wait");
        const std::string summary = newFolder("signal-in-output-wait-summary") + "/summary.txt";
        const StuckReader sound(newFolder("signal-in-output-wait-fifo") + "/sound.wav");
        ASSERT_GE(sound.fd, 0);
        Started started = startPlaying(
            saves, {"--frames", "30", "--record-audio", sound.path, "--summary", summary});
        const bool written = sound.written();
        if (written) kill(started.pid, SIGINT);
        const GameRun run = finish(started);
        ASSERT_TRUE(written) << run.log;
        EXPECT_EQ(run.status, 1) << run.log;
        EXPECT_TRUE(run.logs("[ERROR] (Shell): The sound recording was not written to " +
                             sound.path + ": " + sound.path +
                             " was not read to its end before the program was asked to end: "))
            << run.log;
        std::string why;
        EXPECT_EQ(plays(saves, &why), 7.f) << why;
        EXPECT_NE(readText(summary).find("exit status: 1\n"), std::string::npos)
            << readText(summary);
    }
    {
        SCOPED_TRACE("a second signal while the sound recording waits for its reader");
        const std::string saves = savesOfSixPlays("second-signal-in-output-wait");
        const std::string summary =
            newFolder("second-signal-in-output-wait-summary") + "/summary.txt";
        const StuckReader sound(newFolder("second-signal-in-output-wait-fifo") + "/sound.wav");
        ASSERT_GE(sound.fd, 0);
        const std::string replay = summary + ".replay.txt";
        Started started = startPlaying(
            saves, {"--record-audio", sound.path, "--record-replay", replay, "--summary", summary});
        kill(started.pid, SIGINT);
        // The recording waits for its reader, which the first signal came
        // too early to end.
        const bool written = sound.written() && sendSecondRequest(started, SIGINT, SIGINT);
        const GameRun run = finish(started);
        ASSERT_TRUE(written) << run.log;
        EXPECT_EQ(run.status, 128 + SIGINT) << run.log;
        EXPECT_TRUE(
            run.logs("[ERROR] (Shell): Signal 2 (Interrupt) again before the run could "
                     "end: the program ends at once; the game saved, and the sound "
                     "recording, the recorded replay and the summary were not written\n"))
            << run.log;
        std::string why;
        EXPECT_EQ(plays(saves, &why), 7.f) << why;
        EXPECT_FALSE(fs::exists(summary));
        EXPECT_FALSE(fs::exists(replay));
    }
}

// GNU timeout signals the program and then its process group, and a job
// runner kills a process and then its group: the program gets one signal
// twice within microseconds, which is one request, and the run ends in order
// with its saves. The player turned the sound off at frame 30 of a replay
// whose run ends far later. Without its saves, SIGKILL leaves the choice,
// saved as it was made.
TEST(RunEnd, OneSignalThatComesTwiceIsOneAndTheSavesAreKept) {
    const std::string folder = newFolder("signal-twice");
    const std::string replay = folder + "/menu.txt";
    std::ofstream(replay) << "30 key KEY_MENU down\n31 key KEY_MENU up\n1000000000 end\n";
    const struct {
        const char* what;
        std::vector<std::string> wrapper;
        std::function<void(const Started&, pid_t)> signal;
        int status;
    } cases[] = {
        // What timeout does once its time is out, it does for a signal it
        // is sent: to the program, then to the group.
        {"timeout",
         {"/usr/bin/timeout", "-s", "TERM", "100000"},
         [](const Started& timeout, pid_t) { kill(timeout.pid, SIGTERM); },
         128 + SIGTERM},
        {"a kill of the process, then of its group",
         {"/usr/bin/setsid"},
         [](const Started&, pid_t game) {
             kill(game, SIGTERM);
             kill(-game, SIGTERM);
         },
         128 + SIGTERM},
        {"SIGKILL", {}, [](const Started&, pid_t game) { kill(game, SIGKILL); }, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string saves = savesOfSixPlays(std::string("twice-") + c.what);
        Started started = startPlaying(
            saves,
            {"--replay", replay, "--screenshot", saves + "-40.png", "--screenshot-frames", "40"},
            c.wrapper);
        // Frame 30 is through once frame 40 was drawn.
        const bool switched = waitForLog(started, "Screenshot of frame 40 written");
        if (switched) c.signal(started, gamePid(saves));
        const GameRun run = finish(started);
        ASSERT_TRUE(switched) << run.log;
        EXPECT_TRUE(run.logs("Sound turned off")) << run.log;
        EXPECT_EQ(run.status, c.status) << run.log;
        EXPECT_FALSE(run.logs("again before the run could end")) << run.log;
        if (c.status > 0) {
            EXPECT_TRUE(run.logs("The run ends: signal 15 (Terminated); cut short at frame "))
                << run.log;
        }
        std::string why;
        EXPECT_EQ(plays(saves, &why), 7.f) << why;
        EXPECT_TRUE(soundOff(saves, &why)) << why;
        EXPECT_EQ(nextStartsSound(saves), "Sound turned on");
    }
}

// Under nohup (SIGHUP ignored) and as a background job of a script (SIGINT
// and SIGQUIT ignored), what the caller keeps away from the program stays
// away: the hang-up or the interrupt to the group does not end the run, and
// the SIGTERM after it is what does.
TEST(RunEnd, ASignalIgnoredAtTheStartStaysIgnored) {
    const struct {
        const char* what;
        std::vector<std::string> wrapper;
        int ignored;
    } cases[] = {
        {"nohup", {"/usr/bin/setsid", "/usr/bin/nohup"}, SIGHUP},
        {"a background job of a script",
         {"/usr/bin/setsid", "/bin/bash", "-c", "\"$0\" \"$@\" & wait"},
         SIGINT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string saves = savesOfSixPlays(std::string("ignored-") + c.what);
        const std::string summary = saves + "-summary.txt";
        Started started = startPlaying(saves, {"--summary", summary}, c.wrapper);
        const pid_t game = gamePid(saves);
        // setsid made the first program of the wrapper its group's leader.
        // An ignored signal is dropped as it is sent, before the next one.
        if (game > 0) {
            kill(-started.pid, c.ignored);
            kill(game, SIGTERM);
        }
        const GameRun run = finish(started);
        ASSERT_GT(game, 0) << run.log;
        EXPECT_TRUE(run.logs("Signal " + std::to_string(c.ignored) + " (" + strsignal(c.ignored) +
                             ") was ignored when the program started: it stays ignored"))
            << run.log;
        EXPECT_TRUE(run.logs("The run ends: signal 15 (Terminated)\n")) << run.log;
        EXPECT_NE(readText(summary).find("\nexit status: 0\n"), std::string::npos)
            << readText(summary);
        std::string why;
        EXPECT_EQ(plays(saves, &why), 7.f) << why;
    }
}

// A run given its end and ended by a signal before it is half a run: its
// status and its summary say so, as its log does. A run with no end of its
// own ends with status 0 (EachWayOfEndingSaysWhatHappened).
TEST(RunEnd, ARunCutShortByASignalSaysWhereInItsStatusAndSummary) {
    const std::string replay = newFolder("cut-short") + "/replay.txt";
    // No end line: the run ends the 600 settling frames after its last line.
    std::ofstream(replay) << "1000000000 key KEY_MENU down\n";
    const struct {
        const char* what;
        std::vector<std::string> options;
        int signal;
        long long end;
    } cases[] = {
        {"--frames", {"--frames", "1000000000"}, SIGINT, 1000000000},
        {"a replay without an end line", {"--replay", replay}, SIGTERM, 1000000600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string saves = savesOfSixPlays(std::string("cut-") + c.what);
        const std::string summary = saves + "-summary.txt";
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--summary", summary});
        Started started = startPlaying(saves, options);
        kill(started.pid, c.signal);
        const GameRun run = finish(started);
        EXPECT_EQ(run.status, 128 + c.signal) << run.log;
        const std::string text = readText(summary);
        const long long frames = std::atoll(text.c_str() + std::string("frames: ").size());
        EXPECT_GT(frames, 0) << text;
        const std::string where = " at frame " + std::to_string(frames) +
                                  ", before the end at frame " + std::to_string(c.end);
        EXPECT_NE(text.find("\ncut short: ended by signal " + std::to_string(c.signal) + where +
                            "\nexit status: " + std::to_string(128 + c.signal) + "\n"),
                  std::string::npos)
            << text;
        EXPECT_TRUE(run.logs("The run ends: signal " + std::to_string(c.signal) + " (" +
                             strsignal(c.signal) + "); cut short" + where + "\n"))
            << run.log;
        std::string why;
        EXPECT_EQ(plays(saves, &why), 7.f) << why;
    }
}

// Two copies on one app-data folder would each load the same saves, and the
// last to save would win.
TEST(RunEnd, ASecondCopyOnTheSameSavesDoesNotStartAndTouchesNothing) {
    const std::string saves = savesOfSixPlays("second-copy");
    const std::string config = newFolder("second-copy-config");
    const std::string summary = newFolder("second-copy-summary") + "/summary.txt";
    // Without a key file the second would make the user's key; with no
    // frames asked for it would run until stopped.
    std::vector<std::string> second = {"--headless", "--frames", "3",         "--data", DATA,
                                       "--save",     saves,      "--summary", summary};
    const std::vector<std::string> ownConfig = {"XDG_CONFIG_HOME=" + config};
    {
        SCOPED_TRACE("a holder that said who it is");
        const int fd = open((saves + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
        const std::string pid = std::to_string(getpid()) + "\n";
        ASSERT_EQ(write(fd, pid.data(), pid.size()), ssize_t(pid.size()));
        const auto before = contents(saves);
        const GameRun run = finish(start(second, ownConfig));
        close(fd);
        EXPECT_EQ(run.status, 1) << run.log;
        EXPECT_TRUE(run.logs("[ERROR] (Shell): Another copy of the game (process " +
                             std::to_string(getpid()) + ") is using the app-data folder " + saves +
                             ": this one does not start"))
            << run.log;
        EXPECT_EQ(contents(saves), before);
        EXPECT_TRUE(fs::is_empty(config)) << "a key was made";
        EXPECT_FALSE(fs::exists(summary));
        EXPECT_FALSE(run.logs("Run summary")) << run.log;
    }
    {
        SCOPED_TRACE("a copy of the game");
        Started first = startPlaying(saves);
        const GameRun run = finish(start(second, ownConfig));
        EXPECT_EQ(run.status, 1) << run.log;
        EXPECT_TRUE(run.logs("(process " + std::to_string(first.pid) +
                             ") is using the app-data folder " + saves))
            << run.log;
        kill(first.pid, SIGTERM);
        EXPECT_EQ(finish(first).status, 0);
        std::string why;
        EXPECT_EQ(plays(saves, &why), 7.f) << why;
    }
    {
        SCOPED_TRACE("once the first is gone");
        second.insert(second.end(), {"--key-file", KEYS});
        const GameRun run = finish(start(second, ownConfig));
        EXPECT_EQ(run.status, 0) << run.log;
        EXPECT_TRUE(fs::exists(summary));
    }
}

}  // namespace
}  // namespace e2e
