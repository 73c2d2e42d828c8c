#include <framework/linux/LinuxMain.h>

#include <framework/StdoutLogger.h>
#include <framework/linux/CommandLine.h>
#include <framework/linux/SDLWindow.h>
#include <lang/log.h>

#include <signal.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace framework {

int linuxMain(int argc, char** argv,
              const std::function<void(const LinuxShell::Options&)>& prepare) {
    // A write to a closed pipe fails with EPIPE instead of ending the game
    // before it saved. A handler that does nothing rather than SIG_IGN,
    // which the programs the game starts would inherit.
    struct sigaction brokenPipe;
    std::memset(&brokenPipe, 0, sizeof(brokenPipe));
    brokenPipe.sa_handler = [](int) {};
    brokenPipe.sa_flags = SA_RESTART;
    sigemptyset(&brokenPipe.sa_mask);
    sigaction(SIGPIPE, &brokenPipe, nullptr);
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
                         error.c_str(), program.c_str());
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
