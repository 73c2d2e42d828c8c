#pragma once

#include <framework/linux/LinuxShell.h>

#include <functional>

namespace framework {

// The program's entry on Linux: the console log, the command line, then the
// shell. prepare runs with the options just before the shell starts, for
// what the application takes from the command line itself. Returns the
// program's exit status.
int linuxMain(int argc, char** argv,
              const std::function<void(const LinuxShell::Options&)>& prepare = nullptr);

}  // namespace framework
