#pragma once

#include <framework/linux/Replay.h>

#include <string>

namespace shot {

// A recording cut to its first winning attempt: its screen, its lines (events
// and steps) up to the frame in whose tick the game reported the win, and an
// end where the level has settled after them, so that a run of it stops
// where a kept shot does and the tests can play on from there. What ends the
// run in the win's own frame (the back key) is left out, and each finger and
// key still down at the win is let go in the frame after it, where it was:
// a shot that holds a press cannot be followed by a tap or by itself.
struct Cut {
    framework::Replay shot;
    // What was left out, let go and where the end went, for a person: "the
    // back key at frame 1348 and what followed it were left out; ...", or
    // "nothing was cut".
    std::string told;
    // Nothing was left out, let go or moved: the shot is the recording as
    // it stands, whose text (and comment) can be kept as it is.
    bool unchanged = false;
};

// win: the frame in whose tick the game first reported the win; again: the
// frame in which it reported a new attempt after it (0: none), which names
// the tap that played again. Throws std::invalid_argument when win is not a
// frame of a run of the recording.
Cut cutAtWin(const framework::Replay& recording, long long win, long long again);

// Whether a run of the recording that ended after that many frames gave the
// level the time to settle after its last touch: as long, by the run's own
// clock (its steps, as the game counts them), as a replay without an end
// line runs on after its last line. A window's recording has a step line
// nearly every frame, so its last line tells nothing of it.
bool settledAtEnd(const framework::Replay& recording, long long frames);

// The comment a cut is written with: where it came from and what it left out.
std::string cutComment(const Cut& cut, const std::string& from, long long win);

}  // namespace shot
