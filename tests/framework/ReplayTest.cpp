/*
 * Tests how replays are read, written and played. Replay::parse turns a replay's text into touch,
 * key and other events, plus per-frame steps, an optional screen and an end frame, and refuses a
 * bad line with an io::IOException that names the file and line. ReplayRecorder collects what a
 * run handed the game and writes text that parse must read back. The ReplayShellTest fixture
 * writes a replay into the test folder and runs the shell headless over it. It then compares the
 * game's log lines, calls and time steps, so a recording made while replaying can be checked
 * against the replay it came from.
 */
#include "../HostileText.h"
#include "ShellSupport.h"

#include <framework/linux/Replay.h>
#include <framework/linux/ReplayRecorder.h>
#include <io/IOException.h>
#include <lang/log.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

using framework::LinuxShell;
using framework::Replay;
using framework::ReplayRecorder;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::string_literals;

namespace {

// Comment lines, blank lines and trailing "# ..." text give no event, so the nine written lines
// yield seven events. A fifth word on a touch line names the finger; without it the finger is 1.
TEST(Replay, ReadsTouchesAndKeysWithTheirFrames) {
    // The second argument names the file in every refusal message, as the "r.txt line N" messages
    // further down show.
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
    // Index 2 is the down of finger 2 at frame 3, written after the move of finger 1 in that
    // frame: events keep the order of their lines.
    const Replay::Event& second = replay.events()[2];
    EXPECT_EQ(3, second.frame);
    EXPECT_EQ(Replay::Event::TOUCH_DOWN, second.kind);
    EXPECT_EQ(2, second.finger);
    EXPECT_EQ(5, second.x);
    EXPECT_EQ(6, second.y);
    // Index 5 is the key line at frame 9; key names are those of framework::App without a prefix
    // change, so KEY_BACK stays KEY_BACK.
    EXPECT_EQ(Replay::Event::KEY_DOWN, replay.events()[5].kind);
    EXPECT_EQ(framework::App::KEY_BACK, replay.events()[5].key);
}

// What the recorder writes: every kind of line, touch ids of the window's own
// and of a replay's, the time steps after their frame's events, the end.
TEST(Replay, ARecordingReadsBackAsItWasWritten) {
    // Written as the recorder writes, so text() must reproduce it byte for byte. The screen, ids,
    // step and end lines set state rather than make events.
    const std::string text =
        "# recorded\n"
        "# in a window\n"
        "1 screen 960 640 3\n"
        "1 ids 1\n"
        "1 down 80 200\n"
        "1 step 30000\n"
        "2 move 60 210\n"
        "2 ids 1048577\n"
        "2 down -5 1048576 2\n"
        "3 key ESCAPE down\n"
        "3 key KEY_BACK down\n"
        "4 wheel -2\n"
        "5 orientation 3\n"
        "6 forget\n"
        "6 active 0\n"
        "6 active 1\n"
        "6 step 0\n"
        "7 hidden\n"
        "8 down 1 2\n"
        "9 up 1 2\n"
        "9 key ESCAPE up\n"
        "11 step 1000000\n"
        "12 end\n";
    const Replay replay = Replay::parse(text, "r.txt");
    // The header argument comes back as one "# " line per line of it, ahead of the events.
    EXPECT_EQ(text, replay.text("recorded\nin a window"));
    const std::vector<Replay::Event>& events = replay.events();
    // Fourteen: every line but the two comment lines, screen, both ids lines, the four step lines
    // and end.
    ASSERT_EQ(14u, events.size());
    // "1 ids 1" makes the next finger that goes down take touch id 1; the move keeps the id of its
    // finger.
    EXPECT_EQ(1, events[0].id);
    EXPECT_EQ(1, events[1].id);  // the move of the same finger
    // "2 ids 1048577" gives finger 2 the id (1 << 20) + 1, the id a replay without an ids line
    // starts from.
    EXPECT_EQ((1 << 20) + 1, events[2].id);
    EXPECT_EQ(Replay::Event::WHEEL, events[5].kind);
    EXPECT_EQ(-2, events[5].value);
    EXPECT_EQ(Replay::Event::FORGET, events[7].kind);
    // After the forget, finger 1 goes down anew with the next id.
    EXPECT_EQ(1, events[11].finger);
    // With no ids line before it, a new down takes the id after the last one given, 1048577 + 1.
    EXPECT_EQ((1 << 20) + 2, events[11].id);
    // steps() maps a frame to its recorded microseconds; a recorded step of 0 is kept as an entry.
    EXPECT_EQ((std::map<long long, std::int64_t>{{1, 30000}, {6, 0}, {11, 1000000}}),
              replay.steps());
    // Frame 2 has no step line, so step() hands back the default it was given.
    EXPECT_EQ(16667, replay.step(2, 16667));
    EXPECT_EQ(12, replay.end());
    ASSERT_TRUE(replay.screen());
    EXPECT_EQ((Replay::Screen{960, 640, 3}), *replay.screen());
    // Writing with an empty header and parsing again must give equal events, so nothing is lost on
    // the way through text().
    EXPECT_EQ(events, Replay::parse(replay.text(""), "again.txt").events());
    // One written by hand names no screen: its positions are the run's.
    EXPECT_FALSE(Replay::parse("5 down 1 1\n", "hand.txt").screen());
    // Older replays name no ids: theirs count from 1048577 as ever.
    EXPECT_EQ((1 << 20) + 1, Replay::parse("5 down 1 1\n", "old.txt").events()[0].id);
}

// The recorder turns touch ids into fingers and ids lines, drops what a replay would not repeat or
// would refuse, and clamps steps into the reader's range.
TEST(ReplayRecorder, WritesWhatTheGameGotSoThatAReplayRepeatsIt) {
    using Event = Replay::Event;
    // Only the id and position matter to the recorder here; every other field keeps its default.
    auto touch = [](std::int64_t id, int x, int y) {
        framework::TouchEvent t;
        t.id = id;
        t.x = x;
        t.y = y;
        return t;
    };
    ReplayRecorder recorder;
    // A step equal to the default frame step of 16667 is not written, so frame 1 has no step line.
    recorder.step(1, 16667, 16667);
    // Id 1 becomes finger 1 and needs "2 ids 1" before it; id 2 right after is finger 2, written
    // with a fifth word.
    recorder.touch(2, Event::TOUCH_DOWN, touch(1, 80, 200));
    recorder.touch(2, Event::TOUCH_DOWN, touch(2, 400, 120));
    recorder.touch(3, Event::TOUCH_UP, touch(1, 70, 205));
    // Finger 1 is free again after the up, so id 3 takes it. As 3 follows the last id given, no
    // ids line is written.
    recorder.touch(3, Event::TOUCH_DOWN, touch(3, 10, 10));
    recorder.step(3, 33000, 16667);
    // Becoming active cleared the game's keys: SPACE went down again.
    recorder.key(4, framework::App::KEY_SPACE, true);
    recorder.active(4, false);
    recorder.active(4, true);
    // The replay still holds SPACE down, so the recorder writes an up before this second down;
    // otherwise the reader would refuse a down of a key already down.
    recorder.key(4, framework::App::KEY_SPACE, true);
    recorder.forget(5);
    // Two forgets in one frame are written as one line.
    recorder.forget(5);
    // A move of a finger given up by the forget is not written: the replay holds no such finger
    // down.
    recorder.touch(5, Event::TOUCH_MOVE, touch(2, 1, 1));
    // Id 9 does not follow 3, so "6 ids 9" comes first.
    recorder.touch(6, Event::TOUCH_DOWN, touch(9, 5, 5));
    recorder.wheel(6, 3);
    recorder.orientation(6, 3);
    recorder.hidden(7);
    // A machine that slept: the step counts for the game as a second does.
    recorder.step(8, 86400000000LL, 16667);
    // The end line comes one frame after the last frame given: 9 here writes "10 end".
    const std::string text = recorder.text(9, "c");
    EXPECT_EQ(
        "# c\n"
        "2 ids 1\n"
        "2 down 80 200\n"
        "2 down 400 120 2\n"
        "3 up 70 205\n"
        "3 down 10 10\n"
        "3 step 33000\n"
        "4 key SPACE down\n"
        "4 active 0\n"
        "4 active 1\n"
        "4 key SPACE up\n"
        "4 key SPACE down\n"
        "5 forget\n"
        "6 ids 9\n"
        "6 down 5 5\n"
        "6 wheel 3\n"
        "6 orientation 3\n"
        "7 hidden\n"
        "8 step 1000000\n"
        "10 end\n",
        text);
    EXPECT_NO_THROW(Replay::parse(text, "recorded.txt"));

    // The clock seen to go back: the game took that as no step, and so does
    // the replay; the recording is kept, and says once where it differs.
    recorder.step(9, -3208, 16667);
    recorder.step(10, -1, 16667);
    const std::string back = recorder.text(10, "c");
    EXPECT_THAT(back, HasSubstr("\n9 step 0\n10 step 0\n11 end\n"));
    EXPECT_NO_THROW(Replay::parse(back, "recorded.txt"));
    shelltest::LogCapture captured;
    // Only the first frame where the clock went back is named; frame 10 is not mentioned again.
    recorder.warnDifferences("shot.txt");
    EXPECT_TRUE(
        captured.contains("shot.txt does not repeat the run exactly: from frame 9 on, the "
                          "clock went back, which the replay holds as a step of 0"))
        << captured.all();
    EXPECT_FALSE(captured.contains("frame 10")) << captured.all();

    // What would not play back is not written.
    recorder.touch(11, Event::TOUCH_DOWN, touch(10, 1 << 21, 0));
    try {
        recorder.text(11, "c");
        ADD_FAILURE() << "a position beyond the reader's reach was written";
    } catch (const io::IOException& e) {
        EXPECT_THAT(e.what(), HasSubstr("it would not play back: the recording line 22: the "
                                        "position 2097152 0 is not two whole numbers"));
    }
}

// Each text must be refused with a message holding the given part; a text that parses counts as a
// failure.
TEST(Replay, ABadLineIsNamedWithItsProblem) {
    // std::string rather than const char*, so that the "s literals below keep their embedded NUL
    // bytes.
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"0 down 1 2", "r.txt line 1: \"0\" is not a frame number (1 to 1000000000000)"},
        {"1000000000001 down 1 2",
         "r.txt line 1: \"1000000000001\" is not a frame number (1 to 1000000000000)"},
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
        // Every name the reader knows, as the scripts know the keys.
        {"1 key Escape down",
         "r.txt line 1: there is no key named \"Escape\"; the keys are A, B, C, D, E, F, G, H, I, "
         "J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z, PAGEDOWN, PAGEUP, HOME, END, "
         "INSERT, DELETE, RETURN, SHIFT, CONTROL, TAB, SPACE, BACKSPACE, PAUSE, ESCAPE, F1, F2, "
         "F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, LEFT, RIGHT, UP, DOWN, LBUTTON, MBUTTON, "
         "RBUTTON, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, MULTIPLY, ADD, SUBTRACT, DIVIDE, LEFTSOFT, "
         "RIGHTSOFT, MIDDLE, ASTERISK, HASH, CLEAR, EDIT, SEND, VOLUME_UP, VOLUME_DOWN, "
         "KEY_GAMING_A, KEY_GAMING_B, KEY_BACK, KEY_MENU, KEY_ALT, DASH, KEY_ZOOM"},
        {"20 key back down", "r.txt line 1: there is no key named \"back\"; the keys are A, B,"},
        {"1 key SPACE up", "r.txt line 1: key SPACE is not down"},
        {"1 step", "r.txt line 1: step takes microseconds from 0 to 1000000"},
        {"1 step -1", "r.txt line 1: step takes microseconds from 0 to 1000000"},
        {"1 step 1000001", "r.txt line 1: step takes microseconds from 0 to 1000000"},
        {"1 step 1.5", "r.txt line 1: step takes microseconds"},
        {"1 step 10 20", "r.txt line 1: step takes microseconds"},
        {"4 step 10\n# again\n4 step 20", "r.txt line 3: frame 4 has a step already"},
        {"1 wheel", "r.txt line 1: wheel takes notches from -1000000 to 1000000"},
        {"1 orientation 4", "r.txt line 1: orientation takes an orientation from 0 to 3"},
        {"1 active yes", "r.txt line 1: active takes 0 or 1"},
        {"1 active 1 0", "r.txt line 1: active takes 0 or 1"},
        {"1 forget 1", "r.txt line 1: forget takes nothing more"},
        {"1 ids 0", "r.txt line 1: ids takes a touch id from 1 to"},
        {"1 ids 7\n1 down 1 1\n1 up 1 1\n2 ids 7\n2 down 1 1",
         "r.txt line 5: the touch id 7 was given before"},
        {"9 end\n\n9 down 1 1", "r.txt line 3: nothing may follow the end of the run"},
        {"1 end now", "r.txt line 1: end takes nothing more"},
        {"1 screen 480",
         "r.txt line 1: screen takes a width and a height from 1 to 65536 and an "
         "orientation from 0 to 3"},
        {"1 screen 0 320 1", "r.txt line 1: screen takes a width and a height"},
        {"1 screen 480 65537 1", "r.txt line 1: screen takes a width and a height"},
        {"1 screen 480 320 4", "r.txt line 1: screen takes a width and a height"},
        // Every position after it means pixels of it.
        {"1 down 1 1\n1 screen 480 320 1",
         "r.txt line 2: screen must be the first line, at frame 1"},
        {"2 screen 480 320 1", "r.txt line 1: screen must be the first line, at frame 1"},
        {"1 screen 480 320 1\n1 screen 480 320 1", "r.txt line 2: screen must be the first line"},
    };
    // Any exception other than io::IOException escapes the loop and fails the test.
    for (const auto& c : cases) {
        try {
            Replay::parse(c.text, "r.txt");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const io::IOException& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.text;
        }
    }
}

// The message that parse refuses the text with.
std::string refusal(const std::string& text) {
    // Returns the refusal message, or "accepted" when parse takes the text.
    try {
        Replay::parse(text, "r.txt");
    } catch (const io::IOException& e) {
        return e.what();
    }
    return "accepted";
}

// A word of the file is quoted as text to read, whichever line holds it.
TEST(ReplayWords, AreShownAsTextToRead) {
    // The place in a line where a hostile word is put, as the text before and after it.
    const struct {
        const char* where;
        std::string before, after;
    } places[] = {
        {"a frame", "", " down 1 2"},    {"an event", "1 ", " 1 2"},
        {"a position", "1 down ", " 2"}, {"a finger", "1 down 1 2 ", ""},
        {"a key", "1 key ", " down"},
    };
    for (const auto& place : places) {
        for (const hostile::Word& word : hostile::words()) {
            SCOPED_TRACE(std::string(place.where) + " with " + word.what);
            // After a first line, so that a byte-order mark is not at the start.
            const std::string message =
                refusal("# a word\n" + place.before + word.text + place.after + "\n");
            EXPECT_THAT(message, HasSubstr("r.txt line 2: "));
            EXPECT_TRUE(hostile::showsOnlyText(message, hostile::told(word)));
        }
    }
    // Control bytes in a key name appear as \x escapes in the message, so printing it cannot drive
    // a terminal.
    EXPECT_THAT(refusal("5 key \033]0;PWNED\007\033[2J down"),
                HasSubstr("there is no key named \"\\x1b]0;PWNED\\x07\\x1b[2J\""));
}

// As a text editor writes it; anywhere else it is a byte of a word.
TEST(ReplayWords, AByteOrderMarkAtTheStartIsTaken) {
    // A UTF-8 byte-order mark before the first line is skipped, so frame 1 reads as a number.
    const Replay replay = Replay::parse(
        "\xEF\xBB\xBF"
        "1 down 80 200\n2 up 80 200\n",
        "r.txt");
    ASSERT_EQ(replay.events().size(), 2u);
    EXPECT_EQ(replay.events()[0].frame, 1);
    EXPECT_EQ(refusal("1 down 80 200\n\xEF\xBB\xBF"
                      "2 up 80 200\n"),
              "r.txt line 2: \"\\ufeff2\" is not a frame number (1 to 1000000000000)");
    // Only one mark is skipped at the start: the second stays on the frame word.
    EXPECT_THAT(refusal("\xEF\xBB\xBF\xEF\xBB\xBF"
                        "1 down 80 200\n"),
                HasSubstr("\"\\ufeff1\""));
}

// Builds on shelltest::ShellTest, whose folder, log, calls, dts, messages, updates and onUpdate
// the tests below read or set.
class ReplayShellTest : public shelltest::ShellTest {
protected:
    // Headless, over a replay of the text, for that many frames.
    LinuxShell::Options replaying(const std::string& text, long long frames) {
        // The file is rewritten on every call, so each options value refers to the last text
        // written.
        const std::string file = folder / "replay.txt";
        std::ofstream(file) << text;
        LinuxShell::Options options = headless();
        // A frames value of -1 is used below for a run that ends where the replay does.
        options.frames = frames;
        options.replayFile = file;
        return options;
    }
    // What a run handed the game, and the steps it saw.
    struct Played {
        int status = -1;
        std::vector<std::string> calls;
        std::vector<float> dts;
    };
    // Clears log and dts first, so a Played holds only this run's calls and steps.
    Played play(const LinuxShell::Options& options) {
        log.clear();
        dts.clear();
        Played played;
        played.status = run(options);
        played.calls = calls();
        played.dts = dts;
        return played;
    }
};

// The step a tick of that many microseconds hands the game.
float stepOf(std::int64_t micros) {
    // A tick's microseconds as seconds, capped at 0.1: 16667 gives 0.016667 and 200000 gives 0.1.
    // Tests compare the game's dts against it exactly, so it must compute them the same way.
    return std::min(0.1f, float(micros) * 0.000001f);
}

// Each frame's replayed events reach the game before that frame's update, so frame 2's down comes
// between the first and second updates.
TEST_F(ReplayShellTest, EventsReachTheApplicationBeforeTheirFrame) {
    ASSERT_EQ(0, run(replaying("2 down 80 200\n"
                               "3 move 60 210\n"
                               "3 key SPACE down\n"
                               "4 up 40 220\n"
                               "4 key SPACE up\n",
                               4)))
        << messages.all();
    // The first touch holds the left button; ids of replayed fingers are
    // their own.
    std::vector<std::string> events;
    // Only updates, touches and key events are kept, so other calls in the log do not change the
    // expected order.
    for (const std::string& line : log)
        if (line.compare(0, 6, "update") == 0 || line.compare(0, 10, "touchBegan") == 0 ||
            line.compare(0, 10, "touchMoved") == 0 || line.compare(0, 10, "touchEnded") == 0 ||
            line.compare(0, 3, "key") == 0)
            events.push_back(line);
    // No ids line, so the replay's first finger gets 1048577.
    const std::string id = std::to_string((1 << 20) + 1);
    // The first touch brings its own key event with its begin and its end, besides the SPACE
    // events of the replay.
    EXPECT_THAT(events,
                ElementsAre("update 3", "touchBegan " + id + " 80,200", "keyDown 57 (57 up)",
                            "update 3", "touchMoved " + id + " 60,210", "keyDown 37 (57 down)",
                            "update 3", "touchEnded " + id + " 40,220", "keyUp 57 (57 down)",
                            "keyUp 37 (57 up)", "update 3"));
    EXPECT_FALSE(messages.contains("not replayed")) << messages.all();
}

// A tap within one frame: that frame sees the touch, the next one its end.
TEST_F(ReplayShellTest, ATapWithinOneFrameIsSeenByIt) {
    // The down and the up both fall in frame 2; the begin reaches frame 2's update, and the end is
    // held back for frame 3.
    ASSERT_EQ(0, run(replaying("2 down 80 200\n"
                               "2 up 80 200\n",
                               3)))
        << messages.all();
    std::vector<std::string> events;
    for (const std::string& line : log)
        if (line.compare(0, 6, "update") == 0 || line.compare(0, 10, "touchBegan") == 0 ||
            line.compare(0, 10, "touchEnded") == 0)
            events.push_back(line);
    const std::string id = std::to_string((1 << 20) + 1);
    EXPECT_THAT(events, ElementsAre("update 3", "touchBegan " + id + " 80,200", "update 3",
                                    "touchEnded " + id + " 80,200", "update 3"));
}

// Frames 500 and 900 lie past the 100 played; the run still succeeds and names the count and the
// first such frame.
TEST_F(ReplayShellTest, EventsAfterTheLastFrameAreNamed) {
    const LinuxShell::Options options = replaying(
        "2 down 80 200\n"
        "500 move 60 210\n"
        "900 up 40 220\n",
        100);
    ASSERT_EQ(0, run(options)) << messages.all();
    EXPECT_TRUE(messages.contains(options.replayFile +
                                  ": 2 events after frame 100, the last of the run, were not "
                                  "replayed (the first at frame 500)"))
        << messages.all();
}

// A refused replay fails start-up with status 1 before any update.
TEST_F(ReplayShellTest, ABadReplayStopsStartUp) {
    LinuxShell::Options options = replaying("2 up 1 1\n", 3);
    EXPECT_EQ(1, run(options));
    EXPECT_TRUE(messages.contains("Start-up failed: " + options.replayFile +
                                  " line 1: finger 1 is not down"))
        << messages.all();
    EXPECT_EQ(0, updates);

    // A file that cannot be read fails start-up the same way.
    options.replayFile = folder / "missing.txt";
    EXPECT_EQ(1, run(options));
    EXPECT_TRUE(messages.contains("Start-up failed: ") && messages.contains("missing.txt"))
        << messages.all();
}

// As a recording holds them: the ticks see the recorded steps, becoming
// active measures from the frame before, and a run without --frames ends
// where the recorded one did.
TEST_F(ReplayShellTest, RecordedStepsActivationAndTheEndReachTheGame) {
    // With frames at -1 the run ends at the end line: frames 1 to 7 are played, and frame 8 is
    // not.
    LinuxShell::Options options = replaying(
        "3 step 50000\n"
        "5 active 0\n"
        "5 active 1\n"
        "5 step 20000\n"
        "6 wheel -1\n"
        "8 end\n",
        -1);
    const Played played = play(options);
    ASSERT_EQ(0, played.status) << messages.all();
    const float frame = stepOf(16667);
    // Frames 3 and 5 take their recorded steps; every other frame gets the default 16667.
    EXPECT_THAT(played.dts,
                ElementsAre(frame, frame, stepOf(50000), frame, stepOf(20000), frame, frame));
    // The run starts active and ends inactive; the active 0 and 1 at frame 5 and the wheel at 6
    // come in between.
    EXPECT_THAT(
        played.calls,
        ElementsAre("activate 1", "activateAudio 1", "activate 0", "activateAudio 0", "activate 1",
                    "activateAudio 1", "mouseWheel -1", "activate 0", "activateAudio 0", "~app"));
    EXPECT_TRUE(messages.contains("The run ends: the run recorded in " + options.replayFile +
                                  " ended here"))
        << messages.all();

    // --frames says how far the run goes.
    options.frames = 10;
    // updates is not reset by run, so it holds the 7 of the first run plus these 10.
    EXPECT_EQ(0, run(options));
    EXPECT_EQ(7 + 10, updates);
}

// Headless, nobody plays on after a replay: it ends at its end line, or
// long enough after its last line for a game to settle, and --screenshot
// alone takes that last frame.
TEST_F(ReplayShellTest, AReplayRunsToItsEndAndTheScreenshotTakesItsLastFrame) {
    // The last line is at frame 4, so without an end line the run goes SETTLE_FRAMES beyond it.
    const long long settled = 4 + Replay::SETTLE_FRAMES;
    const struct {
        const char* name;
        std::string text;
        long long last;
        std::string end;
    } cases[] = {
        // What came as the recorded run ended is handed over too.
        {"its end line", "2 down 80 200\n3 up 80 200\n7 key SPACE down\n7 end\n", 6, "ended here"},
        {"no end line", "2 down 80 200\n3 up 80 200\n4 step 20000\n", settled,
         "the " + std::to_string(Replay::SETTLE_FRAMES) + " frames after the last line of " +
             (folder / "replay.txt") + " (frame 4) were played"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset by hand, since runs add to updates.
        updates = 0;
        // The last frame is green, every other red.
        onUpdate = [&] {
            gr::Context* context = shell->driver().context();
            context->clear(updates == c.last ? 0xFF00FF00 : 0xFFFF0000, true, false, false);
            context->present();
        };
        LinuxShell::Options options = replaying(c.text, -1);
        options.screenshotFile = folder / "last.png";
        shelltest::LogCapture captured;
        ASSERT_EQ(0, run(options)) << captured.all();
        EXPECT_EQ(c.last, updates);
        EXPECT_EQ((shelltest::RGBA{0, 255, 0, 255}),
                  shelltest::readPNG(folder / "last.png").at(5, 5));
        EXPECT_TRUE(captured.contains("Running headless until the end of the replay " +
                                      options.replayFile + " (frame " + std::to_string(c.last)))
            << captured.all();
        EXPECT_TRUE(captured.contains("The run ends: ") && captured.contains(c.end))
            << captured.all();
        // The SPACE down at frame 7, the end frame, must still be handed over and not counted as
        // unreplayed.
        EXPECT_FALSE(captured.contains("not replayed")) << captured.all();
    }
}

// A headless run of a replay, recorded, plays as the replay does.
TEST_F(ReplayShellTest, ARecordedReplayPlaysAsTheReplayDoes) {
    // First a 10-frame replay is recorded, then the recording is played with frames at -1. Its
    // calls and steps must match, and its end line must stop it after the same 10 frames.
    const std::string recorded = folder / "recorded.txt";
    LinuxShell::Options options = replaying(
        "2 down 80 200\n"
        "3 move 60 210\n"
        "3 down 5 6 2\n"
        "3 key SPACE down\n"
        "4 up 40 220\n"
        "5 active 0\n"
        "5 active 1\n"
        "5 step 20000\n"
        // The game's keys were cleared: it hears this down.
        "6 key SPACE up\n"
        "6 key SPACE down\n"
        "6 move 7 8 2\n"
        "7 forget\n"
        "7 down 9 9\n"
        "7 hidden\n"
        "8 orientation 3\n"
        "9 key SPACE up\n",
        10);
    options.recordReplayFile = recorded;
    const Played first = play(options);
    ASSERT_EQ(0, first.status) << messages.all();
    EXPECT_TRUE(messages.contains("Replay of 10 frames written to " + recorded)) << messages.all();

    options.frames = -1;
    options.replayFile = recorded;
    options.recordReplayFile.clear();
    const Played second = play(options);
    ASSERT_EQ(0, second.status) << messages.all();
    EXPECT_EQ(first.calls, second.calls);
    EXPECT_EQ(first.dts, second.dts);
    EXPECT_EQ(10u, second.dts.size());
}

// The touches of a run, as the game got them.
std::vector<std::string> touches(const fakes::Log& log) {
    std::vector<std::string> result;
    // touchCancel is left out, as it is not a played touch.
    for (const std::string& line : log)
        if (line.compare(0, 5, "touch") == 0 && line != "touchCancel") result.push_back(line);
    return result;
}

// Which run screens a replay's positions reach as on its own: whole
// multiples of it, and of those the powers of two in its orientation.
TEST(Replay, PlaysAsRecordedOnItsScreenAndOnPowerOfTwoMultiplesOfIt) {
    // Every case but the touch-limit ones and the last shares this pull from (80, 200) to (-3,
    // 209).
    const std::string pull = "2 down 80 200\n3 up -3 209\n";
    // multiple is what multipleIn returns: the whole factor between the screens, or 0 when there
    // is none.
    const struct {
        const char* name;
        std::string replay;
        Replay::Screen run;
        int multiple;
        bool positionsExact, asRecorded;
    } cases[] = {
        {"its own", "1 screen 480 320 1\n" + pull, {480, 320, 1}, 1, true, true},
        {"no screen line", pull, {960, 600, 0}, 1, true, true},
        {"twice", "1 screen 480 320 1\n" + pull, {960, 640, 1}, 2, true, true},
        {"eight times", "1 screen 480 320 1\n" + pull, {3840, 2560, 1}, 8, true, true},
        {"three times", "1 screen 480 320 1\n" + pull, {1440, 960, 1}, 3, false, false},
        {"twice, turned", "1 screen 480 320 1\n" + pull, {960, 640, 3}, 2, true, false},
        {"another shape", "1 screen 480 320 1\n" + pull, {960, 600, 1}, 0, false, false},
        {"half", "1 screen 480 320 1\n" + pull, {240, 160, 1}, 0, false, false},
        {"a third of a multiple", "1 screen 480 320 1\n" + pull, {1600, 1066, 1}, 0, false, false},
        {"past the touch limit",
         "1 screen 480 320 1\n2 down 524289 0\n",
         {960, 640, 1},
         0,
         false,
         false},
        {"at the touch limit",
         "1 screen 480 320 1\n2 down -524288 0\n",
         {960, 640, 1},
         2,
         true,
         true},
        {"a multiple no int holds", "1 screen 1 65536 1\n", {65536, 65536, 1}, 0, false, false},
    };
    // No screen line takes any run as a multiple of 1. Three times is a multiple but not a power
    // of two, so it is not exact. Turned keeps the multiple and exactness but does not play as
    // recorded. 524289 doubled is 1048578, past the limit, so 0; -524288 doubled is exactly
    // -1048576, so 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Replay replay = Replay::parse(c.replay, "r.txt");
        EXPECT_EQ(c.multiple, replay.multipleIn(c.run));
        EXPECT_EQ(c.positionsExact, replay.positionsExactIn(c.run));
        EXPECT_EQ(c.asRecorded, replay.playsAsRecorded(c.run));
    }
}

// What a run says of the screen a replay names, and how loud.
class ScreenWords : public lang::log::Listener {
public:
    ScreenWords() { lang::log::addListener(this); }
    ~ScreenWords() { lang::log::removeListener(this); }
    void onLogEvent(const lang::log::Event& event) override {
        if (event.message.find(" was recorded on a screen of ") != std::string::npos)
            lines.push_back(std::string(lang::log::priorityToString(event.priority)) + " " +
                            event.message);
    }
    std::vector<std::string> lines;
};

// Positions are pixels of the screen a replay names: a run takes that screen
// where the options leave it out, and maps them to one the options name. It
// plays as recorded on its own screen and on 2, 4, 8 ... times its size in its
// orientation, and warns, naming both screens, on any other.
TEST_F(ReplayShellTest, TouchesLandWhereTheyWerePlayedOnAnyScreen) {
    using Size = LinuxShell::Size;
    // A run's orientation given by option, and a portrait start that a landscape-only game turns.
    const auto turned = gr::Context::ORIENTATION_LANDSCAPE_HOME_LEFT;
    const auto portrait = gr::Context::ORIENTATION_PORTRAIT;
    const std::string screen = "1 screen 480 320 1\n";
    const std::string recorded = "480 x 320 (orientation 1): ";
    const std::string playItThere =
        ", so it may play otherwise; play it on its own screen (--size 480x320 --orientation 1) "
        "or one 2, 4, 8, ... times its size (--size 960x640 --orientation 1)";
    const std::string rounded =
        "its positions reach the game otherwise (each axis scaled by the ratio of the sizes, "
        "rounded to whole pixels)";
    // width, height and contextOrientation are what the view and context report during the run;
    // down and up are the touch positions the game gets.
    const struct {
        const char* name;
        std::string screen;
        std::optional<Size> size;
        std::optional<gr::Context::OrientationType> orientation;
        int width, height, contextOrientation;
        std::string down, up;
        // The line that says what became of the replay's screen, after
        // "FILE was recorded on a screen of ": none when empty.
        std::string says;
        // The pull, when not the one from (80, 200) to (-3, 209).
        std::string pull = "";
    } cases[] = {
        {"its screen is the run's", screen, Size{480, 320},
         gr::Context::ORIENTATION_LANDSCAPE_HOME_RIGHT, 480, 320, 1, "80,200", "-3,209", ""},
        {"no screen line", "", std::nullopt, std::nullopt, 480, 320, 1, "80,200", "-3,209", ""},
        {"no screen line, another size", "", Size{960, 640}, std::nullopt, 960, 640, 1, "80,200",
         "-3,209", ""},
        {"its screen taken", "1 screen 960 640 3\n", std::nullopt, std::nullopt, 960, 640, 3,
         "80,200", "-3,209",
         "INFO 960 x 640 (orientation 3): the run takes it, as neither --size nor --orientation "
         "says otherwise"},
        {"its size taken", "1 screen 960 640 3\n", std::nullopt, turned, 960, 640, 3, "80,200",
         "-3,209",
         "INFO 960 x 640 (orientation 3): the run takes its size, as --size does not say "
         "otherwise"},
        {"doubled", screen, Size{960, 640}, std::nullopt, 960, 640, 1, "160,400", "-6,418",
         "INFO " + recorded +
             "its positions are mapped to this run's 960 x 640 (orientation 1), 2 times each, "
             "which is exact: a game whose view scales with its screen sees them as on the "
             "recording's"},
        {"four times", screen, Size{1920, 1280}, std::nullopt, 1920, 1280, 1, "320,800", "-12,836",
         "INFO " + recorded +
             "its positions are mapped to this run's 1920 x 1280 (orientation 1), 4 times each, "
             "which is exact: a game whose view scales with its screen sees them as on the "
             "recording's"},
        {"three times", screen, Size{1440, 960}, std::nullopt, 1440, 960, 1, "240,600", "-9,627",
         "WARNING " + recorded +
             "on this run's 1440 x 960 (orientation 1) its positions are mapped exactly, 3 times "
             "each, but a game's arithmetic at 3 times its scale can round them otherwise" +
             playItThere},
        // Halves away from 0.
        {"another shape", screen, Size{720, 400}, std::nullopt, 720, 400, 1, "120,250", "-5,261",
         "WARNING " + recorded + "on this run's 720 x 400 (orientation 1) " + rounded +
             playItThere},
        {"halved", screen, Size{240, 160}, std::nullopt, 240, 160, 1, "40,100", "-2,105",
         "WARNING " + recorded + "on this run's 240 x 160 (orientation 1) " + rounded +
             playItThere},
        {"doubled past the touch limit", screen, Size{960, 640}, std::nullopt, 960, 640, 1,
         "160,400", "1048576,418",
         "WARNING " + recorded + "on this run's 960 x 640 (orientation 1) " + rounded + playItThere,
         "2 down 80 200\n3 up 524289 209\n"},
        {"turned", screen, std::nullopt, turned, 480, 320, 3, "80,200", "-3,209",
         "WARNING " + recorded +
             "on this run's 480 x 320 (orientation 3) the game is told another orientation (its "
             "positions stay as they are)" +
             playItThere},
        {"doubled and turned", screen, Size{960, 640}, turned, 960, 640, 3, "160,400", "-6,418",
         "WARNING " + recorded +
             "on this run's 960 x 640 (orientation 3) the game is told another orientation (its "
             "positions are mapped exactly, 2 times each)" +
             playItThere},
        // The game allows the landscape orientations alone.
        {"turned by the game", screen, std::nullopt, portrait, 320, 480, 1, "53,300", "-2,314",
         "WARNING " + recorded + "on this run's 320 x 480 (orientation 1) " + rounded +
             " and the game turned orientation 0 to 1" + playItThere},
        {"an orientation the game does not start in", "1 screen 480 320 0\n", std::nullopt,
         std::nullopt, 320, 480, 1, "53,300", "-2,314",
         "WARNING 480 x 320 (orientation 0): on this run's 320 x 480 (orientation 1) " + rounded +
             " and the game turned orientation 0 to 1, so it may play otherwise; this game does "
             "not start in orientation 0: no run plays it as recorded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set from the last update, so they hold what the run ended with.
        int width = 0, height = 0, orientation = -1;
        onUpdate = [&] {
            width = shell->view()->width();
            height = shell->view()->height();
            orientation = shell->driver().context()->orientation();
        };
        const std::string pull = c.pull.empty() ? "2 down 80 200\n3 up -3 209\n" : c.pull;
        LinuxShell::Options options = replaying(c.screen + pull, 3);
        options.size = c.size;
        options.orientation = c.orientation;
        ScreenWords words;
        ASSERT_EQ(0, play(options).status) << messages.all();
        EXPECT_EQ(c.width, width);
        EXPECT_EQ(c.height, height);
        EXPECT_EQ(c.contextOrientation, orientation);
        const std::string id = std::to_string((1 << 20) + 1);
        EXPECT_THAT(touches(log), ElementsAre("touchBegan " + id + " " + c.down,
                                              "touchEnded " + id + " " + c.up));
        // The expected line puts the file between the priority word and the rest: "INFO " + file +
        // " was recorded on a screen of " + what follows.
        const std::string said = c.says.substr(0, c.says.find(' ') + 1) + options.replayFile +
                                 " was recorded on a screen of " +
                                 c.says.substr(c.says.find(' ') + 1);
        EXPECT_EQ(c.says.empty() ? std::vector<std::string>() : std::vector<std::string>{said},
                  words.lines);
    }
}

// The recording names the screen the run used, which a game that allows
// only the landscape orientations turns a portrait start into, and what the
// game reported; played without options it is that run again.
TEST_F(ReplayShellTest, ARecordingNamesItsScreenAndWhatTheGameReported) {
    // A portrait 960 x 640 request on a landscape-only game: the recording names the screen the
    // run really used, 640 x 960 in orientation 1.
    const std::string recorded = folder / "recorded.txt";
    onUpdate = [&] {
        if (updates != 2) return;
        // At frame 2 the game logs Summary lines; the recording keeps only the last value of each,
        // so attempt 2 and a won outcome.
        for (const char* line :
             {"Summary attempt: 1", "Summary outcome: lost", "Summary attempt: 2",
              "Summary level: level1", "Summary outcome: won, score 6240"})
            lang::log::log("test", __FILE__, __func__, __LINE__, lang::log::INFO, "%s", line);
    };
    LinuxShell::Options options = replaying("2 down 80 200\n3 move 60 210\n4 up 40 220\n", 5);
    options.size = LinuxShell::Size{960, 640};
    options.orientation = gr::Context::ORIENTATION_PORTRAIT;
    options.recordReplayFile = recorded;
    const Played first = play(options);
    ASSERT_EQ(0, first.status) << messages.all();
    const std::string text = shelltest::readText(recorded);
    EXPECT_THAT(text, HasSubstr("\n# The game reported, at the run's end:\n"
                                "#   attempt: 2\n"
                                "#   level: level1\n"
                                "#   outcome: won, score 6240\n"
                                "1 screen 640 960 1\n"
                                "2 down 80 200\n"));
    // The recording names its screen by a screen line, not by options, so replaying it needs none.
    EXPECT_THAT(text, Not(HasSubstr("--size")));

    // Played without size or orientation, the run takes the screen named in the recording.
    options = replaying("", -1);
    options.replayFile = recorded;
    int width = 0, height = 0;
    onUpdate = [&] {
        width = shell->view()->width();
        height = shell->view()->height();
    };
    const Played second = play(options);
    ASSERT_EQ(0, second.status) << messages.all();
    EXPECT_EQ(640, width);
    EXPECT_EQ(960, height);
    EXPECT_EQ(first.calls, second.calls);
    EXPECT_EQ(first.dts, second.dts);

    // Nothing reported, nothing said of it.
    onUpdate = nullptr;
    // No Summary lines this time: the recording holds no report, and names the screen the run used
    // by default, 480 x 320 in orientation 1.
    options = replaying("2 down 80 200\n", 3);
    options.recordReplayFile = recorded;
    ASSERT_EQ(0, play(options).status) << messages.all();
    EXPECT_THAT(shelltest::readText(recorded),
                AllOf(Not(HasSubstr("reported")), HasSubstr("\n1 screen 480 320 1\n")));
}

// A recording whose folder does not exist fails the run with status 1 and says where it was not
// written.
TEST_F(ReplayShellTest, ARecordingThatCannotBeWrittenFailsTheRun) {
    LinuxShell::Options options = headless();
    options.recordReplayFile = folder / "missing/recorded.txt";
    EXPECT_EQ(1, run(options));
    EXPECT_TRUE(
        messages.contains("The replay was not written to " + options.recordReplayFile + ": "))
        << messages.all();
}

}  // namespace
