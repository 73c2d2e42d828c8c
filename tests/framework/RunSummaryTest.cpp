/*
 * Tests the frame-time histogram and the run summary, first on their own and then through whole
 * headless runs of the shell. The histogram tests check nearest-rank percentiles, 1 % accuracy in
 * fixed memory, and how out-of-range times are counted. The summary tests feed "Summary key:
 * value" debug log lines while a RunSummary exists and check which values it keeps. The shell
 * tests use the fixture's onUpdate hook and updates counter to act inside chosen frames. They then
 * run the shell with a summary file and check the file's text and the captured log.
 */
#include "ShellSupport.h"

#include <framework/linux/Replay.h>
#include <framework/linux/RunSummary.h>
#include <lang/Termination.h>
#include <lang/log.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <type_traits>

using framework::LinuxShell;
using framework::RunSummary;
using framework::TimeHistogram;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::Pair;

namespace {

// Reads the whole file into a string; a file that cannot be opened gives an empty string, so later
// checks fail on content rather than throwing.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Nearest rank is ceil(p * n / 100): for the ten values, p50 gives rank 5 (value 5), p99 gives
// ceil(9.9) = 10, and p1 gives ceil(0.1) = 1. An empty histogram reports 0.
TEST(RunSummary, PercentilesAreNearestRank) {
    TimeHistogram ten;
    for (int value : {10, 1, 9, 2, 8, 3, 7, 4, 6, 5}) ten.add(value);
    EXPECT_EQ(5, ten.percentile(50));
    EXPECT_EQ(10, ten.percentile(99));
    EXPECT_EQ(1, ten.percentile(1));
    TimeHistogram one;
    one.add(3);
    EXPECT_EQ(3, one.percentile(99));
    EXPECT_EQ(0, TimeHistogram().percentile(50));
    TimeHistogram hundred;
    for (int i = 100; i >= 1; --i) hundred.add(i);
    EXPECT_EQ(99, hundred.percentile(99));
}

// Takes the values by copy so sorting leaves each case's vector untouched; this is the reference
// the histogram is measured against.
double exactPercentile(std::vector<std::int64_t> values, double p) {
    std::sort(values.begin(), values.end());
    // For 50000 values at p99 the rank is 49500; the clamp keeps rank 1 for tiny p and n for p =
    // 100 after rounding.
    const auto rank = std::int64_t(std::ceil(p * double(values.size()) / 100.));
    return double(values[std::clamp<std::int64_t>(rank, 1, values.size()) - 1]);
}

// However many frames a run draws, its figures take the same memory: the
// histogram owns nothing outside itself, and each figure is within 1 % of
// the exact one.
TEST(RunSummary, TheFiguresOfAnyRunAreWithinOnePercentInFixedMemory) {
    // A trivially copyable type has no user-provided destructor, so it cannot free memory held
    // elsewhere; its size is fixed however many values it has seen.
    static_assert(std::is_trivially_copyable<TimeHistogram>::value,
                  "a histogram that owned memory elsewhere could grow with its values");
    const auto repeat = [](std::int64_t value, int times) {
        return std::vector<std::int64_t>(times, value);
    };
    const auto join = [](std::vector<std::int64_t> a, const std::vector<std::int64_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::vector<std::int64_t> ramp, tail;
    // Multiplying by 7 modulo 100003 scrambles the order, so the histogram is not fed sorted
    // input, while the values stay below about 100 ms.
    for (int i = 1; i <= 100000; ++i) ramp.push_back(i * 7 % 100003);
    // Grows by 0.04 % per value: 200 at i = 0 and about 596000 at i = 19999, so the values spread
    // over many powers of two.
    for (int i = 0; i < 20000; ++i) tail.push_back(std::int64_t(200. * std::pow(1.0004, i)));
    const struct {
        const char* name;
        std::vector<std::int64_t> values;
    } cases[] = {
        {"steady at 60 frames a second", repeat(16667, 50000)},
        {"a ramp up to 100 ms", ramp},
        {"one frame in fifty a spike", join(repeat(2100, 9800), repeat(48000, 200))},
        {"a long tail", tail},
        {"a single frame of three seconds", {3000000}},
        {"no CPU time", repeat(0, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TimeHistogram histogram;
        for (std::int64_t value : c.values) histogram.add(value);
        EXPECT_EQ(c.values.size(), histogram.count());
        for (double p : {1., 50., 99., 100.}) {
            SCOPED_TRACE(p);
            const double exact = exactPercentile(c.values, p);
            // For "no CPU time" the exact value is 0 and the allowed error is 0, so the histogram
            // must report exactly 0.
            EXPECT_NEAR(exact, histogram.percentile(p), exact * 0.01);
        }
    }
    // Each end of a bucket, where a value is farthest from what the bucket says.
    for (std::int64_t power = 64; power < (std::int64_t(1) << 40); power *= 2)
        for (std::int64_t value : {power - 1, power, power + power / 64 - 1, power * 3 / 2}) {
            // For power 1024 the values are 1023, 1024, 1039 and 1536. Each is added alone, so its
            // median must come back within 1 % of itself.
            TimeHistogram histogram;
            histogram.add(value);
            EXPECT_NEAR(double(value), histogram.percentile(50), double(value) * 0.01) << value;
        }
}

// A clock that stepped back, or a frame beyond any that could be.
TEST(RunSummary, TimesOutsideTheRangeCountAsItsEnds) {
    TimeHistogram histogram;
    // The negative time and 2^50 are still counted; with two values p50 has rank 1, the lower end
    // 0, and p100 is near 2^40.
    histogram.add(-5);
    histogram.add(std::int64_t(1) << 50);
    EXPECT_EQ(2u, histogram.count());
    EXPECT_EQ(0, histogram.percentile(50));
    EXPECT_NEAR(double(std::int64_t(1) << 40), histogram.percentile(100),
                double(std::int64_t(1) << 40) * 0.01);
}

// "Summary: no key" and the lower-case line are ignored, and the trailing newline of "two" is
// dropped. Each key keeps the place of its first report but takes its last value, so level comes
// before blocks.
TEST(RunSummary, KeepsTheLastValueOfEachReportedKey) {
    RunSummary summary;
    for (const char* line :
         {"Summary level: one", "Summary blocks: 1 of 3", "Summary: no key", "Summary level: two\n",
          "summary lower: case", "Summary blocks: 3 of 3"})
        lang::log::log("test", __FILE__, __func__, __LINE__, lang::log::DEBUG, "%s", line);
    EXPECT_THAT(summary.reports(), ElementsAre(Pair("level", "two"), Pair("blocks", "3 of 3")));
}

// A game that plays again says so: every line is then of the last attempt.
TEST(RunSummary, ANewAttemptDropsWhatWasSaidOfTheOneBefore) {
    RunSummary summary;
    for (const char* line : {"Summary attempt: 1", "Summary level: one", "Summary blocks: 3 of 3",
                             "Summary outcome: won", "Summary attempt: 2", "Summary level: one",
                             "Summary blocks: 0 of 3"})
        lang::log::log("test", __FILE__, __func__, __LINE__, lang::log::DEBUG, "%s", line);
    EXPECT_THAT(summary.reports(),
                ElementsAre(Pair("attempt", "2"), Pair("level", "one"), Pair("blocks", "0 of 3")));
}

// A run cut short says where, before its status, and still says so without
// the timings: such a run is never a reference.
TEST(RunSummary, ACutRunSaysWhereItWasCut) {
    RunSummary summary;
    // Signal 15 with an end at frame 632; in text(405, 143) the 143 is 128 + 15, and the cut line
    // sits just before the exit status.
    summary.cutShort(15, 632);
    const std::string cut =
        "cut short: ended by signal 15 at frame 405, before the end at frame 632\n";
    const std::string text = summary.text(405, 143);
    EXPECT_THAT(text, HasSubstr("\n" + cut + "exit status: 143\n"));
    // Without the timings, only the frame count, the cut line and the status remain.
    EXPECT_EQ("frames: 405\n" + cut + "exit status: 143\n", RunSummary::withoutTimings(text));
}

class RunSummaryShellTest : public shelltest::ShellTest {};

// A signal before the end the run was given: the status is 128 plus its
// number, and the summary and the log say where the run was cut. A run that
// reached its end, or has none of its own, ends as it would have.
TEST_F(RunSummaryShellTest, ASignalBeforeTheRunsOwnEndCutsItShort) {
    // Touch events in frames 2 and 3 at 80, 200; the cases add an "end" line at 20, which the
    // expected end puts at frame 19.
    const std::string touch = "2 down 80 200\n3 up 80 200\n";
    // The text a Lua error would carry when a script is stopped by the termination request.
    const std::string stop =
        std::string("[string \"gamelogic.lua\"]:84: ") + lang::Termination::stopText();
    const struct {
        const char* name;
        long long frames;
        std::string replay;
        int signal;
        // Whether the signal stops a script in the frame, which is then not
        // played.
        bool stops;
        // Where it is cut and the end it is cut before; no end: not cut.
        long long cutAt, end;
    } cases[] = {
        {"--frames", 10, "", SIGTERM, false, 4, 10},
        {"--frames, a hang-up", 10, "", SIGHUP, false, 4, 10},
        {"--frames over a replay's end", 12, touch + "20 end\n", SIGINT, false, 4, 12},
        {"a replay's end line", -1, touch + "20 end\n", SIGINT, false, 4, 19},
        {"a replay without one", -1, touch, SIGTERM, false, 4,
         3 + framework::Replay::SETTLE_FRAMES},
        {"a script the signal stopped", 10, "", SIGTERM, true, 3, 10},
        {"in the last frame", 4, "", SIGTERM, false, 4, -1},
        {"no end of its own", -1, "", SIGTERM, false, 4, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture persists across cases, so the frame counter starts again for each one.
        updates = 0;
        // The signal is raised during frame 4. When it also stops the script, the throw keeps
        // frame 4 from being played, so the cut is at frame 3.
        onUpdate = [&] {
            if (updates != 4) return;
            raise(c.signal);
            if (!c.stops) return;
            lang::Termination::noteStopped();
            throw std::runtime_error(stop);
        };
        LinuxShell::Options options = headless();
        options.frames = c.frames;
        if (!c.replay.empty()) {
            options.replayFile = folder / "replay.txt";
            // The temporary stream is closed at the end of the statement, so the replay is
            // complete on disk before the run reads it.
            std::ofstream(options.replayFile) << c.replay;
        }
        options.summaryFile = folder / "summary.txt";
        shelltest::LogCapture captured;
        // A run with no end of its own, or one signalled in its last frame, exits 0. Otherwise the
        // status is 128 plus the signal, e.g. 143 for SIGTERM.
        const int status = c.end < 0 ? 0 : 128 + c.signal;
        EXPECT_EQ(status, run(options)) << captured.all();
        const std::string text = readFile(options.summaryFile);
        const std::string where = " at frame " + std::to_string(c.cutAt) +
                                  ", before the end at frame " + std::to_string(c.end);
        const std::string exit = "exit status: " + std::to_string(status) + "\n";
        if (c.end < 0) {
            EXPECT_THAT(text, HasSubstr("\n" + exit));
            EXPECT_THAT(text, Not(HasSubstr("cut short")));
            EXPECT_FALSE(captured.contains("cut short")) << captured.all();
            continue;
        }
        EXPECT_THAT(text, HasSubstr("\ncut short: ended by signal " + std::to_string(c.signal) +
                                    where + "\n" + exit));
        // The log names the signal both by number and by strsignal's description.
        const std::string signal =
            "signal " + std::to_string(c.signal) + " (" + strsignal(c.signal) + ")";
        EXPECT_TRUE(captured.contains("The run ends: " + signal +
                                      (c.stops ? ", which stopped the frame: " + stop : "") +
                                      "; cut short" + where))
            << captured.all();
    }
}

TEST_F(RunSummaryShellTest, TheRunWritesFramesTimingsAndReports) {
    LinuxShell::Options options = headless();
    options.frames = 4;
    options.summaryFile = folder / "summary.txt";
    // Frame 1 presents nothing, so only frames 2 to 4 count as drawn: "of 3 drawn frames". The
    // outcome report of frame 4 overwrites those of frames 2 and 3.
    onUpdate = [this] {
        // Drawn from the second frame on, as the game does.
        if (updates == 1) return;
        lang::log::log("test", __FILE__, __func__, __LINE__, lang::log::DEBUG,
                       "Summary outcome: frame %d", updates);
        shell->driver().context()->present();
    };
    ASSERT_EQ(0, run(options)) << messages.all();
    const std::string text = readFile(folder / "summary.txt");
    EXPECT_THAT(text, HasSubstr("frames: 4\n"));
    EXPECT_THAT(text, HasSubstr("start to first frame: "));
    EXPECT_THAT(text, HasSubstr("frame CPU median: "));
    EXPECT_THAT(text, HasSubstr("(of 3 drawn frames, main thread)"));
    EXPECT_THAT(text, HasSubstr("frame CPU p99: "));
    EXPECT_THAT(text, HasSubstr("outcome: frame 4\nexit status: 0\n"));
    EXPECT_TRUE(messages.contains("Run summary: outcome: frame 4")) << messages.all();
}

// Where in a run each report came: a debug line of the frame for each, every
// attempt's too, while the summary keeps the last attempt's.
TEST_F(RunSummaryShellTest, EachReportIsToldWithTheFrameItCameIn) {
    LinuxShell::Options options = headless();
    options.frames = 4;
    options.summaryFile = folder / "summary.txt";
    // Lines to log, keyed by the update in which they are said. Frame 3's "attempt: 2" drops the
    // "won" said just before it, leaving attempt 2 and frame 4's level.
    const std::map<int, std::vector<const char*>> said = {
        {1, {"Summary attempt: 1", "Summary level: one"}},
        {3, {"Summary outcome: won", "Summary attempt: 2"}},
        {4, {"Summary level: one"}}};
    onUpdate = [&] {
        const auto lines = said.find(updates);
        if (lines != said.end())
            for (const char* line : lines->second)
                lang::log::log("test", __FILE__, __func__, __LINE__, lang::log::DEBUG, "%s", line);
    };
    ASSERT_EQ(0, run(options)) << messages.all();
    std::vector<std::string> told;
    // Keeps only the per-report debug lines, in log order, so every attempt's reports are seen
    // even though the summary drops them.
    std::istringstream all(messages.all());
    for (std::string line; std::getline(all, line);)
        if (line.find(": the game reported ") != std::string::npos) told.push_back(line);
    EXPECT_THAT(told, ElementsAre("Frame 1: the game reported attempt: 1",
                                  "Frame 1: the game reported level: one",
                                  "Frame 3: the game reported outcome: won",
                                  "Frame 3: the game reported attempt: 2",
                                  "Frame 4: the game reported level: one"));
    EXPECT_THAT(readFile(folder / "summary.txt"),
                HasSubstr("\nattempt: 2\nlevel: one\nexit status: 0\n"));
}

TEST_F(RunSummaryShellTest, ASummaryThatCannotBeWrittenFailsTheRun) {
    LinuxShell::Options options = headless();
    // The folder "missing" is not created, so opening the file fails. The run exits 1 but still
    // logs its summary.
    options.summaryFile = folder / "missing/summary.txt";
    EXPECT_EQ(1, run(options));
    EXPECT_TRUE(messages.contains("The summary was not written to " +
                                  (folder / "missing/summary.txt") + ": Failed to open "))
        << messages.all();
    EXPECT_TRUE(messages.contains("Run summary: start to first frame: none was drawn"));
}

// After a start that failed there are no frames nor timings to speak of.
TEST_F(RunSummaryShellTest, AFailedStartIsAllItSays) {
    // One start fails before the application exists, by emptying the renderer setting; the other
    // fails while the application builds itself in frame 1.
    const struct {
        const char* name;
        std::function<void(framework::App::Configuration&)> configure;
        std::function<void()> onUpdate;
    } cases[] = {
        {"before the application", [](framework::App::Configuration& c) { c.renderer.clear(); },
         nullptr},
        // Applications build themselves in their first frame.
        {"in the first frame", nullptr,
         [] { throw std::runtime_error("the level does not load"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        configure = c.configure;
        onUpdate = c.onUpdate;
        LinuxShell::Options options = headless();
        // Each case writes its own file, so a file left by one case cannot pass the next.
        options.summaryFile = folder / (std::string(c.name) + ".txt");
        shelltest::LogCapture captured;
        EXPECT_EQ(1, run(options)) << captured.all();
        // The whole file is just the failed start: no frame count, timings or exit status.
        EXPECT_EQ("start: failed\n", readFile(options.summaryFile));
        EXPECT_TRUE(captured.contains("Run summary: start: failed")) << captured.all();
        EXPECT_FALSE(captured.contains("Run summary: frames")) << captured.all();
    }
}

}  // namespace
