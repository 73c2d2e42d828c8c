// The game's entry on Linux: the shell runs the game's application class,
// which reads its data with the key file the command line names.

#include "DallowmereKova.h"

#include <framework/linux/LinuxMain.h>

int main(int argc, char** argv) {
    return framework::linuxMain(argc, argv, [](const framework::LinuxShell::Options& options) {
        DallowmereKova::setKeyFile(options.keyFile);
    });
}
