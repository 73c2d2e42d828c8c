#pragma once

#include <string>

namespace shot {

// What scripts/keep-shot.sh keeps a shot with, each path as it means where
// the tool was started.
struct KeepOptions {
    std::string program;
    std::string data;
    std::string keys;
    std::string replays;
    std::string references;
    // The repository, whose tests the last message names.
    std::string repository;
    // The recording, named as the user gave it.
    std::string shot;
};

// Plays the recording headless to its end on fresh saves, as the tests do;
// when the level was won in it, cuts it at the win (ShotCut.h), plays the
// cut as its users play it (to its end, played on with a tap that plays
// again, twice in a row), and only when each of these is a whole run that
// goes as it should, puts the cut and the references of its run in place
// together (Staging.h). Says on standard error what was kept, or why
// nothing was; returns the exit status: 0 kept, 1 not kept, 128 + N when
// signal N came (Signals.h).
int keep(const KeepOptions& options);

}  // namespace shot
