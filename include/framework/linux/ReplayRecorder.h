#pragma once

#include <framework/App.h>
#include <framework/TouchEvent.h>
#include <framework/linux/Replay.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace framework {

// Notes what the game gets from outside (AppInput) and each frame's time
// step, at the frame before whose tick it came, as a replay that plays the
// run again headless exactly. What the replay cannot carry is named.
class ReplayRecorder {
public:
    void touch(long long frame, Replay::Event::Kind kind, const TouchEvent& touch);
    void key(long long frame, App::KeyType key, bool down);
    void wheel(long long frame, int delta);
    void orientation(long long frame, int orientation);
    void forget(long long frame);
    void active(long long frame, bool active);
    void hidden(long long frame);
    // The screen the run started on, whose pixels the positions are.
    void setScreen(const Replay::Screen& screen) { m_replay.setScreen(screen); }
    // The step the frame's tick measured, kept when it is not the fixed one
    // that a headless run takes anyway; held to what a replay takes (0 to
    // Replay::MAX_STEP), a clock that went back named as a difference.
    void step(long long frame, std::int64_t micros, std::int64_t fixed);
    // Something of the run at the frame that the replay does not hold; each
    // kind is named once, at its first frame.
    void differs(long long frame, const std::string& what);

    // The replay of a run that ended after lastFrame frames. Throws
    // io::IOException, saying why, when it would not read back.
    std::string text(long long lastFrame, const std::string& comment) const;
    // Warns, naming the file, of each way in which a replay would differ.
    void warnDifferences(const std::string& file) const;

private:
    void add(long long frame, Replay::Event::Kind kind, int value = 0);

    Replay m_replay;
    // Touch id to its finger in the replay, while it is down.
    std::map<std::int64_t, int> m_fingers;
    std::set<App::KeyType> m_keysDown;
    std::vector<std::pair<std::string, long long>> m_differences;
};

}  // namespace framework
