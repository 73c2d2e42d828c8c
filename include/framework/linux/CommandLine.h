#pragma once

#include <framework/linux/LinuxShell.h>

#include <string>

namespace framework {

// The program's command line: every option sets a field of the shell's
// options. Accepts "--name value" and "--name=value".
class CommandLine {
public:
    enum Action { RUN, HELP, VERSION, CHECK_DISPLAY, INVALID };

    // Fills options from argv. On INVALID, error holds a message naming the
    // option and the problem.
    static Action parse(int argc, const char* const* argv, LinuxShell::Options& options,
                        std::string& error);
    // The --help text, naming the program as called.
    static std::string help(const std::string& program);
    // The --version line.
    static std::string version(const std::string& program);
};

}  // namespace framework
