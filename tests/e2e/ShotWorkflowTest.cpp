// The README's way of changing the game, followed as a newcomer follows it:
// the level changed, a shot played by hand in the window with the recorder
// on and the recording ended as a player ends it (or a shot written by hand,
// where the window adds nothing to what is tested), kept with
// scripts/keep-shot.sh, and then the sample game's tests pass on that copy of
// the game, every one of them run.

#include "GameRuns.h"
#include "GameWindow.h"
#include "SampleLevel.h"
#include "Shots.h"

#include "../framework/Xvfb.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

using namespace e2e;

namespace {

// The sample level with its crate moved to the left inside the lower storey,
// and the wooden blocks as the pulls below were chosen for. The level is the
// test's own, so that it holds whatever the sample's level was changed to
// (its blocks' strength, say).
const double MOVED_CRATE_X = 16.0;
// A pull right all the way throws the stone off the left of the screen and
// leaves the tower alone; its shot ends a second later.
const int MISS_PULL_X = 48, MISS_PULL_Y = 0;
// The tower settles for a moment after the level starts and then sleeps;
// once it sleeps, a pull that reaches it plays the same however long the
// window's frames took, as the physics steps are fixed, and this one clears
// the level. 360 frames are at least 6 s (frames are no shorter than a
// display refresh).
const int WINNING_PULL_X = -48, WINNING_PULL_Y = 12;
const long long STARTED_FRAME = 30, ASLEEP_FRAMES = 360;
// "TAP TO PLAY AGAIN" shows a second after the outcome.
const long long AGAIN_FRAMES = 75;
// The run's clock: a screenshot every this many frames, whose log line tells
// that the game has got that far.
const long long CLOCK_TICK = 30;
// A screen that holds the largest window below.
const char* const SCREEN = "1280x1024x24";

// The game beside its key file, as the data build lays it out, with the
// level and the wooden blocks given (by default, the crate moved).
struct Game {
    std::string folder, data, keys;
};

Game changedGame(const std::string& name, const std::string& blocks = towerBlocks(MOVED_CRATE_X),
                 const std::string& wood = woodBlocks()) {
    Game game;
    game.folder = newFolder(name);
    game.data = game.folder + "/game/data_iphone";
    game.keys = game.folder + "/game/keys.txt";
    fs::create_directories(game.data);
    fs::copy(DATA, game.data, fs::copy_options::recursive);
    fs::copy_file(KEYS, game.keys);
    if (!packText(game.data, "levels/level1.lua", levelWith(blocks), game.keys) ||
        !packText(game.data, "scripts/blocks_wood.lua", wood, game.keys))
        game.data.clear();
    return game;
}

// The game played by hand in a window of the size given, on an X server of
// its own, with the recorder on and saves of its own, and a clock to the
// frame given, which the run must reach before it is ended (a screenshot of
// a frame not played fails the run).
class WindowPlay {
public:
    WindowPlay(const Game& game, int width, int height, long long clockFrames)
        : m_width(width),
          m_height(height),
          m_clockFrames(clockFrames),
          m_shot(game.folder + "/shot.txt") {
        std::string why;
        if (!m_server.start("", &why, SCREEN)) {
            m_problem = "Xvfb could not start: " + why;
            return;
        }
        m_display = XOpenDisplay(m_server.display().c_str());
        if (!m_display || !hasXTest(m_display)) {
            m_problem = "the X server has no XTest";
            return;
        }
        std::string clock;
        for (long long frame = CLOCK_TICK; frame <= m_clockFrames; frame += CLOCK_TICK)
            clock += (clock.empty() ? "" : ",") + std::to_string(frame);
        m_started = start(
            {"--window", "--verbose", "--size",
             std::to_string(width) + "x" + std::to_string(height), "--data", game.data,
             "--key-file", game.keys, "--save", game.folder + "/window-saves", "--record-replay",
             m_shot, "--screenshot", game.folder + "/clock.png", "--screenshot-frames", clock},
            {"DISPLAY=" + m_server.display(),
             "DBUS_SESSION_BUS_ADDRESS=unix:path=" + game.folder + "/no-bus"});
        if (!waitForLog(m_started, "Summary level: ")) {
            m_problem = "the game did not start:\n" + m_started.log;
            return;
        }
        m_window = shownWindow(m_display);
        if (!m_window) m_problem = "no window was shown:\n" + m_started.log;
    }

    ~WindowPlay() {
        if (m_display) XCloseDisplay(m_display);
    }

    // Empty once the game plays in its window.
    const std::string& problem() const { return m_problem; }
    const std::string& shot() const { return m_shot; }
    const std::string& log() const { return m_started.log; }

    // Waits until the game has played the frame, by the clock's first
    // screenshot from it on.
    bool reach(long long frame) {
        const long long tick = (frame + CLOCK_TICK - 1) / CLOCK_TICK * CLOCK_TICK;
        return tick <= m_clockFrames &&
               waitForLog(m_started, "Screenshot of frame " + std::to_string(tick) + " written",
                          180);
    }
    // Waits for the game's report and gives the frame it came in; 0 when it
    // did not come.
    long long reported(const std::string& report) {
        if (!waitForLog(m_started, "the game reported " + report, 180)) return 0;
        std::smatch found;
        const std::regex line("Frame ([0-9]+): the game reported " + report);
        return std::regex_search(m_started.log, found, line) ? std::stoll(found[1].str()) : 0;
    }
    // A pull from the sling by that much, in pixels of the view.
    void pull(int dx, int dy) {
        const Point sling = onScreen(OWN_SLING_X, OWN_SLING_Y, m_width, m_height);
        const Point to = onScreen(OWN_SLING_X + dx, OWN_SLING_Y + dy, m_width, m_height);
        Pointer(m_display, m_window).pull(sling.x, sling.y, to.x, to.y);
    }
    void tap(int x, int y) {
        const Point at = onScreen(x, y, m_width, m_height);
        Pointer pointer(m_display, m_window);
        pointer.moveTo(at.x, at.y);
        pointer.press();
        pointer.release();
    }
    // Each ends the run once its clock has run out.
    void press(KeySym key) {
        if (reach(m_clockFrames)) pressKey(m_display, key);
    }
    void close() {
        if (reach(m_clockFrames)) askToClose(m_display, m_window);
    }
    void interrupt() {
        if (reach(m_clockFrames)) kill(m_started.pid, SIGINT);
    }

    // The run to its end, however it was ended.
    GameRun finish() { return e2e::finish(m_started); }

private:
    int m_width, m_height;
    long long m_clockFrames;
    std::string m_shot;
    shelltest::Xvfb m_server;
    Display* m_display = nullptr;
    Window m_window = 0;
    Started m_started;
    std::string m_problem;
};

// The sample game's tests: those of the game as a whole, and of its sound
// switch.
const char* const SAMPLE_TESTS = "--gtest_filter=SampleGame*:SoundSwitch*";

// The number of the sample game's tests that this binary holds: the lines
// of the listing that name a test, indented below their suite's.
int sampleGameTests() {
    const GameRun listed = finish(startProgram(
        {fs::read_symlink("/proc/self/exe").string(), "--gtest_list_tests", SAMPLE_TESTS}));
    if (listed.status != 0) return -1;
    std::istringstream lines(listed.log);
    int tests = 0;
    for (std::string line; std::getline(lines, line);) tests += line.rfind("  ", 0) == 0;
    return tests;
}

// The recording kept with scripts/keep-shot.sh into the copy's own replays and
// references, saying what it says of the shot, and then every one of the
// sample game's tests run on the copy and passed.
void expectKeptAndPassing(const Game& game, const std::string& shot,
                          const std::vector<std::string>& said) {
    const std::string replays = game.folder + "/replays", references = game.folder + "/reference";
    const GameRun kept = finish(
        startProgram({KB_KEEP_SHOT, "--program", KB_PROGRAM, "--data", game.data, "--key-file",
                      game.keys, "--replays", replays, "--references", references, shot}));
    ASSERT_EQ(kept.status, 0) << kept.log;
    for (const std::string& words : said) EXPECT_THAT(kept.log, HasSubstr(words)) << kept.log;

    const int expected = sampleGameTests();
    ASSERT_GT(expected, 0);
    const GameRun tests = finish(
        startProgram(
            {fs::read_symlink("/proc/self/exe").string(), SAMPLE_TESTS},
            {"KILNBROOK_TEST_DATA=" + game.data, "KILNBROOK_TEST_KEY_FILE=" + game.keys,
             "KILNBROOK_TEST_REPLAYS=" + replays, "KILNBROOK_TEST_REFERENCES=" + references}),
        400);
    EXPECT_EQ(tests.status, 0) << tests.log;
    const std::string ran = std::to_string(expected) + " test" + (expected == 1 ? "" : "s");
    EXPECT_THAT(tests.log, HasSubstr("[==========] " + ran + " from ")) << tests.log;
    EXPECT_THAT(tests.log, HasSubstr("[  PASSED  ] " + ran + ".")) << tests.log;
    EXPECT_THAT(tests.log, Not(HasSubstr("[  SKIPPED ]"))) << tests.log;
}

// Two pulls, the first a miss, on the window's own size; the window closed
// once the banner shows, before its last line does.
TEST(ShotWorkflow, AShotOfTwoPullsKeptFromTheWindowPassesTheSampleGamesTestsOnAChangedLevel) {
    const Game game = changedGame("workflow");
    ASSERT_FALSE(game.data.empty());
    WindowPlay play(game, 480, 320, ASLEEP_FRAMES);
    if (!play.problem().empty()) GTEST_FAIL() << play.problem();
    EXPECT_TRUE(play.reach(STARTED_FRAME)) << play.log();
    play.pull(MISS_PULL_X, MISS_PULL_Y);
    EXPECT_TRUE(play.reach(ASLEEP_FRAMES)) << play.log();
    play.pull(WINNING_PULL_X, WINNING_PULL_Y);
    EXPECT_GT(play.reported("outcome: won"), 0) << play.log();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    play.close();
    const GameRun windowed = play.finish();
    ASSERT_EQ(windowed.status, 0) << windowed.log;
    EXPECT_EQ(Shot(play.shot()).releases().size(), 2u);

    expectKeptAndPassing(game, play.shot(), {play.shot() + " wins the level in "});
    // Cut at the win: the two pulls, and an end where the level has settled.
    EXPECT_EQ(Shot(game.folder + "/replays/win.txt").releases(), Shot(play.shot()).releases());
}

// In a window twice the view's size, left with Escape once the level was
// won: the kept shot is of that screen and ends where the level settled.
TEST(ShotWorkflow, AShotAtAnotherSizeLeftWithEscapeIsKeptAndPassesTheSampleGamesTests) {
    const Game game = changedGame("workflow-escape");
    ASSERT_FALSE(game.data.empty());
    WindowPlay play(game, 960, 640, ASLEEP_FRAMES);
    if (!play.problem().empty()) GTEST_FAIL() << play.problem();
    EXPECT_TRUE(play.reach(ASLEEP_FRAMES)) << play.log();
    play.pull(WINNING_PULL_X, WINNING_PULL_Y);
    EXPECT_GT(play.reported("outcome: won"), 0) << play.log();
    play.press(XK_Escape);
    const GameRun windowed = play.finish();
    ASSERT_EQ(windowed.status, 0) << windowed.log;
    EXPECT_TRUE(windowed.logs("The run ends: Escape (the back key) was pressed")) << windowed.log;

    expectKeptAndPassing(game, play.shot(),
                         {" and what followed it were left out", "the back key at frame "});
    const std::string kept = readText(game.folder + "/replays/win.txt");
    EXPECT_THAT(kept, HasSubstr("\n1 screen 960 640 1\n")) << kept;
    EXPECT_THAT(kept, Not(HasSubstr("KEY_BACK"))) << kept;
}

// Three misses and the level lost, a tap on "TAP TO PLAY AGAIN", and the win
// in the second attempt, in a window one and a half times the view's size;
// the run ended with Ctrl-C. The shot is all of it up to the win.
TEST(ShotWorkflow, AWinInALaterAttemptEndedWithCtrlCIsKeptAndPassesTheSampleGamesTests) {
    const Game game = changedGame("workflow-later");
    ASSERT_FALSE(game.data.empty());
    // The clock runs past the win, which comes near frame 1440 at most.
    WindowPlay play(game, 720, 480, 1500);
    if (!play.problem().empty()) GTEST_FAIL() << play.problem();
    // Each miss once the one before has ended.
    for (long long frame : {STARTED_FRAME, 260LL, 490LL}) {
        EXPECT_TRUE(play.reach(frame)) << play.log();
        play.pull(MISS_PULL_X, MISS_PULL_Y);
    }
    const long long lost = play.reported("outcome: lost");
    ASSERT_GT(lost, 0) << play.log();
    EXPECT_TRUE(play.reach(lost + AGAIN_FRAMES)) << play.log();
    play.tap(240, 160);
    const long long again = play.reported("attempt: 2");
    ASSERT_GT(again, 0) << play.log();
    EXPECT_TRUE(play.reach(again + ASLEEP_FRAMES)) << play.log();
    play.pull(WINNING_PULL_X, WINNING_PULL_Y);
    EXPECT_GT(play.reported("outcome: won"), 0) << play.log();
    play.interrupt();
    const GameRun windowed = play.finish();
    ASSERT_EQ(windowed.status, 0) << windowed.log;
    // The three misses, the tap and the win.
    EXPECT_EQ(Shot(play.shot()).releases().size(), 5u);

    expectKeptAndPassing(game, play.shot(), {" wins the level in attempt 2"});
}

// The barrel moved along the roof from its middle, weaker posts, and a crate
// left past the level's right edge: the game counts the crate fallen off at
// once, and the barrel rolls from near frame 30, heard before the shot's first
// touch, and falls. A shot written by hand (as a headless run of the program
// tried it) is kept as a recording is.
const double ROLLING_BARREL_X = TOWER_MIDDLE + 0.9, WEAK_POSTS = 3;
const char* const CRATE_PAST_THE_EDGE =
    "    { name = \"lostCrate\", definition = \"WOOD_BOX\", x = 45, y = -0.7 },\n";
const long long LATE_TOUCH = 60;
const int ROLLING_PULL_X = -44, ROLLING_PULL_Y = 8;

TEST(ShotWorkflow, AShotOfALevelHeardBeforeItsFirstTouchIsKeptAndPassesTheSampleGamesTests) {
    const Game game = changedGame("workflow-rolling",
                                  towerBlocks(TOWER_MIDDLE, ROLLING_BARREL_X) + CRATE_PAST_THE_EDGE,
                                  woodBlocks(WEAK_POSTS));
    ASSERT_FALSE(game.data.empty());
    const std::string untouched = game.folder + "/untouched.wav";
    const GameRun alone = play({"--verbose", "--data", game.data, "--key-file", game.keys, "--save",
                                game.folder + "/untouched-saves", "--frames",
                                std::to_string(LATE_TOUCH), "--record-audio", untouched});
    ASSERT_EQ(alone.status, 0) << alone.log;
    EXPECT_EQ(blocksIn(alone.log).destroyed, 1) << alone.log;
    const std::vector<unsigned char> heard = readBytes(untouched);
    ASSERT_GT(heard.size(), 44u) << untouched;
    EXPECT_TRUE(std::any_of(heard.begin() + 44, heard.end(), [](unsigned char b) { return b; }))
        << "the level is not heard before frame " << LATE_TOUCH << ": " << untouched;

    const std::string shot = game.folder + "/shot.txt";
    std::ofstream(shot) << pullAt(LATE_TOUCH, OWN_SLING_X, OWN_SLING_Y, ROLLING_PULL_X,
                                  ROLLING_PULL_Y);
    expectKeptAndPassing(game, shot, {" wins the level in attempt 1"});
}

}  // namespace
