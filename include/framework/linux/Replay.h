#pragma once

#include <framework/App.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace framework {

class FrameDriver;

// A scripted run: touches and keys at given frames, read from a small text
// file and handed to the application before the frame's tick, so that a
// headless run with it repeats exactly. One event a line:
//
//     # frame  event
//     30 down 100 240        finger 1 touches the view at (100, 240)
//     31 move 96 242         and moves; a fourth number names another finger
//     45 up 60 250
//     50 key ESCAPE down     a key by the name the scripts know it by
//     51 key ESCAPE up
//
// Frames count from 1 and never go back; positions are pixels of the view,
// at most 1048576 from its corner either way. A finger that goes down and up
// in one frame is seen by that frame and ends before the next, as a quick tap
// does.
class Replay {
public:
    struct Event {
        enum Kind { TOUCH_DOWN, TOUCH_MOVE, TOUCH_UP, KEY_DOWN, KEY_UP };
        long long frame = 0;
        Kind kind = TOUCH_DOWN;
        int finger = 1;
        int x = 0;
        int y = 0;
        App::KeyType key = App::KEY_NONE;
    };

    Replay() = default;
    // Throws io::IOException naming the file, the line and the problem.
    static Replay parse(const std::string& text, const std::string& name);
    static Replay readFile(const std::string& path);

    // Hands the events of the frame to the driver's application, in the
    // order of the file. Frames must come in rising order.
    void deliver(long long frame, FrameDriver& driver);

    // Warns, naming the file, of the events after the run's last frame,
    // which were never handed over.
    void warnUnplayed(long long lastFrame) const;

    const std::vector<Event>& events() const { return m_events; }

private:
    std::string m_name;
    std::vector<Event> m_events;
    size_t m_next = 0;
    // Finger to the touch id the driver knows it by, while it is down.
    std::map<int, std::int64_t> m_touches;
    std::int64_t m_nextId = 1;
};

}  // namespace framework
