#include <framework/linux/LinuxMain.h>

#include <framework/StdoutLogger.h>
#include <framework/linux/CommandLine.h>
#include <framework/linux/SDLWindow.h>
#include <lang/log.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace framework {

namespace {

// A standard descriptor left closed by the caller would be taken by the next
// file opened (the app-data lock, a save), and the console written into it.
// Each closed one gets /dev/null; false, with the reason, when it cannot.
bool fillClosedStandardDescriptors(std::string* why) {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // Those below are open, so the lowest free descriptor is this one.
        if (open("/dev/null", O_RDWR) != fd) {
            *why = "/dev/null cannot be opened in place of the closed standard descriptor " +
                   std::to_string(fd) + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// The command that the hints name: the one the user started, which a script
// that runs the program names in KILNBROOK_COMMAND, else the program as it
// was invoked.
std::string commandName(int argc, char** argv) {
    const char* command = std::getenv("KILNBROOK_COMMAND");
    if (command && *command) return command;
    return argc > 0 && argv[0] && *argv[0] ? argv[0] : "dallowmere";
}

}  // namespace

int linuxMain(int argc, char** argv,
              const std::function<void(const LinuxShell::Options&)>& prepare) {
    std::string closed;
    if (!fillClosedStandardDescriptors(&closed)) {
        std::fprintf(stderr, "%s\n", closed.c_str());
        return 1;
    }
    // A write to a closed pipe fails with EPIPE instead of ending the game
    // before it saved. A handler that does nothing rather than SIG_IGN,
    // which the programs the game starts would inherit, unless the caller
    // ignored it already: that stays as it is.
    struct sigaction brokenPipe;
    if (sigaction(SIGPIPE, nullptr, &brokenPipe) != 0 || brokenPipe.sa_handler != SIG_IGN) {
        std::memset(&brokenPipe, 0, sizeof(brokenPipe));
        brokenPipe.sa_handler = [](int) {};
        brokenPipe.sa_flags = SA_RESTART;
        sigemptyset(&brokenPipe.sa_mask);
        sigaction(SIGPIPE, &brokenPipe, nullptr);
    }
    framework::StdoutLogger console;

    std::string program = argc > 0 && argv[0] && *argv[0] ? argv[0] : "dallowmere";
    const size_t slash = program.find_last_of('/');
    if (slash != std::string::npos) program = program.substr(slash + 1);

    framework::LinuxShell::Options options;
    std::string error;
    switch (framework::CommandLine::parse(argc, argv, options, error)) {
        case framework::CommandLine::HELP:
            std::fputs(framework::CommandLine::help(program).c_str(), stdout);
            return 0;
        case framework::CommandLine::VERSION:
            std::fputs(framework::CommandLine::version(program).c_str(), stdout);
            return 0;
        case framework::CommandLine::CHECK_DISPLAY: {
            framework::SDLWindow window;
            std::string why;
            if (!window.start(&why)) {
                std::printf("No display: %s\n", why.c_str());
                return 1;
            }
            std::printf("Display available (%s)\n", window.driverName());
            return 0;
        }
        case framework::CommandLine::INVALID:
            std::fprintf(stderr, "%s: %s\nTry '%s --help' for the options.\n", program.c_str(),
                         error.c_str(), commandName(argc, argv).c_str());
            return 2;
        case framework::CommandLine::RUN:
            break;
    }
    if (options.verbose) console.setLevel(lang::log::VERBOSE);
    // The data on standard output holds its own bytes alone, as for any
    // program that writes its data there.
    if (framework::LinuxShell::writesToStandardOutput(options)) console.setOutput(stderr);

    try {
        if (prepare) prepare(options);
        framework::LinuxShell shell(options);
        return shell.run();
    } catch (const std::exception& e) {
        lang::log::log("main", __FILE__, __FUNCTION__, __LINE__, lang::log::ERROR, "%s", e.what());
        return 1;
    }
}

}  // namespace framework
