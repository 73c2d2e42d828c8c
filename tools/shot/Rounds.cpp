#include "Rounds.h"

#include <framework/linux/LinuxShell.h>

#include <cstdint>
#include <map>

namespace shot {

namespace {

using framework::Replay;

// After the shot's last frame: the banner takes a tap at once.
const long long TAP_AFTER = 2;
// A level starts in the frame after the one whose tick took the tap, as the
// first start is frame 2.
const long long FIRST_START = 2;

}  // namespace

long long tapFrame(const Replay& shot) {
    return shot.lastFrame() + TAP_AFTER;
}

long long roundFrames(const Replay& shot) {
    return tapFrame(shot) + 1 - FIRST_START;
}

Replay rounds(const Replay& shot, int count) {
    // Where the banner's "TAP TO PLAY AGAIN" is: the middle of the screen
    // the shot names, else of the run's.
    const framework::LinuxShell::Size size =
        shot.screen() ? framework::LinuxShell::Size{shot.screen()->width, shot.screen()->height}
                      : framework::LinuxShell::DEFAULT_SIZE;
    Replay replay;
    if (shot.screen()) replay.setScreen(*shot.screen());
    std::int64_t nextId = 1;
    for (int round = 0; round < count; ++round) {
        const long long start = round * roundFrames(shot);
        std::map<int, std::int64_t> ids;
        auto add = [&](Replay::Event event) {
            event.frame += start;
            if (event.kind == Replay::Event::TOUCH_DOWN) ids[event.finger] = nextId++;
            if (event.kind == Replay::Event::TOUCH_DOWN ||
                event.kind == Replay::Event::TOUCH_MOVE || event.kind == Replay::Event::TOUCH_UP)
                event.id = ids[event.finger];
            replay.add(event);
        };
        for (const Replay::Event& event : shot.events()) add(event);
        for (const auto& step : shot.steps()) replay.setStep(start + step.first, step.second);
        // A quick tap, its press and release before one frame.
        Replay::Event tap;
        tap.x = size.width / 2;
        tap.y = size.height / 2;
        tap.frame = tapFrame(shot);
        add(tap);
        tap.kind = Replay::Event::TOUCH_UP;
        add(tap);
    }
    return replay;
}

}  // namespace shot
