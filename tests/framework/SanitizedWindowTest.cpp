// The game's program built with the sanitizers, in a window on an X server of
// the test's own, ended as a user ends it. A run by hand has none of the test
// runs' LSAN_OPTIONS: the program's leak check must pass over the system
// libraries' leaks by the list built into it.

#include "Xvfb.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// A started program whose standard output and error come to one pipe.
struct Program {
    pid_t pid = 0;
    int output = -1;
    std::string log;

    Program(std::vector<std::string> argv, std::vector<std::string> environment) {
        std::vector<char*> args, envp;
        for (std::string& arg : argv) args.push_back(&arg[0]);
        args.push_back(nullptr);
        for (std::string& variable : environment) envp.push_back(&variable[0]);
        envp.push_back(nullptr);
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
        if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        close(ends[1]);
        output = ends[0];
    }

    // Reads until the log holds text (or, with none, to the end); false when
    // the output ends first or the guard's time runs out.
    bool readUntil(const std::string& text, int guardSeconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(guardSeconds);
        char buffer[4096];
        while (text.empty() || log.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd ready{output, POLLIN, 0};
            if (poll(&ready, 1, 200) != 1) continue;
            const ssize_t n = read(output, buffer, sizeof(buffer));
            if (n <= 0) return text.empty();
            log.append(buffer, size_t(n));
        }
        return true;
    }

    // The exit status, or -1 when the program was killed or did not end.
    int finish(int guardSeconds) {
        const bool ended = readUntil("", guardSeconds);
        if (!ended) kill(pid, SIGKILL);
        close(output);
        int status = 0;
        waitpid(pid, &status, 0);
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST(SanitizedWindow, ARunEndsWithoutALeakReportWithoutTheTestsSuppressions) {
#ifndef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "only a build with the sanitizers checks for leaks";
#else
    shelltest::Xvfb xvfb;
    std::string why;
    if (!xvfb.start("", &why)) GTEST_SKIP() << "Xvfb could not start: " << why;
    std::string folder = std::filesystem::temp_directory_path().string() + "/window-XXXXXX";
    ASSERT_NE(mkdtemp(&folder[0]), nullptr);
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) {
        const std::string entry = *variable;
        const std::string name = entry.substr(0, entry.find('='));
        if (name != "LSAN_OPTIONS" && name != "DISPLAY" && name != "XDG_CONFIG_HOME")
            environment.push_back(entry);
    }
    environment.push_back("DISPLAY=" + xvfb.display());
    environment.push_back("XDG_CONFIG_HOME=" + folder + "/config");

    // Ended once the game has drawn frames, with all that a run loads.
    Program program({KB_PROGRAM, "--window", "--save", folder + "/save", "--screenshot",
                     folder + "/shot.png", "--screenshot-frames", "30"},
                    environment);
    ASSERT_GT(program.pid, 0);
    const bool shown = program.readUntil("Screenshot of frame 30 written", 120);
    if (shown) kill(program.pid, SIGTERM);
    const int status = program.finish(120);
    ASSERT_TRUE(shown) << program.log;
    EXPECT_EQ(0, status) << program.log;
    EXPECT_THAT(program.log, HasSubstr("The run ends: signal 15"));
    EXPECT_THAT(program.log, Not(HasSubstr("LeakSanitizer")));
    std::filesystem::remove_all(folder);
#endif
}

}  // namespace
