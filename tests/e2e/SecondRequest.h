#pragma once

// A person's second request to end the program, which the program tells from
// a copy of the first (GNU timeout and job runners send one signal to the
// process and then to its group) by its time: a second or more after it.

#include "GameRuns.h"

#include <signal.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace e2e {

// Waits for the program to say that it honours the first signal it was sent,
// then a second past that (it took the first's time before it said so), and
// sends it signal. False, having sent nothing, when it did not say so.
inline bool sendSecondRequest(Started& started, int first, int signal) {
    if (!waitForLog(started, "Signal " + std::to_string(first) + " (" + strsignal(first) +
                                 "): the run ends in order"))
        return false;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return kill(started.pid, signal) == 0;
}

}  // namespace e2e
