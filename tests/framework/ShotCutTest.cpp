// The shot tool's cut: a recording keeps its first winning attempt, up to the
// frame of the win, and ends where the level has settled after it.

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
    } cases[] = {
        {"a shot that ends where it settled", kept, WIN, 0, kept, "nothing was cut"},
        {"no end line", PULL, WIN, 0, kept,
         "nothing was cut; an end line was added at frame 633, where the level has settled"},
        {"Escape, as a window hands it over",
         std::string(PULL) + "1348 key ESCAPE down\n1348 key KEY_BACK down\n1348 key ESCAPE up\n"
                             "1348 key KEY_BACK up\n1349 end\n",
         WIN, 0, kept,
         "the back key at frame 1348 and what followed it were left out; the recording's end "
         "at frame 1349 was moved to 633, where the level has settled"},
        {"a tap that played again, and a second attempt",
         std::string(PULL) + "700 down 240 60\n700 up 240 60\n720 down 80 200\n732 up 34 208\n"
                             "1500 end\n",
         WIN, 701, kept,
         "a tap at frame 700 (it played again) and what followed it were left out; the "
         "recording's end at frame 1500 was moved to 633, where the level has settled"},
        {"a touch too soon after the win, before the tap that played again",
         std::string(PULL) + "180 down 240 60\n180 up 240 60\n250 down 240 60\n250 up 240 60\n",
         WIN, 251, kept,
         "a touch at frame 180 and what followed it were left out; an end line was added at "
         "frame 633, where the level has settled"},
        {"another key", std::string(PULL) + "700 key S down\n701 end\n", WIN, 0, kept,
         "key S at frame 700 and what followed it were left out; the recording's end at frame "
         "701 was moved to 633, where the level has settled"},
        {"a pull in progress at the win", "10 down 80 200\n12 move 60 200\n14 up 60 200\n20 end\n",
         12, 0, "10 down 80 200\n12 move 60 200\n613 end\n",
         "a finger lifted at frame 14 and what followed it were left out; the recording's end at "
         "frame 20 was moved to 613, where the level has settled"},
        {"a window's recording of another screen, closed soon after the win",
         "1 screen 960 640 1\n1 step 16000\n2 down 160 400\n2 step 17000\n3 up 100 400\n"
         "3 step 16500\n4 step 18000\n5 step 16000\n6 end\n",
         3, 0,
         "1 screen 960 640 1\n1 step 16000\n2 down 160 400\n2 step 17000\n3 up 100 400\n"
         "3 step 16500\n604 end\n",
         "the time steps after frame 3 were left out; the recording's end at frame 6 was moved to "
         "604, where the level has settled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const shot::Cut cut =
            shot::cutAtWin(framework::Replay::parse(c.recording, "shot.txt"), c.win, c.again);
        EXPECT_EQ(cut.shot.text(""), c.kept);
        EXPECT_EQ(cut.told, c.told);
        // What is written reads back as the cut.
        const std::string written = cut.shot.text(shot::cutComment(cut, "shot.txt", c.win));
        EXPECT_EQ(framework::Replay::parse(written, "kept").text(""), c.kept);
        EXPECT_THAT(written, HasSubstr("# The first winning attempt of shot.txt, kept by "));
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
