// The shot tool of scripts/keep-shot.sh:
//   shot-tool check RECORDING               reads it, as a run of it would, and
//                                           gives the frame where a run of it
//                                           has settled
//   shot-tool cut RECORDING WIN OUT [AGAIN]  writes its first winning attempt
//                                           to OUT and says what it left out
//   shot-tool summary SUMMARY               the summary without its timings
// A file that cannot be read or written: its problem on standard error, and
// the status 1; a wrong command line: the status 2.

#include "ShotCut.h"

#include <framework/linux/Replay.h>
#include <framework/linux/RunSummary.h>
#include <io/FileKind.h>
#include <io/detail.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

namespace {

const char USAGE[] =
    "Usage: shot-tool check RECORDING\n"
    "       shot-tool cut RECORDING WIN OUTPUT [AGAIN]\n"
    "       shot-tool summary SUMMARY\n"
    "WIN: the frame in whose tick the game first reported the win; AGAIN: the one\n"
    "in which it reported the next attempt.\n";

// A run's summary is a few lines.
const io::FileKind SUMMARY_FILE{"Summary file", 1 << 20};

bool frameNumber(const char* text, long long* frame) {
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || n < 1) return false;
    *frame = n;
    return true;
}

int run(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "check" && argc == 3) {
        std::cout << framework::Replay::readFile(argv[2]).settledFrame() << "\n";
        return std::cout.flush() ? 0 : 1;
    }
    long long win = 0, again = 0;
    if (command == "cut" && (argc == 5 || argc == 6) && frameNumber(argv[3], &win) &&
        (argc == 5 || frameNumber(argv[5], &again))) {
        const shot::Cut cut = shot::cutAtWin(framework::Replay::readFile(argv[2]), win, again);
        const std::string text = cut.shot.text(shot::cutComment(cut, argv[2], win));
        io::detail::replaceFile(argv[4], text.data(), text.size());
        std::cout << cut.told << "\n";
        return std::cout.flush() ? 0 : 1;
    }
    if (command == "summary" && argc == 3) {
        std::cout << framework::RunSummary::withoutTimings(
            io::readRegularFile(argv[2], SUMMARY_FILE));
        return std::cout.flush() ? 0 : 1;
    }
    std::cerr << USAGE;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
