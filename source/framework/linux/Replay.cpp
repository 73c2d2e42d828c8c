#include <framework/linux/Replay.h>

#include <framework/FrameDriver.h>
#include <io/FileInputStream.h>
#include <io/IOException.h>
#include <lang/Format.h>
#include <lang/log.h>

#include <cerrno>
#include <cstdlib>
#include <set>
#include <sstream>

namespace framework {

namespace {

// Touch ids of replayed fingers start far above the window's own, so the two
// never meet when a replay runs in a window.
const std::int64_t FIRST_TOUCH_ID = std::int64_t(1) << 20;
const long long MAX_FRAME = 1000000000000LL;

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> result;
    std::istringstream in(line.substr(0, line.find('#')));
    for (std::string word; in >> word;) result.push_back(word);
    return result;
}

bool number(const std::string& text, long long low, long long high, long long* value) {
    if (text.empty() || text[0] == '+') return false;
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || n < low || n > high) return false;
    *value = n;
    return true;
}

App::KeyType keyNamed(const std::string& name) {
    for (int key = App::KEY_NONE + 1; key < App::KEY_COUNT; ++key)
        if (name == App::toString(App::KeyType(key))) return App::KeyType(key);
    return App::KEY_NONE;
}

}  // namespace

Replay Replay::parse(const std::string& text, const std::string& name) {
    Replay replay;
    replay.m_name = name;
    std::istringstream lines(text);
    std::string line;
    long long lastFrame = 1;
    std::set<int> fingersDown;
    std::set<int> keysDown;
    for (int lineNumber = 1; std::getline(lines, line); ++lineNumber) {
        auto fail = [&](const std::string& problem) {
            throw io::IOException(lang::Format("{0} line {1}: {2}", name, lineNumber, problem));
        };
        // The numbers are read as C strings, which a NUL byte would cut short.
        if (line.find('\0') != std::string::npos) fail("the line holds a NUL byte");
        const std::vector<std::string> w = words(line);
        if (w.empty()) continue;
        Event event;
        if (!number(w[0], 1, MAX_FRAME, &event.frame))
            fail("\"" + w[0] + "\" is not a frame number (1 or more)");
        if (event.frame < lastFrame)
            fail("frame " + w[0] + " comes before frame " + std::to_string(lastFrame) +
                 " of an earlier line");
        lastFrame = event.frame;
        if (w.size() < 2) fail("the frame has no event");
        const std::string& kind = w[1];
        if (kind == "down" || kind == "move" || kind == "up") {
            if (w.size() != 4 && w.size() != 5)
                fail(kind + " takes x and y, and optionally a finger number");
            long long x = 0, y = 0, finger = 1;
            const int limit = FrameDriver::TOUCH_LIMIT;
            if (!number(w[2], -limit, limit, &x) || !number(w[3], -limit, limit, &y))
                fail("the position " + w[2] + " " + w[3] + " is not two whole numbers from " +
                     std::to_string(-limit) + " to " + std::to_string(limit));
            if (w.size() == 5 && !number(w[4], 1, 100, &finger))
                fail("the finger \"" + w[4] + "\" is not a number from 1 to 100");
            event.x = int(x);
            event.y = int(y);
            event.finger = int(finger);
            const bool down = fingersDown.count(event.finger) != 0;
            if (kind == "down") {
                if (down) fail("finger " + std::to_string(finger) + " is down already");
                event.kind = Event::TOUCH_DOWN;
                fingersDown.insert(event.finger);
            } else {
                if (!down) fail("finger " + std::to_string(finger) + " is not down");
                event.kind = kind == "move" ? Event::TOUCH_MOVE : Event::TOUCH_UP;
                if (event.kind == Event::TOUCH_UP) fingersDown.erase(event.finger);
            }
        } else if (kind == "key") {
            if (w.size() != 4 || (w[3] != "down" && w[3] != "up"))
                fail("key takes a key name and down or up");
            event.key = keyNamed(w[2]);
            if (event.key == App::KEY_NONE) fail("there is no key named \"" + w[2] + "\"");
            const bool down = keysDown.count(event.key) != 0;
            if (w[3] == "down") {
                if (down) fail("key " + w[2] + " is down already");
                event.kind = Event::KEY_DOWN;
                keysDown.insert(event.key);
            } else {
                if (!down) fail("key " + w[2] + " is not down");
                event.kind = Event::KEY_UP;
                keysDown.erase(event.key);
            }
        } else {
            fail("unknown event \"" + kind + "\" (down, move, up or key)");
        }
        replay.m_events.push_back(event);
    }
    return replay;
}

Replay Replay::readFile(const std::string& path) {
    io::FileInputStream in(path, io::REPLAY_FILE);
    std::string text;
    char buffer[4096];
    for (int n; (n = in.read(buffer, int(sizeof(buffer)))) > 0;) {
        text.append(buffer, size_t(n));
        if (text.size() > (size_t(1) << 24))
            throw io::IOException(lang::Format("{0}: a replay of more than 16 MB", path));
    }
    return parse(text, path);
}

void Replay::deliver(long long frame, FrameDriver& driver) {
    App* app = driver.app();
    for (; m_next < m_events.size() && m_events[m_next].frame <= frame; ++m_next) {
        const Event& event = m_events[m_next];
        switch (event.kind) {
            case Event::TOUCH_DOWN: {
                const std::int64_t id = FIRST_TOUCH_ID + m_nextId++;
                m_touches[event.finger] = id;
                driver.touchBegan(
                    FrameDriver::makeTouchEvent(id, float(event.x), float(event.y), 1.f));
                break;
            }
            case Event::TOUCH_MOVE:
                driver.touchMoved(FrameDriver::makeTouchEvent(m_touches[event.finger],
                                                              float(event.x), float(event.y), 1.f));
                break;
            case Event::TOUCH_UP:
                driver.touchEnded(FrameDriver::makeTouchEvent(m_touches[event.finger],
                                                              float(event.x), float(event.y), 1.f));
                m_touches.erase(event.finger);
                break;
            case Event::KEY_DOWN:
            case Event::KEY_UP: {
                const bool down = event.kind == Event::KEY_DOWN;
                if (!app || app->isKeyDown(event.key) == down) break;
                if (down)
                    app->keyDown(event.key);
                else
                    app->keyUp(event.key);
                app->setKeyDown(event.key, down);
                break;
            }
        }
    }
}

void Replay::warnUnplayed(long long lastFrame) const {
    size_t count = 0;
    const Event* first = nullptr;
    for (const Event& event : m_events)
        if (event.frame > lastFrame && count++ == 0) first = &event;
    if (!first) return;
    lang::log::log("Replay", __FILE__, __func__, __LINE__, lang::log::WARNING,
                   "%s: %zu event%s after frame %lld, the last of the run, %s not replayed (the "
                   "first at frame %lld)",
                   m_name.c_str(), count, count == 1 ? "" : "s", lastFrame,
                   count == 1 ? "was" : "were", first->frame);
}

}  // namespace framework
