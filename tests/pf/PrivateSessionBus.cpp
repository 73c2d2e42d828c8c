/*
 * Starts a private dbus-daemon for a test and stops it again. The constructor makes a temporary
 * folder and writes a session bus configuration into it that listens on a socket in that folder.
 * It then spawns the daemon in the foreground and polls until the socket appears. Only then does
 * it put the address in the environment, and any failing step leaves the address empty and stops
 * there. The destructor undoes whatever the constructor got as far as: environment, process, then
 * folder.
 */
#include "PrivateSessionBus.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

extern char** environ;

namespace pftest {

PrivateSessionBus::PrivateSessionBus() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/bus-XXXXXX";
    // mkdtemp fills in the XXXXXX in place, which is why it writes into the string's own buffer;
    // on failure m_folder stays empty and no daemon is started.
    if (!mkdtemp(&pattern[0])) return;
    m_folder = pattern;
    const std::string socket = m_folder + "/bus";
    const std::string config = m_folder + "/session.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                             "Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <type>session</type>\n"
                             "  <listen>unix:path="
                          << socket
                          << "</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n";
    const std::string configArgument = "--config-file=" + config;
    std::vector<char*> argv = {
        const_cast<char*>("dbus-daemon"), const_cast<char*>(configArgument.c_str()),
        const_cast<char*>("--nofork"), const_cast<char*>("--nopidfile"), nullptr};
    // The daemon is found through PATH and inherits this process's environment; --nofork keeps it
    // as the spawned child, so the destructor can signal and reap it by this pid.
    if (posix_spawnp(&m_pid, "dbus-daemon", nullptr, nullptr, argv.data(), environ) != 0) {
        m_pid = -1;
        return;
    }
    // Up to 1000 tries 10 ms apart, about ten seconds; if the socket never shows, m_pid stays set
    // but m_address stays empty, so the variable is not set.
    for (int i = 0; i < 1000; ++i) {
        struct stat st;
        if (stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
            m_address = "unix:path=" + socket;
            setenv("DBUS_SESSION_BUS_ADDRESS", m_address.c_str(), 1);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

PrivateSessionBus::~PrivateSessionBus() {
    if (!m_address.empty()) unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // waitpid reaps the child after SIGTERM so no zombie is left, and blocks until the daemon has
    // exited.
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    std::error_code ignored;
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
}

}  // namespace pftest
