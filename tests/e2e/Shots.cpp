#include "Shots.h"

#include "GameRuns.h"

#include <framework/linux/Replay.h>

#include <algorithm>
#include <regex>

namespace e2e {

Shot::Shot(const std::string& path)
    : m_replay(new framework::Replay(framework::Replay::readFile(path.empty() ? SHOT : path))) {}

Shot::~Shot() = default;

long long Shot::lastFrame() const {
    return m_replay->lastFrame();
}

long long Shot::settledFrame() const {
    return std::max(lastFrame(), m_replay->settledFrame());
}

namespace {

std::vector<long long> framesOf(const framework::Replay& replay,
                                framework::Replay::Event::Kind kind) {
    std::vector<long long> frames;
    for (const framework::Replay::Event& event : replay.events())
        if (event.kind == kind) frames.push_back(event.frame);
    return frames;
}

}  // namespace

std::vector<long long> Shot::touches() const {
    return framesOf(*m_replay, framework::Replay::Event::TOUCH_DOWN);
}

std::vector<long long> Shot::releases() const {
    return framesOf(*m_replay, framework::Replay::Event::TOUCH_UP);
}

std::vector<std::int64_t> Shot::clock(long long frames) const {
    std::vector<std::int64_t> clock(size_t(frames) + 1, 0);
    for (long long frame = 1; frame <= frames; ++frame)
        clock[size_t(frame)] = clock[size_t(frame) - 1] + m_replay->step(frame, HEADLESS_STEP);
    return clock;
}

std::string Shot::playedOn(long long lastFrame, const std::string& lines) const {
    framework::Replay open = *m_replay;
    open.setEnd(0);
    return open.text("") + lines + std::to_string(lastFrame + 1) + " end\n";
}

std::string tapAt(long long frame, int x, int y) {
    const std::string point = " " + std::to_string(x) + " " + std::to_string(y) + "\n";
    return std::to_string(frame) + " down" + point + std::to_string(frame) + " up" + point;
}

Blocks blocksIn(const std::string& text) {
    Blocks blocks;
    const std::regex line("blocks destroyed: ([0-9]+) of ([0-9]+)");
    for (std::sregex_iterator found(text.begin(), text.end(), line), end; found != end; ++found) {
        blocks.destroyed = std::stoi((*found)[1].str());
        blocks.total = std::stoi((*found)[2].str());
    }
    return blocks;
}

}  // namespace e2e
