#include "ShellSupport.h"

#include <framework/linux/RunSummary.h>
#include <lang/log.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

using framework::LinuxShell;
using framework::RunSummary;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(RunSummary, PercentilesAreNearestRank) {
    const std::vector<double> ten = {10, 1, 9, 2, 8, 3, 7, 4, 6, 5};
    EXPECT_EQ(5, RunSummary::percentile(ten, 50));
    EXPECT_EQ(10, RunSummary::percentile(ten, 99));
    EXPECT_EQ(1, RunSummary::percentile(ten, 1));
    EXPECT_EQ(3, RunSummary::percentile({3}, 99));
    EXPECT_EQ(0, RunSummary::percentile({}, 50));
    std::vector<double> hundred;
    for (int i = 100; i >= 1; --i) hundred.push_back(i);
    EXPECT_EQ(99, RunSummary::percentile(hundred, 99));
}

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

class RunSummaryShellTest : public shelltest::ShellTest {};

TEST_F(RunSummaryShellTest, TheRunWritesFramesTimingsAndReports) {
    LinuxShell::Options options = headless();
    options.frames = 4;
    options.summaryFile = folder / "summary.txt";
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

TEST_F(RunSummaryShellTest, ASummaryThatCannotBeWrittenFailsTheRun) {
    LinuxShell::Options options = headless();
    options.summaryFile = folder / "missing/summary.txt";
    EXPECT_EQ(1, run(options));
    EXPECT_TRUE(messages.contains("The summary was not written to " +
                                  (folder / "missing/summary.txt") + ": Failed to open "))
        << messages.all();
    EXPECT_TRUE(messages.contains("Run summary: start to first frame: none was drawn"));
}

// After a start that failed there are no frames nor timings to speak of.
TEST_F(RunSummaryShellTest, AFailedStartIsAllItSays) {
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
        options.summaryFile = folder / (std::string(c.name) + ".txt");
        shelltest::LogCapture captured;
        EXPECT_EQ(1, run(options)) << captured.all();
        EXPECT_EQ("start: failed\n", readFile(options.summaryFile));
        EXPECT_TRUE(captured.contains("Run summary: start: failed")) << captured.all();
        EXPECT_FALSE(captured.contains("Run summary: frames")) << captured.all();
    }
}

}  // namespace
