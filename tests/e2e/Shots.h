#pragma once

// The level's winning shot as the tests play it: to its end (its end line;
// without one, the time the level needs to settle), at its own time steps,
// read by the program's own reader.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace framework {
class Replay;
}

namespace e2e {

// The clock moves on one display refresh for a frame without a step of its
// own: 1/60 s, to the microsecond.
const std::int64_t HEADLESS_STEP = 16667;
// The end banner of a win shows all of its lines this many frames after the
// outcome, at the headless step: "TAP TO PLAY AGAIN" comes a second after it.
const long long BANNER_SHOWN = 70;

class Shot {
public:
    // SHOT unless another replay is named. Throws the reader's exception,
    // which names the file, the line and the problem.
    explicit Shot(const std::string& path = "");
    ~Shot();

    // The last frame of a run of it.
    long long lastFrame() const;
    // The last frame once the level has settled after its last line, as a run
    // of a replay without an end line goes on: not before lastFrame.
    long long settledFrame() const;
    // The frames of its touches' starts and of their ends, in order.
    std::vector<long long> touches() const;
    std::vector<long long> releases() const;
    // The time of its run at the end of each frame, from 0 before the first
    // to frames (past its own at the headless step), in microseconds.
    std::vector<std::int64_t> clock(long long frames) const;
    // Its replay played on to lastFrame, its frames after its own at the
    // headless step, with the lines given (replay lines of those frames).
    std::string playedOn(long long lastFrame, const std::string& lines = "") const;

private:
    std::unique_ptr<framework::Replay> m_replay;
};

// A tap, its press and release before one frame, as quick as a touchpad's.
std::string tapAt(long long frame, int x, int y);

// The last "blocks destroyed: K of N" of a summary or log; -1s when none.
struct Blocks {
    int destroyed = -1;
    int total = -1;
};
Blocks blocksIn(const std::string& text);

}  // namespace e2e
