// The README's way of changing the game, followed as a newcomer follows it:
// the level changed, a shot of two pulls played by hand in the window with the
// recorder on, kept with scripts/keep-shot.sh, and then the sample game's
// tests pass on that copy of the game.

#include "GameRuns.h"
#include "GameWindow.h"
#include "SampleLevel.h"
#include "Shots.h"

#include "../framework/Xvfb.h"

#include <X11/Xlib.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

using namespace e2e;

namespace {

// The sample level with its crate moved to the left inside the lower storey.
// The level is the test's own, so that it holds whatever the sample's level
// was changed to.
const char* const MOVED_CRATE_BLOCKS =
    R"(    { name = "postLeft", definition = "WOOD_POST", x = 15.2, y = -1.5 },
    { name = "postRight", definition = "WOOD_POST", x = 17.8, y = -1.5 },
    { name = "crate", definition = "WOOD_BOX", x = 16.0, y = -0.7 },
    { name = "floor", definition = "WOOD_BEAM", x = 16.5, y = -3.3 },
    { name = "postLeftTop", definition = "WOOD_POST", x = 15.2, y = -5.1 },
    { name = "postRightTop", definition = "WOOD_POST", x = 17.8, y = -5.1 },
    { name = "roof", definition = "WOOD_BEAM", x = 16.5, y = -6.9 },
    { name = "barrel", definition = "BARREL", x = 16.5, y = -7.9 },
)";
// The level's blocks as the pulls below were chosen for, so that a change to
// the sample's own (their strength, say) changes nothing here.
const char* const WOOD_BLOCKS = R"(wood = {
    { definition = "WOOD_POST", type = "box", sprite = "WOOD_POST",
      damagedSprite = "WOOD_POST_CRACKED", width = 0.6, height = 3.0, material = "wood",
      damageFactors = "wood", strength = 5, defence = 0.3, z = 1 },
    { definition = "WOOD_BEAM", type = "box", sprite = "WOOD_BEAM",
      damagedSprite = "WOOD_BEAM_CRACKED", width = 4.0, height = 0.6, material = "wood",
      damageFactors = "wood", strength = 4.5, defence = 0.3, z = 1 },
    { definition = "WOOD_BOX", type = "box", sprite = "WOOD_BOX",
      damagedSprite = "WOOD_BOX_CRACKED", width = 1.4, height = 1.4, material = "wood",
      damageFactors = "wood", strength = 3.5, defence = 0.3, z = 1 },
    { definition = "BARREL", type = "circle", sprite = "BARREL",
      damagedSprite = "BARREL_CRACKED", radius = 0.7, material = "wood",
      damageFactors = "wood", strength = 2, defence = 0.3, z = 2 },
}
)";
// Where the character waits on the sling, in the window's pixels.
const int SLING_X = 80, SLING_Y = 200;
// The tower settles for a moment after the start and then sleeps; once it
// sleeps, a pull that reaches it plays the same however long the window's
// frames took, as the physics steps are fixed. The first pull, once the
// window's first frames (slow ones) are over, throws the stone the other way,
// off the screen, and leaves the tower alone; the second waits for a frame at
// least 6 s into the run (frames are no shorter than a display refresh) and
// clears the level.
const int STARTED_FRAME = 30, ASLEEP_FRAME = 360;
const int WINNING_PULL_X = 32, WINNING_PULL_Y = 212;

TEST(ShotWorkflow, AShotOfTwoPullsKeptFromTheWindowPassesTheSampleGamesTestsOnAChangedLevel) {
    shelltest::Xvfb server;
    std::string why;
    if (!server.start("", &why)) GTEST_SKIP() << "Xvfb could not start: " << why;
    Display* display = XOpenDisplay(server.display().c_str());
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(hasXTest(display));

    const std::string folder = newFolder("workflow");
    // The game beside its key file, as the data build lays it out.
    const std::string data = folder + "/game/data_iphone", keys = folder + "/game/keys.txt";
    fs::create_directories(data);
    fs::copy(DATA, data, fs::copy_options::recursive);
    fs::copy_file(KEYS, keys);
    ASSERT_TRUE(packText(data, "levels/level1.lua", levelWith(MOVED_CRATE_BLOCKS), keys));
    ASSERT_TRUE(packText(data, "scripts/blocks_wood.lua", WOOD_BLOCKS, keys));

    // Played and recorded, on saves of its own.
    const std::string shot = folder + "/shot.txt";
    Started started = start(
        {"--window", "--verbose", "--data", data, "--key-file", keys, "--save",
         folder + "/window-saves", "--record-replay", shot, "--screenshot", folder + "/asleep.png",
         "--screenshot-frames", std::to_string(STARTED_FRAME) + "," + std::to_string(ASLEEP_FRAME)},
        {"DISPLAY=" + server.display(),
         "DBUS_SESSION_BUS_ADDRESS=unix:path=" + folder + "/no-bus"});
    ASSERT_TRUE(waitForLog(started, "Summary level: level1")) << started.log;
    const Window window = shownWindow(display);
    ASSERT_NE(window, 0u) << started.log;
    Pointer pointer(display, window);
    EXPECT_TRUE(
        waitForLog(started, "Screenshot of frame " + std::to_string(STARTED_FRAME) + " written"))
        << started.log;
    pointer.pull(SLING_X, SLING_Y, SLING_X + 48, SLING_Y);
    EXPECT_TRUE(waitForLog(started,
                           "Screenshot of frame " + std::to_string(ASLEEP_FRAME) + " written", 120))
        << started.log;
    pointer.pull(SLING_X, SLING_Y, WINNING_PULL_X, WINNING_PULL_Y);
    EXPECT_TRUE(waitForLog(started, "Summary outcome: ")) << started.log;
    // Closed once the banner shows, before its last line does.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    askToClose(display, window);
    XCloseDisplay(display);
    const GameRun windowed = finish(started);
    ASSERT_EQ(windowed.status, 0) << windowed.log;
    ASSERT_TRUE(windowed.logs("Summary outcome: won")) << windowed.log;
    EXPECT_EQ(Shot(shot).releases().size(), 2u);

    // Kept, into the copy's own replays and references.
    const std::string replays = folder + "/replays", references = folder + "/reference";
    const GameRun kept =
        finish(startProgram({KB_KEEP_SHOT, "--program", KB_PROGRAM, "--data", data, "--key-file",
                             keys, "--replays", replays, "--references", references, shot}));
    ASSERT_EQ(kept.status, 0) << kept.log;
    EXPECT_THAT(kept.log, HasSubstr(shot + " wins the level in ")) << kept.log;
    // Cut at the win: the two pulls, and an end where the level has settled.
    EXPECT_EQ(Shot(replays + "/win.txt").releases(), Shot(shot).releases());

    // The sample game's tests, this one aside, on the copy.
    const GameRun tests =
        finish(startProgram({fs::read_symlink("/proc/self/exe").string(),
                             "--gtest_filter=SampleGame*:-ShotWorkflow.*"},
                            {"KILNBROOK_TEST_DATA=" + data, "KILNBROOK_TEST_KEY_FILE=" + keys,
                             "KILNBROOK_TEST_REPLAYS=" + replays,
                             "KILNBROOK_TEST_REFERENCES=" + references}),
               280);
    EXPECT_EQ(tests.status, 0) << tests.log;
    EXPECT_THAT(tests.log, HasSubstr("[  PASSED  ] ")) << tests.log;
}

}  // namespace
