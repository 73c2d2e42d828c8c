// The shot tool of scripts/keep-shot.sh, which builds it beside the program
// and hands it the shot with every path made whole:
//   shot-tool keep --program FILE --data DIR --key-file FILE --replays DIR
//                  --references DIR --repository DIR RECORDING
// It keeps the recording's first winning attempt as REPLAYS/win.txt, with the
// references of its run (Keep.h); the status is 0 when it was kept, 1 when it
// was not, 128 + N when signal N came, and 2 for a wrong command line.
// SHOT_TOOL_SIGNAL_AT in the environment is for tests (Signals.h).

#include "Keep.h"
#include "Signals.h"

#include <cstring>
#include <iostream>
#include <string>

namespace {

const char USAGE[] =
    "Usage: shot-tool keep --program FILE --data DIR --key-file FILE --replays DIR\n"
    "                      --references DIR --repository DIR RECORDING\n"
    "Keeps the recording's first winning attempt as the level's shot, with the\n"
    "references of its run (as scripts/keep-shot.sh does, which calls it).\n";

int run(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "keep") != 0) return 2;
    shot::KeepOptions options;
    struct {
        const char* name;
        std::string* value;
    } const named[] = {
        {"--program", &options.program},       {"--data", &options.data},
        {"--key-file", &options.keys},         {"--replays", &options.replays},
        {"--references", &options.references}, {"--repository", &options.repository}};
    for (int i = 2; i < argc; ++i) {
        bool taken = false;
        for (const auto& option : named)
            if (std::strcmp(argv[i], option.name) == 0 && i + 1 < argc) {
                *option.value = argv[++i];
                taken = true;
            }
        if (taken) continue;
        if (argv[i][0] == '-' || !options.shot.empty()) return 2;
        options.shot = argv[i];
    }
    for (const auto& option : named)
        if (option.value->empty()) return 2;
    if (options.shot.empty()) return 2;
    shot::signals::install();
    return shot::keep(options);
}

}  // namespace

int main(int argc, char** argv) {
    const int status = run(argc, argv);
    if (status == 2) std::cerr << USAGE;
    return status;
}
