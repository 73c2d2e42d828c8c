// The shot tool's cut: a recording keeps its first winning attempt, up to the
// frame of the win, lets go of what is still down then, and ends where the
// level has settled after it.

#include <ShotCut.h>

#include <framework/linux/Replay.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

using ::testing::HasSubstr;

namespace {

// One pull, let go at frame 32, and the level won in the tick of frame 160.
const char PULL[] = "20 down 80 200\n24 move 57 204\n28 move 34 208\n32 up 34 208\n";
const long long WIN = 160;

TEST(ShotCut, KeepsTheLinesUpToTheWinAndEndsWhereTheLevelHasSettled) {
    const std::string kept = std::string(PULL) + "633 end\n";
    const struct {
        const char* what;
        std::string recording;
        long long win, again;
        std::string kept, told;
        bool unchanged;
    } cases[] = {
        {"a shot that ends where it settled", kept, WIN, 0, kept, "nothing was cut", true},
        {"no end line", PULL, WIN, 0, kept,
         "nothing was cut; an end line was added at frame 633, where the level has settled", false},
        {"Escape, as a window hands it over",
         std::string(PULL) + "1348 key ESCAPE down\n1348 key KEY_BACK down\n1348 key ESCAPE up\n"
                             "1348 key KEY_BACK up\n1349 end\n",
         WIN, 0, kept,
         "the back key at frame 1348 and what followed it were left out; the recording's end "
         "at frame 1349 was moved to 633, where the level has settled",
         false},
        // The game leaves on it in the tick that reports the win.
        {"the back key in the win's own frame",
         std::string(PULL) + "160 key KEY_BACK down\n161 end\n", WIN, 0, kept,
         "the back key at frame 160 and what followed it were left out; the recording's end at "
         "frame 161 was moved to 633, where the level has settled",
         false},
        {"Escape in the win's own frame, as a window hands it over",
         std::string(PULL) + "160 key ESCAPE down\n160 key KEY_BACK down\n160 key ESCAPE up\n"
                             "160 key KEY_BACK up\n161 end\n",
         WIN, 0, kept,
         "the back key at frame 160 and what followed it were left out; the recording's end at "
         "frame 161 was moved to 633, where the level has settled",
         false},
        {"a tap that played again, and a second attempt",
         std::string(PULL) + "700 down 240 60\n700 up 240 60\n720 down 80 200\n732 up 34 208\n"
                             "1500 end\n",
         WIN, 701, kept,
         "a tap at frame 700 (it played again) and what followed it were left out; the "
         "recording's end at frame 1500 was moved to 633, where the level has settled",
         false},
        {"a touch too soon after the win, before the tap that played again",
         std::string(PULL) + "180 down 240 60\n180 up 240 60\n250 down 240 60\n250 up 240 60\n",
         WIN, 251, kept,
         "a touch at frame 180 and what followed it were left out; an end line was added at "
         "frame 633, where the level has settled",
         false},
        {"another key", std::string(PULL) + "700 key S down\n701 end\n", WIN, 0, kept,
         "key S at frame 700 and what followed it were left out; the recording's end at frame "
         "701 was moved to 633, where the level has settled",
         false},
        // Let go after the win's tick, which saw the finger down.
        {"a pull in progress at the win", "10 down 80 200\n12 move 60 200\n14 up 60 200\n20 end\n",
         12, 0, "10 down 80 200\n12 move 60 200\n13 up 60 200\n614 end\n",
         "a finger lifted at frame 14 and what followed it were left out; a finger, still down "
         "at the win, was let go at frame 13; the recording's end at frame 20 was moved to 614, "
         "where the level has settled",
         false},
        {"a click on the sky held across the win",
         std::string(PULL) + "150 down 240 60\n170 up 240 60\n", WIN, 0,
         std::string(PULL) + "150 down 240 60\n161 up 240 60\n762 end\n",
         "a finger lifted at frame 170 and what followed it were left out; a finger, still down "
         "at the win, was let go at frame 161; an end line was added at frame 762, where the "
         "level has settled",
         false},
        {"two fingers and a key held, the recording ended with them",
         std::string(PULL) + "150 key CONTROL down\n150 down 200 60\n155 down 300 60 2\n"
                             "158 move 310 70 2\n",
         WIN, 0,
         std::string(PULL) + "150 key CONTROL down\n150 down 200 60\n155 down 300 60 2\n"
                             "158 move 310 70 2\n161 up 200 60\n161 up 310 70 2\n"
                             "161 key CONTROL up\n762 end\n",
         "2 fingers and key CONTROL, still down at the win, were let go at frame 161; an end "
         "line was added at frame 762, where the level has settled",
         false},
        {"a shot kept before that let go of a click, cut again",
         std::string(PULL) + "150 down 240 60\n161 up 240 60\n762 end\n", WIN, 0,
         std::string(PULL) + "150 down 240 60\n161 up 240 60\n762 end\n", "nothing was cut", true},
        // The window forgot the finger: the game no longer has it down.
        {"a finger the window forgot", std::string(PULL) + "150 down 240 60\n155 forget\n", WIN, 0,
         std::string(PULL) + "150 down 240 60\n155 forget\n756 end\n",
         "nothing was cut; an end line was added at frame 756, where the level has settled", false},
        {"a window's recording of another screen, closed soon after the win",
         "1 screen 960 640 1\n1 step 16000\n2 down 160 400\n2 step 17000\n3 up 100 400\n"
         "3 step 16500\n4 step 18000\n5 step 16000\n6 end\n",
         3, 0,
         "1 screen 960 640 1\n1 step 16000\n2 down 160 400\n2 step 17000\n3 up 100 400\n"
         "3 step 16500\n604 end\n",
         "the time steps after frame 3 were left out; the recording's end at frame 6 was moved to "
         "604, where the level has settled",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const shot::Cut cut =
            shot::cutAtWin(framework::Replay::parse(c.recording, "shot.txt"), c.win, c.again);
        EXPECT_EQ(cut.shot.text(""), c.kept);
        EXPECT_EQ(cut.told, c.told);
        EXPECT_EQ(cut.unchanged, c.unchanged);
        // What is written reads back as the cut.
        const std::string written = cut.shot.text(shot::cutComment(cut, "shot.txt", c.win));
        EXPECT_EQ(framework::Replay::parse(written, "kept").text(""), c.kept);
        EXPECT_THAT(written, HasSubstr("# The first winning attempt of shot.txt, kept by "));
    }
}

// The level has settled when the run went on, after the last touch, for the
// time a replay without an end line is given after its last line: by the
// run's own clock, whatever lines (a window's steps) came meanwhile.
TEST(ShotCut, TheLevelHasSettledByTheRunsClockAfterTheLastTouch) {
    const std::string tap = "30 down 240 60\n30 up 240 60\n";
    // A window's recording: a step every frame, after the frame's events.
    std::string window;
    for (int frame = 1; frame <= 700; ++frame)
        window += (frame == 30 ? tap : "") + std::to_string(frame) + " step 16000\n";
    std::string seconds = tap;
    for (int frame = 31; frame <= 140; ++frame)
        seconds += std::to_string(frame) + " step 1000000\n";
    const struct {
        const char* what;
        std::string recording;
        long long frames;
        bool settled;
    } cases[] = {
        {"a tap, then 599 frames", tap, 629, false},
        {"a tap, then 600 frames", tap, 630, true},
        {"the back key long after the tap", tap + "700 key KEY_BACK down\n", 700, true},
        {"no touch at all", "", 600, true},
        // 600 display refreshes are 625.01 steps of 16 ms.
        {"a window's steps, 625 frames after the tap", window, 655, false},
        {"a window's steps, 626 frames after the tap", window, 656, true},
        // The game counts a step of a second as a tenth.
        {"steps of a second, 100 frames", seconds, 130, false},
        {"steps of a second, 101 frames", seconds, 131, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shot::settledAtEnd(framework::Replay::parse(c.recording, "shot.txt"), c.frames),
                  c.settled);
    }
}

TEST(ShotCut, AWinOutsideTheRunIsRefused) {
    const framework::Replay recording =
        framework::Replay::parse(std::string(PULL) + "100 end\n", "shot.txt");
    for (long long win : {0LL, 100LL}) {
        SCOPED_TRACE(win);
        try {
            shot::cutAtWin(recording, win, 0);
            ADD_FAILURE() << "cut at frame " << win;
        } catch (const std::invalid_argument& e) {
            EXPECT_THAT(e.what(), HasSubstr("is not one of a run of shot.txt, whose last frame is "
                                            "99"));
        }
    }
}

}  // namespace
