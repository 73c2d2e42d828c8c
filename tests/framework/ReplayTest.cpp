#include "ShellSupport.h"

#include <framework/linux/Replay.h>
#include <io/IOException.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

using framework::LinuxShell;
using framework::Replay;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace std::string_literals;

namespace {

TEST(Replay, ReadsTouchesAndKeysWithTheirFrames) {
    const Replay replay = Replay::parse(
        "# a pull and a release\n"
        "\n"
        "2 down 80 200\n"
        "3 move 60 210   # further back\n"
        "3 down 5 6 2\n"
        "4 up 40 220\n"
        "4 up 5 6 2\n"
        "9 key KEY_BACK down\n"
        "10 key KEY_BACK up\n",
        "shot.txt");
    ASSERT_EQ(7u, replay.events().size());
    const Replay::Event& second = replay.events()[2];
    EXPECT_EQ(3, second.frame);
    EXPECT_EQ(Replay::Event::TOUCH_DOWN, second.kind);
    EXPECT_EQ(2, second.finger);
    EXPECT_EQ(5, second.x);
    EXPECT_EQ(6, second.y);
    EXPECT_EQ(Replay::Event::KEY_DOWN, replay.events()[5].kind);
    EXPECT_EQ(framework::App::KEY_BACK, replay.events()[5].key);
}

TEST(Replay, ABadLineIsNamedWithItsProblem) {
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"0 down 1 2", "r.txt line 1: \"0\" is not a frame number (1 or more)"},
        // Not frame 5, whatever the C string reads.
        {"5\0junk down 80 200"s, "r.txt line 1: the line holds a NUL byte"},
        {"1 down 1 2\n2 up 1 2 # \0"s, "r.txt line 2: the line holds a NUL byte"},
        {"x down 1 2", "r.txt line 1: \"x\" is not a frame number"},
        {"5 down 1 2\n4 up 1 2", "r.txt line 2: frame 4 comes before frame 5"},
        {"1", "r.txt line 1: the frame has no event"},
        {"1 tap 1 2", "r.txt line 1: unknown event \"tap\""},
        {"1 down 1", "r.txt line 1: down takes x and y"},
        {"1 down 1 y", "r.txt line 1: the position 1 y is not two whole numbers"},
        // No position beyond the view's reach comes in, nor one no int holds.
        {"1 down 80 200\n24 move 2147483647 -2147483648",
         "r.txt line 2: the position 2147483647 -2147483648 is not two whole numbers from "
         "-1048576 to 1048576"},
        {"1 down 1048577 0", "r.txt line 1: the position 1048577 0 is not two whole numbers"},
        {"1 down nan 1e9", "r.txt line 1: the position nan 1e9 is not two whole numbers"},
        {"1 down 1 2 0", "r.txt line 1: the finger \"0\" is not a number from 1 to 100"},
        {"1 move 1 2", "r.txt line 1: finger 1 is not down"},
        {"1 down 1 2\n# note\n2 down 3 4", "r.txt line 3: finger 1 is down already"},
        {"1 key ESCAPE", "r.txt line 1: key takes a key name and down or up"},
        {"1 key ESC down", "r.txt line 1: there is no key named \"ESC\""},
        {"1 key SPACE up", "r.txt line 1: key SPACE is not down"},
    };
    for (const auto& c : cases) {
        try {
            Replay::parse(c.text, "r.txt");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const io::IOException& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.text;
        }
    }
}

class ReplayShellTest : public shelltest::ShellTest {};

TEST_F(ReplayShellTest, EventsReachTheApplicationBeforeTheirFrame) {
    const std::string file = folder / "replay.txt";
    std::ofstream(file) << "2 down 80 200\n"
                           "3 move 60 210\n"
                           "3 key SPACE down\n"
                           "4 up 40 220\n"
                           "4 key SPACE up\n";
    LinuxShell::Options options = headless();
    options.frames = 4;
    options.replayFile = file;
    ASSERT_EQ(0, run(options)) << messages.all();
    // The first touch holds the left button; ids of replayed fingers are
    // their own.
    std::vector<std::string> events;
    for (const std::string& line : log)
        if (line.compare(0, 6, "update") == 0 || line.compare(0, 10, "touchBegan") == 0 ||
            line.compare(0, 10, "touchMoved") == 0 || line.compare(0, 10, "touchEnded") == 0 ||
            line.compare(0, 3, "key") == 0)
            events.push_back(line);
    const std::string id = std::to_string((1 << 20) + 1);
    EXPECT_THAT(events,
                ElementsAre("update 3", "touchBegan " + id + " 80,200", "keyDown 57 (57 up)",
                            "update 3", "touchMoved " + id + " 60,210", "keyDown 37 (57 down)",
                            "update 3", "touchEnded " + id + " 40,220", "keyUp 57 (57 down)",
                            "keyUp 37 (57 up)", "update 3"));
    EXPECT_FALSE(messages.contains("not replayed")) << messages.all();
}

// A tap within one frame: that frame sees the touch, the next one its end.
TEST_F(ReplayShellTest, ATapWithinOneFrameIsSeenByIt) {
    const std::string file = folder / "replay.txt";
    std::ofstream(file) << "2 down 80 200\n"
                           "2 up 80 200\n";
    LinuxShell::Options options = headless();
    options.frames = 3;
    options.replayFile = file;
    ASSERT_EQ(0, run(options)) << messages.all();
    std::vector<std::string> events;
    for (const std::string& line : log)
        if (line.compare(0, 6, "update") == 0 || line.compare(0, 10, "touchBegan") == 0 ||
            line.compare(0, 10, "touchEnded") == 0)
            events.push_back(line);
    const std::string id = std::to_string((1 << 20) + 1);
    EXPECT_THAT(events, ElementsAre("update 3", "touchBegan " + id + " 80,200", "update 3",
                                    "touchEnded " + id + " 80,200", "update 3"));
}

TEST_F(ReplayShellTest, EventsAfterTheLastFrameAreNamed) {
    const std::string file = folder / "replay.txt";
    std::ofstream(file) << "2 down 80 200\n"
                           "500 move 60 210\n"
                           "900 up 40 220\n";
    LinuxShell::Options options = headless();
    options.frames = 100;
    options.replayFile = file;
    ASSERT_EQ(0, run(options)) << messages.all();
    EXPECT_TRUE(messages.contains(file +
                                  ": 2 events after frame 100, the last of the run, were not "
                                  "replayed (the first at frame 500)"))
        << messages.all();
}

TEST_F(ReplayShellTest, ABadReplayStopsStartUp) {
    const std::string file = folder / "replay.txt";
    std::ofstream(file) << "2 up 1 1\n";
    LinuxShell::Options options = headless();
    options.replayFile = file;
    EXPECT_EQ(1, run(options));
    EXPECT_TRUE(messages.contains("Start-up failed: " + file + " line 1: finger 1 is not down"))
        << messages.all();
    EXPECT_EQ(0, updates);

    options.replayFile = folder / "missing.txt";
    EXPECT_EQ(1, run(options));
    EXPECT_TRUE(messages.contains("Start-up failed: ") && messages.contains("missing.txt"))
        << messages.all();
}

}  // namespace
