#pragma once

#include <framework/linux/Replay.h>

namespace shot {

// A shot played on as its players play it, round after round: its lines, a
// tap where "TAP TO PLAY AGAIN" shows once the shot's run has ended (its last
// frame shows the banner in full), and the next round's lines at the same
// frames after the level's new start as the first round's are after the
// first start (frame 2), so that each round plays as the first did. Touch
// ids count on across the rounds, as the reader wants each given once. The
// replay has no end line: RESTART frames after the last tap, the new attempt
// has begun.
framework::Replay rounds(const framework::Replay& shot, int count);

// The frames from one round's start to the next's.
long long roundFrames(const framework::Replay& shot);
// The frame of each round's tap, counted from the round's start (0).
long long tapFrame(const framework::Replay& shot);
// Time for the level to start anew after a tap.
const long long RESTART = 40;

}  // namespace shot
