#pragma once

#include <framework/App.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace framework {

class AppInput;

// A scripted run: touches and keys at given frames, read from a small text
// file and handed to the application before the frame's tick, so that a
// headless run with it repeats exactly. One event a line:
//
//     # frame  event
//     30 down 100 240        finger 1 touches the view at (100, 240)
//     31 move 96 242         and moves; a fourth number names another finger
//     45 up 60 250
//     50 key KEY_BACK down   a key by the name the scripts know it by (a
//     51 key KEY_BACK up     wrong one lists them all); the back key here
//
// The recorder (ReplayRecorder) writes whatever else a window hands the game,
// after the screen it was recorded on:
//
//      1 screen 960 640 1     its width and height in pixels as shown at the
//                             start, and its orientation then (as
//                             --orientation); the first line when given
//     52 wheel -1            the mouse wheel, a notch toward the player
//     53 orientation 3       the device turned (0 to 3, as --orientation)
//     60 forget              the fingers down end unheard by the game, as a
//                            window forgets them when it loses its focus
//     60 active 0            the game resigns (the window lost its focus);
//                            1: it becomes active again
//     70 hidden              the view went away (a minimised window)
//     80 ids 1               touches that go down from here on are known to
//                            the game as 1, 2, ... (without: 1048577 on)
//     80 step 20833          the clock moves on 20833 microseconds for the
//                            frame (without: one display refresh), after its
//                            events: the step its tick sees
//    400 end                 the recorded run ended before frame 400; a run
//                            without --frames ends there too
//
// Frames count from 1 and never go back; positions are pixels of the view
// (the screen line's, else the run's), at most 1048576 from its corner either
// way. A finger that goes down and up in one frame is seen by that frame and
// ends before the next, as a quick tap does.
class Replay {
public:
    // The longest step a frame may have, in microseconds. The game counts a
    // step of more than a tenth of a second as one of a tenth: a second is
    // plenty, and keeps a replay's clock (and a sound recording of it) short
    // after a machine slept.
    static constexpr std::int64_t MAX_STEP = 1000000;
    // How long a headless run of a replay without an end line goes on after
    // the last frame it names: nobody can play on there, and ten seconds at
    // the fixed step let a game's world settle and its messages show (the
    // sample game ends a shot at most 8 s after the stone is let go, and its
    // banner's last line shows a second after the outcome).
    static constexpr long long SETTLE_FRAMES = 600;
    // The widest and highest screen a screen line names, as --size takes.
    static constexpr int MAX_SCREEN = 65536;

    // The screen a recording was made on, as shown at its start; its
    // positions are pixels of it.
    struct Screen {
        int width = 0;
        int height = 0;
        int orientation = 0;

        bool operator==(const Screen& o) const;
        bool operator!=(const Screen& o) const { return !(*this == o); }
    };

    struct Event {
        enum Kind {
            TOUCH_DOWN,
            TOUCH_MOVE,
            TOUCH_UP,
            KEY_DOWN,
            KEY_UP,
            WHEEL,
            ORIENTATION,
            FORGET,
            ACTIVE,
            HIDDEN
        };
        long long frame = 0;
        Kind kind = TOUCH_DOWN;
        int finger = 1;
        // The touch's id as the game knows it.
        std::int64_t id = 0;
        int x = 0;
        int y = 0;
        App::KeyType key = App::KEY_NONE;
        // The wheel's notches, the orientation, or 1 for active and 0 not.
        int value = 0;

        bool operator==(const Event& o) const;
    };

    Replay() = default;
    // Throws io::IOException naming the file, the line and the problem.
    static Replay parse(const std::string& text, const std::string& name);
    static Replay readFile(const std::string& path);

    // The replay as text that parse reads back the same, after a comment
    // (lines that begin with '#').
    std::string text(const std::string& comment) const;
    // For a recording, in the order of the run: frames must not go back.
    void add(const Event& event);
    void setStep(long long frame, std::int64_t micros);
    void setEnd(long long frame);
    void setScreen(const Screen& screen) { m_screen = screen; }

    // Positions are pixels of its screen: played on a run's screen of
    // another size, each axis is scaled by the ratio of the sizes, rounded to
    // the nearest pixel. Without a screen, they are the run's pixels already.
    void mapTo(const Screen& run);
    // The whole number k for which the run's screen is k times its own in
    // both axes, with every position times k still one a touch can have; 0
    // when there is none. 1 on its own size, or without a screen.
    int multipleIn(const Screen& run) const;
    // Whether a game whose view scales with its screen reads every position
    // on the run's screen as on its own: a multiple that is a power of two.
    // Doubling a binary number rounds nothing, so every step of the game's
    // arithmetic comes out as it did; three times a scale of 800 / 480 is
    // not the scale of 2400 / 480 in binary.
    bool positionsExactIn(const Screen& run) const;
    // And the game is told its orientation: the run plays as recorded.
    bool playsAsRecorded(const Screen& run) const;
    // Hands the events of the frame to the input, in the order of the file.
    // Frames must come in rising order. In a window, ids of the window's own
    // range move above it.
    void deliver(long long frame, AppInput& input, bool windowed);
    // How far the clock moves on for the frame: its step, else fallback.
    std::int64_t step(long long frame, std::int64_t fallback) const;
    // The frame before which the recorded run ended; 0 when not told.
    long long end() const { return m_end; }
    // The last frame a line names (an event or a step); 0 for none.
    long long lastNamedFrame() const;
    // The last frame it speaks for: the one before its end, else the last it
    // names. In a window, the window's clock takes over after it.
    long long lastOwnFrame() const;
    // SETTLE_FRAMES after the last frame it names: where a run of it that
    // nobody plays on ends when it has no end line.
    long long settledFrame() const;
    // The last frame of a run of the replay that nobody plays on: the one
    // before its end, else settledFrame.
    long long lastFrame() const;
    // The screen its "screen" line names; none in a replay written by hand.
    const std::optional<Screen>& screen() const { return m_screen; }

    // Warns, naming the file, of the events never handed over in a run that
    // ended after lastFrame frames.
    void warnUnplayed(long long lastFrame) const;

    const std::string& name() const { return m_name; }
    const std::vector<Event>& events() const { return m_events; }
    const std::map<long long, std::int64_t>& steps() const { return m_steps; }

private:
    std::string m_name;
    std::vector<Event> m_events;
    std::map<long long, std::int64_t> m_steps;
    long long m_end = 0;
    std::optional<Screen> m_screen;
    // The run's screen its positions are mapped to, when it is another.
    std::optional<Screen> m_mappedTo;
    size_t m_next = 0;
};

}  // namespace framework
