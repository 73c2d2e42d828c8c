#pragma once

// The level's winning shot as the tests play it: to its end (its end line;
// without one, the time the level needs to settle), at its own time steps and
// on the screen it was recorded on, read by the program's own reader; and its
// run on the game as built, from which the tests take what they compare.

#include "GameRuns.h"

#include <gtest/gtest.h>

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

// A level is laid out for a view of 480 x 320 pixels, the screen of a run
// without --size; a screen of another size shows all of it at this scale,
// with more sky above it when narrower.
const int VIEW_WIDTH = 480, VIEW_HEIGHT = 320;
double viewScale(int width, int height);

struct Point {
    int x = 0;
    int y = 0;
};
// Where a screen of that size shows a point of the view, in its pixels.
Point onScreen(int x, int y, int width, int height);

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
    // Its run up to the end of that frame without what happens at it and
    // after it: its events of earlier frames, its steps up to it. Before its
    // first touch, the level's own run as the shot's run gives it.
    std::string before(long long frame) const;
    // Its lines, events and steps, that many frames later, to follow other
    // lines: without touch ids of their own, so the reader gives them the
    // next ones.
    std::string linesMovedBy(long long frames) const;

    // The screen it was recorded on (without a screen line, a run's own).
    int width() const;
    int height() const;
    // The view's scale on that screen.
    double scale() const { return viewScale(width(), height()); }
    // The options given and those that give a run of it that screen: none
    // when it names no screen.
    std::vector<std::string> onItsScreen(std::vector<std::string> options) const;
    // A tap at a point of the view, its press and release before one frame,
    // as quick as a touchpad's, in pixels of its screen.
    std::string tapAt(long long frame, int x, int y) const;

private:
    std::unique_ptr<framework::Replay> m_replay;
};

// A tap at a pixel of the screen, as Shot::tapAt gives one.
std::string tapAt(long long frame, int x, int y);
// A pull from (x, y), pixels of the screen, by (dx, dy): pressed at the
// frame, moved half way and all the way four frames apart, let go 12 frames
// on.
std::string pullAt(long long frame, int x, int y, int dx, int dy);

// The last "blocks destroyed: K of N" of a summary or log; -1s when none.
struct Blocks {
    int destroyed = -1;
    int total = -1;
};
Blocks blocksIn(const std::string& text);

// A shot's run on the game as built, headless to its end on fresh saves.
struct ShotRun {
    // Empty when the shot wins the level; else why it is no shot to test
    // with, in the words every test that needs it fails with.
    std::string problem;
    // Its summary without the timings, and what it reports of the attempt
    // that ended the run.
    std::string summary;
    int attempt = 0;
    std::string level;
    Blocks blocks;
    bool newBest = false;
};
ShotRun runShot(const std::string& path, const std::string& data = DATA);
// The run of SHOT, played once a process.
const ShotRun& keptShotRun();
// A path as the user knows it: from the repository's top when it is in it,
// else as given.
std::string shownPath(const std::string& path);

}  // namespace e2e

// Declares the kept shot's run as name, and fails the test at once when the
// shot does not win the level as built: then every test that needs the shot
// says the same, and nothing of its own.
#define KEPT_SHOT_RUN(name)                            \
    const ::e2e::ShotRun& name = ::e2e::keptShotRun(); \
    if (!name.problem.empty()) FAIL() << name.problem
