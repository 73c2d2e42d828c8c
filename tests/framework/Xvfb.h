#pragma once

// An X server of a test's own (Xvfb), for runs in a real window.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace shelltest {

// An X server on the first free display, started without a shell.
class Xvfb {
public:
    Xvfb() = default;
    ~Xvfb() { stop(); }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // With fbdir, the screen is mirrored into fbdir/Xvfb_screen0 (XWD); the
    // screen is WxHxDEPTH.
    bool start(const std::string& fbdir, std::string* why,
               const std::string& screen = "800x600x24") {
        int fds[2];
        if (pipe(fds) != 0) return fail(why, "pipe failed");
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        const std::string fd = std::to_string(fds[1]);
        std::vector<const char*> argv = {"Xvfb", "-displayfd", fd.c_str(), "-nolisten",
                                         "tcp",  "-screen",    "0",        screen.c_str()};
        if (!fbdir.empty()) argv.insert(argv.end(), {"-fbdir", fbdir.c_str()});
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp(&m_pid, "Xvfb", &actions, nullptr,
                                         const_cast<char* const*>(argv.data()), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) {
            m_pid = 0;
            close(fds[0]);
            return fail(why, std::string("Xvfb cannot be started: ") + std::strerror(spawned));
        }
        // The server writes its display number once it listens.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&p, 1, 15000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty() || c != '\n') return fail(why, "Xvfb reported no display");
        m_display = ":" + number;
        return true;
    }

    const std::string& display() const { return m_display; }

    // Ends the server, which closes every connection to it.
    void stop() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = 0;
    }

private:
    static bool fail(std::string* why, const std::string& text) {
        *why = text;
        return false;
    }
    pid_t m_pid = 0;
    std::string m_display;
};

}  // namespace shelltest
