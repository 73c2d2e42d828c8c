/*
 * Reads, writes and plays back a text script of input events, one per line, each headed by the
 * frame it happens at. parse turns the lines into Events and steps, checking that frames never go
 * back, that fingers and keys go down before they go up, and that screen comes first. text writes
 * a Replay back as lines parse accepts, adding an ids line wherever touch ids skip. deliver hands
 * every event up to a frame to an AppInput, keeping its place in m_next between calls and scaling
 * positions when mapTo chose another screen size, and warnUnplayed reports what it never reached.
 */
#include <framework/linux/Replay.h>

#include <framework/FrameDriver.h>
#include <framework/linux/AppInput.h>
#include <io/FileInputStream.h>
#include <io/IOException.h>
#include <lang/Format.h>
#include <lang/log.h>
#include <lang/string.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <sstream>

namespace framework {

namespace {

// Touch ids of replayed fingers start far above the window's own, so the two
// never meet when a replay runs in a window; ids that a replay names in the
// window's range move this far up there.
const std::int64_t FIRST_TOUCH_ID = (std::int64_t(1) << 20) + 1;
// Added to a replayed touch id below FIRST_TOUCH_ID when deliver runs in a window; the other three
// are the highest frame, ids value and wheel notches that parse takes.
const std::int64_t WINDOW_SHIFT = std::int64_t(1) << 40;
const long long MAX_FRAME = 1000000000000LL;
const long long MAX_ID = std::int64_t(1) << 62;
const long long MAX_WHEEL = 1000000;

// Cuts the line at its first '#' and splits the rest on whitespace: "3 down 10 20 # tap" gives the
// four words before the '#', and a line holding only a comment gives none, which parse skips.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> result;
    std::istringstream in(line.substr(0, line.find('#')));
    for (std::string word; in >> word;) result.push_back(word);
    return result;
}

// Takes only a whole decimal number with an optional '-': a leading '+' (which strtoll would
// take), trailing characters, overflow (errno set) and values outside low to high all fail, and
// value is written only on success; "12x" and "+3" fail, "-5" passes with low -10.
bool number(const std::string& text, long long low, long long high, long long* value) {
    if (text.empty() || text[0] == '+') return false;
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || n < low || n > high) return false;
    *value = n;
    return true;
}

// Searches every key's toString name in turn; KEY_NONE, which the loop never tests, means no key
// has that name.
App::KeyType keyNamed(const std::string& name) {
    for (int key = App::KEY_NONE + 1; key < App::KEY_COUNT; ++key)
        if (name == App::toString(App::KeyType(key))) return App::KeyType(key);
    return App::KEY_NONE;
}

// Every name keyNamed knows, for a mistake to list.
std::string keyNames() {
    std::string names;
    for (int key = App::KEY_NONE + 1; key < App::KEY_COUNT; ++key)
        names += std::string(names.empty() ? "" : ", ") + App::toString(App::KeyType(key));
    return names;
}

}  // namespace

bool Replay::Screen::operator==(const Screen& o) const {
    return width == o.width && height == o.height && orientation == o.orientation;
}

// Every field counts, the touch id among them, so two touches at one frame and place with
// different ids are unequal.
bool Replay::Event::operator==(const Event& o) const {
    return frame == o.frame && kind == o.kind && finger == o.finger && id == o.id && x == o.x &&
           y == o.y && key == o.key && value == o.value;
}

Replay Replay::parse(const std::string& text, const std::string& name) {
    Replay replay;
    replay.m_name = name;
    std::istringstream lines(text);
    // As a text editor may write it.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) lines.ignore(3);
    std::string line;
    // Frames start at 1, so the first line may name any frame.
    long long lastFrame = 1;
    // Finger to the id it went down with, while it is down.
    std::map<int, std::int64_t> fingersDown;
    std::set<int> keysDown;
    std::set<std::int64_t> usedIds;
    // usedIds holds every id a down has taken, so an ids line cannot make two touches share one.
    std::int64_t nextId = FIRST_TOUCH_ID;
    bool first = true;
    // Blank and comment lines are counted too, so a message names the line as an editor shows it.
    for (int lineNumber = 1; std::getline(lines, line); ++lineNumber) {
        // The words of the file are quoted with lang::string::shown: as they
        // are, they could act on the terminal that shows the message.
        auto fail = [&](const std::string& problem) {
            throw io::IOException(lang::Format("{0} line {1}: {2}", name, lineNumber, problem));
        };
        // The numbers are read as C strings, which a NUL byte would cut short.
        if (line.find('\0') != std::string::npos) fail("the line holds a NUL byte");
        const std::vector<std::string> w = words(line);
        if (w.empty()) continue;
        // Only blank and comment lines may follow an end line, since those are skipped just above.
        if (replay.m_end) fail("nothing may follow the end of the run");
        // The first line with words, so comments and blank lines may come before screen.
        const bool firstLine = first;
        first = false;
        Event event;
        if (!number(w[0], 1, MAX_FRAME, &event.frame))
            fail("\"" + lang::string::shown(w[0]) + "\" is not a frame number (1 to " +
                 std::to_string(MAX_FRAME) + ")");
        // Equal frames pass: several events share a frame and keep the file's order.
        if (event.frame < lastFrame)
            fail("frame " + std::to_string(event.frame) + " comes before frame " +
                 std::to_string(lastFrame) + " of an earlier line");
        lastFrame = event.frame;
        if (w.size() < 2) fail("the frame has no event");
        const std::string& kind = w[1];
        // Events of one word, and those of one number in a range.
        auto alone = [&]() {
            if (w.size() != 2) fail(kind + " takes nothing more");
        };
        auto one = [&](const char* what, long long low, long long high) {
            long long n = 0;
            if (w.size() != 3 || !number(w[2], low, high, &n))
                fail(kind + " takes " +
                     (high - low == 1 ? std::to_string(low) + " or " + std::to_string(high)
                                      : std::string(what) + " from " + std::to_string(low) +
                                            " to " + std::to_string(high)));
            return n;
        };
        if (kind == "down" || kind == "move" || kind == "up") {
            if (w.size() != 4 && w.size() != 5)
                fail(kind + " takes x and y, and optionally a finger number");
            long long x = 0, y = 0, finger = 1;
            const int limit = FrameDriver::TOUCH_LIMIT;
            if (!number(w[2], -limit, limit, &x) || !number(w[3], -limit, limit, &y))
                fail("the position " + lang::string::shown(w[2]) + " " + lang::string::shown(w[3]) +
                     " is not two whole numbers from " + std::to_string(-limit) + " to " +
                     std::to_string(limit));
            // Without a fifth word the finger stays 1.
            if (w.size() == 5 && !number(w[4], 1, 100, &finger))
                fail("the finger \"" + lang::string::shown(w[4]) +
                     "\" is not a number from 1 to 100");
            event.x = int(x);
            event.y = int(y);
            event.finger = int(finger);
            const auto down = fingersDown.find(event.finger);
            if (kind == "down") {
                if (down != fingersDown.end())
                    fail("finger " + std::to_string(finger) + " is down already");
                // Example: after "ids 5", two downs take ids 5 and 6; a later "ids 5" and a down
                // fail, as 5 was given.
                if (!usedIds.insert(nextId).second)
                    fail("the touch id " + std::to_string(nextId) + " was given before");
                event.kind = Event::TOUCH_DOWN;
                event.id = nextId++;
                fingersDown[event.finger] = event.id;
            } else {
                if (down == fingersDown.end())
                    fail("finger " + std::to_string(finger) + " is not down");
                event.kind = kind == "move" ? Event::TOUCH_MOVE : Event::TOUCH_UP;
                // A move or up carries the id its finger went down with; an up frees the finger
                // number, so it may go down again with a new id.
                event.id = down->second;
                if (event.kind == Event::TOUCH_UP) fingersDown.erase(down);
            }
        } else if (kind == "key") {
            if (w.size() != 4 || (w[3] != "down" && w[3] != "up"))
                fail("key takes a key name and down or up");
            event.key = keyNamed(w[2]);
            if (event.key == App::KEY_NONE)
                fail("there is no key named \"" + lang::string::shown(w[2]) + "\"; the keys are " +
                     keyNames());
            // Keys are tracked by kind, so a second down needs an up between.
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
        } else if (kind == "wheel") {
            event.kind = Event::WHEEL;
            event.value = int(one("notches", -MAX_WHEEL, MAX_WHEEL));
        } else if (kind == "orientation") {
            event.kind = Event::ORIENTATION;
            event.value = int(one("an orientation", 0, 3));
        } else if (kind == "active") {
            event.kind = Event::ACTIVE;
            event.value = int(one("a state", 0, 1));
        } else if (kind == "forget") {
            alone();
            event.kind = Event::FORGET;
            // Lets every finger go down again, as if lifted; keys stay down.
            fingersDown.clear();
        } else if (kind == "hidden") {
            alone();
            event.kind = Event::HIDDEN;
        } else if (kind == "ids") {
            // An ids line makes no event: continue skips the push below, and only the next down's
            // id changes.
            nextId = one("a touch id", 1, MAX_ID);
            continue;
        } else if (kind == "step") {
            // At most one step per frame, kept in m_steps rather than among the events.
            const long long micros = one("microseconds", 0, Replay::MAX_STEP);
            if (!replay.m_steps.emplace(event.frame, micros).second)
                fail("frame " + std::to_string(event.frame) + " has a step already");
            continue;
        } else if (kind == "screen") {
            // What every later line's positions mean: said before all of them.
            if (!firstLine || event.frame != 1) fail("screen must be the first line, at frame 1");
            long long width = 0, height = 0, orientation = 0;
            if (w.size() != 5 || !number(w[2], 1, MAX_SCREEN, &width) ||
                !number(w[3], 1, MAX_SCREEN, &height) || !number(w[4], 0, 3, &orientation))
                fail("screen takes a width and a height from 1 to " + std::to_string(MAX_SCREEN) +
                     " and an orientation from 0 to 3");
            replay.m_screen = Screen{int(width), int(height), int(orientation)};
            continue;
        } else if (kind == "end") {
            alone();
            // m_end is never 0 once set, as a frame is at least 1; lines after it fail above.
            replay.m_end = event.frame;
            continue;
        } else {
            fail("unknown event \"" + lang::string::shown(kind) +
                 "\" (screen, down, move, up, key, wheel, orientation, forget, active, hidden, "
                 "ids, step or end)");
        }
        replay.m_events.push_back(event);
    }
    return replay;
}

// Reads in 4096-byte chunks and stops with an IOException as soon as the text passes 1 << 24
// bytes, before parsing any of it.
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

std::string Replay::text(const std::string& comment) const {
    std::ostringstream out;
    std::istringstream commentLines(comment);
    // Each line of the comment becomes a "# " line, which parse's words cuts away.
    for (std::string line; std::getline(commentLines, line);) out << "# " << line << "\n";
    if (m_screen)
        out << "1 screen " << m_screen->width << " " << m_screen->height << " "
            << m_screen->orientation << "\n";
    // Follows parse's counter, so an ids line is written only where an id is not the one parse
    // would give next: after a down with id 7, a down with id 8 needs none, one with id 10 gets
    // "ids 10" first.
    std::int64_t nextId = FIRST_TOUCH_ID;
    auto step = m_steps.begin();
    // The iterator only moves forward, so each step is written once and in frame order.
    auto stepsUpTo = [&](long long frame) {
        for (; step != m_steps.end() && step->first <= frame; ++step)
            out << step->first << " step " << step->second << "\n";
    };
    // The word of each kind; keys name themselves and their direction.
    static const char* const kindWords[] = {"down",  "move",        "up",     "key",    "key",
                                            "wheel", "orientation", "forget", "active", "hidden"};
    static_assert(sizeof(kindWords) / sizeof(kindWords[0]) == Event::HIDDEN + 1, "a word a kind");
    for (const Event& event : m_events) {
        // A frame's step follows its events, as the clock moves on after them.
        stepsUpTo(event.frame - 1);
        if (event.kind == Event::TOUCH_DOWN) {
            if (event.id != nextId) out << event.frame << " ids " << event.id << "\n";
            nextId = event.id + 1;
        }
        // kindWords is indexed by kind, and the static_assert keeps it one word for each kind up
        // to HIDDEN.
        out << event.frame << " " << kindWords[event.kind];
        switch (event.kind) {
            case Event::TOUCH_DOWN:
            case Event::TOUCH_MOVE:
            case Event::TOUCH_UP:
                out << " " << event.x << " " << event.y;
                // 1 is the finger parse gives when none is named, so it is left out.
                if (event.finger != 1) out << " " << event.finger;
                break;
            case Event::KEY_DOWN:
            case Event::KEY_UP:
                out << " " << App::toString(event.key)
                    << (event.kind == Event::KEY_DOWN ? " down" : " up");
                break;
            case Event::WHEEL:
            case Event::ORIENTATION:
            case Event::ACTIVE:
                out << " " << event.value;
                break;
            case Event::FORGET:
            case Event::HIDDEN:
                break;
        }
        out << "\n";
    }
    // The steps left fall at or after the last event's frame.
    stepsUpTo(MAX_FRAME);
    if (m_end) out << m_end << " end\n";
    return out.str();
}

void Replay::add(const Event& event) {
    m_events.push_back(event);
}

void Replay::setStep(long long frame, std::int64_t micros) {
    // Replaces any step already at that frame.
    m_steps[frame] = micros;
}

void Replay::setEnd(long long frame) {
    m_end = frame;
}

// The step recorded for exactly that frame, else fallback.
std::int64_t Replay::step(long long frame, std::int64_t fallback) const {
    const auto found = m_steps.find(frame);
    return found == m_steps.end() ? fallback : found->second;
}

// The latest frame that any event or step names, or 0 for an empty replay; the last event is taken
// as the latest, as parse keeps them in frame order.
long long Replay::lastNamedFrame() const {
    const long long event = m_events.empty() ? 0 : m_events.back().frame;
    const long long step = m_steps.empty() ? 0 : m_steps.rbegin()->first;
    return std::max(event, step);
}

long long Replay::lastOwnFrame() const {
    // An end line at frame E leaves E - 1 as the run's own last frame: "40 end" gives 39.
    return m_end ? m_end - 1 : lastNamedFrame();
}

long long Replay::settledFrame() const {
    // Runs SETTLE_FRAMES past the last named frame.
    return lastNamedFrame() + SETTLE_FRAMES;
}

long long Replay::lastFrame() const {
    // An end line decides the length; without one the run goes on to the settled frame.
    return m_end ? lastOwnFrame() : settledFrame();
}

void Replay::mapTo(const Screen& run) {
    // Scaling is chosen only when the replay names a screen and the run differs in width or
    // height; a change of orientation alone scales nothing.
    if (m_screen && (run.width != m_screen->width || run.height != m_screen->height))
        m_mappedTo = run;
    else
        m_mappedTo.reset();
}

// Returns k when the run is exactly k times the replay's screen on both sides and every touch
// position times k stays within TOUCH_LIMIT; 1 with no screen, 0 otherwise: 320x480 in 640x960
// gives 2, in 640x900 gives 0.
int Replay::multipleIn(const Screen& run) const {
    if (!m_screen) return 1;
    const Screen& own = *m_screen;
    const int k = run.width / own.width;
    // A narrower run makes k 0; the height is multiplied in 64 bits.
    if (k < 1 || run.width != k * own.width || run.height != std::int64_t(k) * own.height) return 0;
    for (const Event& event : m_events) {
        const bool touch = event.kind == Event::TOUCH_DOWN || event.kind == Event::TOUCH_MOVE ||
                           event.kind == Event::TOUCH_UP;
        if (touch &&
            std::max(std::abs(std::int64_t(event.x)), std::abs(std::int64_t(event.y))) * k >
                FrameDriver::TOUCH_LIMIT)
            return 0;
    }
    return k;
}

bool Replay::positionsExactIn(const Screen& run) const {
    const int k = multipleIn(run);
    // k & (k - 1) is 0 only for a power of two: 4 & 3 is 0, 3 & 2 is 2.
    return k > 0 && (k & (k - 1)) == 0;
}

bool Replay::playsAsRecorded(const Screen& run) const {
    return !m_screen || (positionsExactIn(run) && run.orientation == m_screen->orientation);
}

void Replay::deliver(long long frame, AppInput& input, bool windowed) {
    // To the nearest pixel, halves away from 0; exact in 64 bits for any
    // position and size the reader takes.
    auto mapped = [](int value, int to, int from) {
        // Example: value 1 mapped from 2 to 3 is 1.5; twice is 6, (6 + 2) / 4 gives 2, and for -1
        // the sign is put back after, giving -2.
        const std::int64_t twice = std::int64_t(value) * to * 2;
        const std::int64_t rounded = (std::abs(twice) + from) / (2 * std::int64_t(from));
        return float(twice < 0 ? -rounded : rounded);
    };
    // m_next is kept between calls, so each event is delivered once, in order, at the first call
    // whose frame has reached its own.
    for (; m_next < m_events.size() && m_events[m_next].frame <= frame; ++m_next) {
        const Event& event = m_events[m_next];
        // In a window, ids in the window's own range move up by WINDOW_SHIFT.
        const std::int64_t id =
            windowed && event.id < FIRST_TOUCH_ID ? event.id + WINDOW_SHIFT : event.id;
        // mapTo sets m_mappedTo only when m_screen is set, so m_screen is present here.
        const float x =
            m_mappedTo ? mapped(event.x, m_mappedTo->width, m_screen->width) : float(event.x);
        const float y =
            m_mappedTo ? mapped(event.y, m_mappedTo->height, m_screen->height) : float(event.y);
        // Built for every event, though only the three touch kinds use it.
        const TouchEvent touch = FrameDriver::makeTouchEvent(id, x, y, 1.f);
        switch (event.kind) {
            case Event::TOUCH_DOWN:
                input.touchBegan(touch);
                break;
            case Event::TOUCH_MOVE:
                input.touchMoved(touch);
                break;
            case Event::TOUCH_UP:
                input.touchEnded(touch);
                break;
            case Event::KEY_DOWN:
            case Event::KEY_UP:
                input.key(event.key, event.kind == Event::KEY_DOWN);
                break;
            case Event::WHEEL:
                input.wheel(event.value);
                break;
            case Event::ORIENTATION:
                input.orientation(gr::Context::OrientationType(event.value));
                break;
            case Event::FORGET:
                input.forgetTouches();
                break;
            case Event::ACTIVE:
                input.setActive(event.value != 0);
                break;
            case Event::HIDDEN:
                input.viewDisappeared();
                break;
        }
    }
}

// Logs one warning for all events deliver never reached, naming their count and the first one's
// frame; nothing when all were delivered.
void Replay::warnUnplayed(long long lastFrame) const {
    if (m_next >= m_events.size()) return;
    const size_t count = m_events.size() - m_next;
    const Event* first = &m_events[m_next];
    lang::log::log("Replay", __FILE__, __func__, __LINE__, lang::log::WARNING,
                   "%s: %zu event%s after frame %lld, the last of the run, %s not replayed (the "
                   "first at frame %lld)",
                   m_name.c_str(), count, count == 1 ? "" : "s", lastFrame,
                   count == 1 ? "was" : "were", first->frame);
}

}  // namespace framework
