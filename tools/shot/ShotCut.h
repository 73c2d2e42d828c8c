#pragma once

#include <framework/linux/Replay.h>

#include <string>

namespace shot {

// A recording cut to its first winning attempt: its screen, its lines (events
// and steps) up to the frame in whose tick the game reported the win, and an
// end where the level has settled after them, so that a run of it stops
// where a kept shot does and the tests can play on from there.
struct Cut {
    framework::Replay shot;
    // What was left out and where the end went, for a person: "the back key
    // at frame 1348 and what followed it were left out; ...", or "nothing
    // was cut".
    std::string told;
};

// win: the frame in whose tick the game first reported the win; again: the
// frame in which it reported a new attempt after it (0: none), which names
// the tap that played again. Throws std::invalid_argument when win is not a
// frame of a run of the recording.
Cut cutAtWin(const framework::Replay& recording, long long win, long long again);

// The comment a cut is written with: where it came from and what it left out.
std::string cutComment(const Cut& cut, const std::string& from, long long win);

}  // namespace shot
