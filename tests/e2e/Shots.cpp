/*
 * Reads replays with the program's own Replay reader and derives what the tests compare: touch and
 * release frames, a per-frame clock, and replay text cut, extended or shifted in frames. Free
 * helpers map view points to screen pixels and write tap and pull lines in the replay's line
 * format. runShot plays a replay headless on fresh saves, reads its summary, and sets a problem
 * when the run fails or does not win. keptShotRun caches that result for SHOT once per process,
 * and shownPath shortens the paths its messages name.
 */
#include "Shots.h"

#include <framework/linux/Replay.h>
#include <framework/linux/RunSummary.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace e2e {

double viewScale(int width, int height) {
    // The smaller ratio, so that all of the view fits: 720x480 gives min(1.5, 1.5) = 1.5, and
    // 960x1024 gives min(2, 3.2) = 2.
    return std::min(width / double(VIEW_WIDTH), height / double(VIEW_HEIGHT));
}

Point onScreen(int x, int y, int width, int height) {
    const double scale = viewScale(width, height);
    // The view height left over above the level at that scale: 960x1024 gives 1024 / 2 - 320 =
    // 192, so view y = 0 lands at screen y = 384. For 480x320 it is 0 and the point stays as
    // given; the int casts truncate.
    const double sky = height / scale - VIEW_HEIGHT;
    return {int(x * scale), int((y + sky) * scale)};
}

Shot::Shot(const std::string& path)
    : m_replay(new framework::Replay(framework::Replay::readFile(path.empty() ? SHOT : path))) {}

Shot::~Shot() = default;

long long Shot::lastFrame() const {
    return m_replay->lastFrame();
}

long long Shot::settledFrame() const {
    // The max keeps the result no earlier than lastFrame, whatever the replay's own settledFrame
    // gives.
    return std::max(lastFrame(), m_replay->settledFrame());
}

namespace {

// Frames come in the order the replay lists its events, duplicates kept.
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
    // clock[0] is 0 and each entry adds that frame's step; with no steps of its own, clock[60] =
    // 60 * 16667 = 1000020 µs.
    std::vector<std::int64_t> clock(size_t(frames) + 1, 0);
    for (long long frame = 1; frame <= frames; ++frame)
        clock[size_t(frame)] = clock[size_t(frame) - 1] + m_replay->step(frame, HEADLESS_STEP);
    return clock;
}

std::string Shot::playedOn(long long lastFrame, const std::string& lines) const {
    // Works on a copy so the held replay keeps its end; with that end cleared, the given lines and
    // a new end at lastFrame + 1 follow, so lastFrame is the last frame played.
    framework::Replay open = *m_replay;
    open.setEnd(0);
    return open.text("") + lines + std::to_string(lastFrame + 1) + " end\n";
}

std::string Shot::before(long long frame) const {
    // A fresh replay takes only the screen, earlier events and steps; a step at the frame itself
    // is kept, as it times that frame, but its events are not.
    framework::Replay cut;
    if (m_replay->screen()) cut.setScreen(*m_replay->screen());
    for (const framework::Replay::Event& event : m_replay->events())
        if (event.frame < frame) cut.add(event);
    for (const auto& step : m_replay->steps())
        if (step.first <= frame) cut.setStep(step.first, step.second);
    // An end at frame + 1 makes the frame itself the last one played.
    cut.setEnd(frame + 1);
    return cut.text("");
}

std::string Shot::linesMovedBy(long long frames) const {
    framework::Replay moved;
    // Each event is a copy, so shifting it leaves the held replay untouched.
    for (framework::Replay::Event event : m_replay->events()) {
        event.frame += frames;
        moved.add(event);
    }
    for (const auto& step : m_replay->steps()) moved.setStep(step.first + frames, step.second);
    std::istringstream lines(moved.text(""));
    std::string text;
    // Dropping the " ids " lines lets the reader number these touches after any that precede them.
    for (std::string line; std::getline(lines, line);)
        if (line.find(" ids ") == std::string::npos) text += line + "\n";
    return text;
}

int Shot::width() const {
    // Without a screen line, the view's size, the same as a run without --size.
    return m_replay->screen() ? m_replay->screen()->width : VIEW_WIDTH;
}

int Shot::height() const {
    return m_replay->screen() ? m_replay->screen()->height : VIEW_HEIGHT;
}

std::vector<std::string> Shot::onItsScreen(std::vector<std::string> options) const {
    if (const auto& screen = m_replay->screen())
        options.insert(
            options.end(),
            {"--size", std::to_string(screen->width) + "x" + std::to_string(screen->height),
             "--orientation", std::to_string(screen->orientation)});
    return options;
}

std::string Shot::tapAt(long long frame, int x, int y) const {
    // The view point goes to this shot's screen pixels first, then to the free tapAt.
    const Point at = onScreen(x, y, width(), height());
    return e2e::tapAt(frame, at.x, at.y);
}

std::string tapAt(long long frame, int x, int y) {
    // Both lines share the frame: tapAt(100, 5, 7) gives "100 down 5 7" and "100 up 5 7".
    const std::string point = " " + std::to_string(x) + " " + std::to_string(y) + "\n";
    return std::to_string(frame) + " down" + point + std::to_string(frame) + " up" + point;
}

std::string pullAt(long long frame, int x, int y, int dx, int dy) {
    // pullAt(20, 10, 50, -48, 12) gives "20 down 10 50", "24 move -14 56", "28 move -38 62", "32
    // up -38 62"; halves truncate toward zero.
    const struct {
        int after;
        const char* kind;
        int dx, dy;
    } steps[] = {
        {0, "down", 0, 0}, {4, "move", dx / 2, dy / 2}, {8, "move", dx, dy}, {12, "up", dx, dy}};
    std::string lines;
    for (const auto& s : steps)
        lines += std::to_string(frame + s.after) + " " + s.kind + " " + std::to_string(x + s.dx) +
                 " " + std::to_string(y + s.dy) + "\n";
    return lines;
}

Blocks blocksIn(const std::string& text) {
    Blocks blocks;
    const std::regex line("blocks destroyed: ([0-9]+) of ([0-9]+)");
    // Each match overwrites the last, so the final line wins; no match leaves both at -1.
    for (std::sregex_iterator found(text.begin(), text.end(), line), end; found != end; ++found) {
        blocks.destroyed = std::stoi((*found)[1].str());
        blocks.total = std::stoi((*found)[2].str());
    }
    return blocks;
}

namespace {

const char* const KEEP_ANOTHER =
    ": record a new shot and keep it with scripts/keep-shot.sh (README: Keep a shot)";

// The value of a summary's "key: value" line; empty when it has none.
std::string valueOf(const std::string& summary, const std::string& key) {
    // The key must be followed by ": " at the start of the line, so "attempt" does not match an
    // "attempts: " line; the first such line wins.
    std::istringstream lines(summary);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + ": ", 0) == 0) return line.substr(key.size() + 2);
    return "";
}

// The first error line of a run's log, else its exit status.
std::string failureOf(const GameRun& run) {
    std::istringstream lines(run.log);
    for (std::string line; std::getline(lines, line);)
        if (line.find("[ERROR] ") != std::string::npos) return line;
    return "exit status " + std::to_string(run.status);
}

}  // namespace

ShotRun runShot(const std::string& path, const std::string& data) {
    ShotRun shotRun;
    const std::string name = shownPath(path);
    std::unique_ptr<Shot> shot;
    // An unreadable replay ends here with its reader's message, and nothing is played.
    try {
        shot.reset(new Shot(path));
    } catch (const std::exception& e) {
        shotRun.problem = e.what() + std::string(KEEP_ANOTHER);
        return shotRun;
    }
    // Fresh saves each time: a best score saved before changes the banner.
    static int runs = 0;
    // The counter gives each call in the process a folder of its own.
    const std::string folder = newFolder("shot-run-" + std::to_string(++runs));
    const std::string summaryFile = folder + "/summary.txt";
    const GameRun run =
        play(shot->onItsScreen({"--data", data, "--key-file", KEYS, "--save", folder + "/saves",
                                "--replay", path, "--summary", summaryFile}));
    // Timings are stripped so that summaries of different runs compare equal.
    shotRun.summary = framework::RunSummary::withoutTimings(readText(summaryFile));
    shotRun.attempt = std::atoi(valueOf(shotRun.summary, "attempt").c_str());
    shotRun.level = valueOf(shotRun.summary, "level");
    shotRun.blocks = blocksIn(shotRun.summary);
    const std::string outcome = valueOf(shotRun.summary, "outcome");
    shotRun.newBest = outcome.find("(new best)") != std::string::npos;
    // A summary without a blocks line leaves total at -1, which counts as a failed run even when
    // the exit status is 0.
    if (run.status != 0 || shotRun.blocks.total < 0)
        shotRun.problem = name + " does not play on the game as built: " + failureOf(run);
    else if (outcome.rfind("won,", 0) != 0)
        shotRun.problem = name + " no longer wins the level (blocks destroyed " +
                          std::to_string(shotRun.blocks.destroyed) + " of " +
                          std::to_string(shotRun.blocks.total) + ")" + KEEP_ANOTHER;
    return shotRun;
}

const ShotRun& keptShotRun() {
    // Played on the first call only; later calls return the same result, its problem included.
    static const ShotRun run = runShot(SHOT);
    return run;
}

std::string shownPath(const std::string& path) {
    std::error_code error, rootError;
    // Relative to the source tree: a path under it comes back as, say, "tests/x.txt"; one outside
    // starts with "..", and it and any error give the path as given.
    const fs::path inside = fs::weakly_canonical(path, error)
                                .lexically_relative(fs::weakly_canonical(KB_SOURCE_DIR, rootError));
    if (error || rootError || inside.empty() || *inside.begin() == "..") return path;
    return inside.string();
}

}  // namespace e2e
