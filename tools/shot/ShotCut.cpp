#include "ShotCut.h"

#include <framework/App.h>

#include <cctype>
#include <stdexcept>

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
    for (const Event& event : recording.events()) {
        if (event.frame <= win) {
            cut.shot.add(event);
            continue;
        }
        if (!firstLeftOut) firstLeftOut = &event;
        if (event.kind == Event::TOUCH_DOWN && again > 0 && event.frame <= again)
            playedAgain = &event;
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

    if (firstLeftOut)
        cut.told = eventWords(*firstLeftOut, firstLeftOut == playedAgain) +
                   " and what followed it were left out";
    else if (stepsLeftOut)
        cut.told = "the time steps after frame " + std::to_string(win) + " were left out";
    else
        cut.told = "nothing was cut";
    const std::string settled = std::to_string(end) + ", where the level has settled";
    if (!recording.end())
        cut.told += "; an end line was added at frame " + settled;
    else if (recording.end() != end)
        cut.told += "; the recording's end" + atFrame(recording.end()) + " was moved to " + settled;
    return cut;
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
