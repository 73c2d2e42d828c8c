#include "ShotCut.h"

#include <framework/App.h>
#include <lang/string.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

namespace shot {

namespace {

using framework::App;
using Event = framework::Replay::Event;

std::string atFrame(long long frame) {
    return " at frame " + std::to_string(frame);
}

std::string keyWords(App::KeyType key) {
    // A window hands Escape over as both.
    if (key == App::KEY_BACK || key == App::KEY_ESCAPE) return "the back key";
    return std::string("key ") + App::toString(key);
}

// The event as a player knows it; playedAgain: the touch that began the next
// attempt.
std::string eventWords(const Event& event, bool playedAgain) {
    const std::string at = atFrame(event.frame);
    switch (event.kind) {
        case Event::TOUCH_DOWN:
            return playedAgain ? "a tap" + at + " (it played again)" : "a touch" + at;
        case Event::TOUCH_MOVE:
            return "a finger's move" + at;
        case Event::TOUCH_UP:
            return "a finger lifted" + at;
        case Event::KEY_DOWN:
            return keyWords(event.key) + at;
        case Event::KEY_UP:
            return keyWords(event.key) + " let go" + at;
        case Event::WHEEL:
            return "the mouse wheel" + at;
        case Event::ORIENTATION:
            return "a turn of the device" + at;
        case Event::FORGET:
            return "the fingers forgotten" + at;
        case Event::ACTIVE:
            return (event.value ? "the window's focus back" : "the window's focus lost") + at;
        case Event::HIDDEN:
            return "the window hidden" + at;
    }
    return "an event" + at;
}

// Lines of at most 78 characters, for the comment.
std::string wrapped(const std::string& text) {
    std::string out, line;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.size() + 1 + word.size() > 78) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return out + line;
}

// What ends the run: a game leaves on the back key, which a window hands
// over with Escape.
bool endsTheRun(const Event& event) {
    return (event.kind == Event::KEY_DOWN || event.kind == Event::KEY_UP) &&
           (event.key == App::KEY_BACK || event.key == App::KEY_ESCAPE);
}

}  // namespace

Cut cutAtWin(const framework::Replay& recording, long long win, long long again) {
    if (win < 1 || win > recording.lastFrame())
        throw std::invalid_argument("frame " + std::to_string(win) + " is not one of a run of " +
                                    recording.name() + ", whose last frame is " +
                                    std::to_string(recording.lastFrame()));
    Cut cut;
    if (recording.screen()) cut.shot.setScreen(*recording.screen());
    const Event* firstLeftOut = nullptr;
    // The touch that began the next attempt: the last to go down before it.
    const Event* playedAgain = nullptr;
    // What is down once the kept lines have been handed over: each finger
    // where it last was, and the keys, as the reader counts them.
    std::map<int, Event> fingersDown;
    std::set<App::KeyType> keysDown;
    for (const Event& event : recording.events()) {
        if (event.frame < win || (event.frame == win && !endsTheRun(event))) {
            cut.shot.add(event);
            if (event.kind == Event::TOUCH_DOWN || event.kind == Event::TOUCH_MOVE)
                fingersDown[event.finger] = event;
            else if (event.kind == Event::TOUCH_UP)
                fingersDown.erase(event.finger);
            else if (event.kind == Event::FORGET)
                fingersDown.clear();
            else if (event.kind == Event::KEY_DOWN)
                keysDown.insert(event.key);
            else if (event.kind == Event::KEY_UP)
                keysDown.erase(event.key);
            continue;
        }
        if (!firstLeftOut) firstLeftOut = &event;
        if (event.kind == Event::TOUCH_DOWN && again > 0 && event.frame <= again)
            playedAgain = &event;
    }
    // Let go after the win's tick, so that the attempt plays as it did.
    const long long letGo = win + 1;
    std::vector<std::string> released;
    if (!fingersDown.empty())
        released.push_back(
            fingersDown.size() == 1 ? "a finger" : std::to_string(fingersDown.size()) + " fingers");
    for (const auto& down : fingersDown) {
        Event up = down.second;
        up.frame = letGo;
        up.kind = Event::TOUCH_UP;
        cut.shot.add(up);
    }
    for (App::KeyType key : keysDown) {
        Event up;
        up.frame = letGo;
        up.kind = Event::KEY_UP;
        up.key = key;
        cut.shot.add(up);
        released.push_back(keyWords(key));
    }
    bool stepsLeftOut = false;
    for (const auto& step : recording.steps()) {
        if (step.first <= win)
            cut.shot.setStep(step.first, step.second);
        else
            stepsLeftOut = true;
    }
    const long long end = cut.shot.settledFrame() + 1;
    cut.shot.setEnd(end);

    // A shot kept before, cut again: what its cut let go after the win is
    // left out and let go again, and it comes out as it was.
    cut.unchanged = cut.shot.events() == recording.events() &&
                    cut.shot.steps() == recording.steps() && cut.shot.end() == recording.end() &&
                    cut.shot.screen() == recording.screen();
    if (cut.unchanged) {
        cut.told = "nothing was cut";
        return cut;
    }
    std::vector<std::string> told;
    if (firstLeftOut)
        told.push_back(eventWords(*firstLeftOut, firstLeftOut == playedAgain) +
                       " and what followed it were left out");
    else if (stepsLeftOut)
        told.push_back("the time steps after frame " + std::to_string(win) + " were left out");
    if (!released.empty())
        told.push_back(lang::string::listed(released) + ", still down at the win, " +
                       (fingersDown.size() + keysDown.size() == 1 ? "was" : "were") +
                       " let go at frame " + std::to_string(letGo));
    if (told.empty()) told.push_back("nothing was cut");
    const std::string settled = std::to_string(end) + ", where the level has settled";
    if (!recording.end())
        told.push_back("an end line was added at frame " + settled);
    else if (recording.end() != end)
        told.push_back("the recording's end" + atFrame(recording.end()) + " was moved to " +
                       settled);
    for (const std::string& part : told) cut.told += (cut.told.empty() ? "" : "; ") + part;
    return cut;
}

bool settledAtEnd(const framework::Replay& recording, long long frames) {
    // A frame without a step of its own takes one display refresh, and the
    // game counts a step of more than a tenth of a second as a tenth.
    const std::int64_t refresh = 16667, longest = 100000;
    long long lastTouch = 0;
    for (const Event& event : recording.events())
        if (event.kind == Event::TOUCH_DOWN || event.kind == Event::TOUCH_MOVE ||
            event.kind == Event::TOUCH_UP || event.kind == Event::FORGET)
            lastTouch = event.frame;
    std::int64_t since = 0;
    const std::int64_t needed = framework::Replay::SETTLE_FRAMES * refresh;
    for (long long frame = lastTouch + 1; frame <= frames && since < needed; ++frame)
        since += std::min(recording.step(frame, refresh), longest);
    return since >= needed;
}

std::string cutComment(const Cut& cut, const std::string& from, long long win) {
    std::string told = cut.told;
    told[0] = char(std::toupper(static_cast<unsigned char>(told[0])));
    return wrapped("The first winning attempt of " + from +
                   ", kept by scripts/keep-shot.sh: its lines up to frame " + std::to_string(win) +
                   ", in whose tick the game reported the win, and an end where the level has "
                   "settled after them.") +
           "\n" + wrapped(told + ".");
}

}  // namespace shot
