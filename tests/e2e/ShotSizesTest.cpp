// The level's winning shot on screens other than the one it was recorded on:
// 2 and 4 times its size play it as recorded, and every other screen is
// warned of.

#include "GameRuns.h"
#include "Shots.h"

#include <framework/linux/RunSummary.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace e2e {
namespace {

std::string sizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

std::string screenText(int width, int height, int orientation) {
    return std::to_string(width) + " x " + std::to_string(height) + " (orientation " +
           std::to_string(orientation) + ")";
}

// The frame of each report of the game, and the report, as a verbose run says them.
std::vector<std::string> reports(const std::string& log) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find("Frame ");
        if (at != std::string::npos && line.find(": the game reported ", at) != std::string::npos)
            lines.push_back(line.substr(at));
    }
    return lines;
}

class ShotSizes : public ::testing::Test {
protected:
    void SetUp() override {
        const Shot shot;
        const std::vector<std::string> itsScreen = shot.onItsScreen({});
        ASSERT_EQ(itsScreen.size(), 4u) << SHOT << " names no screen: it is played on the run's";
        width = shot.width();
        height = shot.height();
        orientation = std::stoi(itsScreen[3]);
    }

    // A headless run of the shot to its end with the options, and its summary
    // without the timings.
    GameRun playShot(const std::string& name, std::vector<std::string> options,
                     std::string* summary) {
        const std::string folder = newFolder(name);
        options.insert(options.end(),
                       {"--data", DATA, "--key-file", KEYS, "--save", folder + "/saves", "--replay",
                        SHOT, "--summary", folder + "/summary.txt", "--verbose"});
        const GameRun run = play(options);
        *summary = framework::RunSummary::withoutTimings(readText(folder + "/summary.txt"));
        return run;
    }

    int width = 0, height = 0, orientation = 0;
};

// Every position times 2 or 4, and the game's view scaled so: the same
// frames, its reports in the same frames and the same summary.
TEST_F(ShotSizes, TwiceAndFourTimesItsSizePlayTheShotAsRecorded) {
    std::string ownSummary;
    const GameRun own = playShot("own-size", Shot().onItsScreen({}), &ownSummary);
    ASSERT_EQ(own.status, 0) << own.log;
    ASSERT_FALSE(reports(own.log).empty()) << own.log;
    for (int k : {2, 4}) {
        SCOPED_TRACE(std::to_string(k) + " times");
        std::string summary;
        const GameRun run = playShot("times-" + std::to_string(k),
                                     {"--size", sizeText(k * width, k * height), "--orientation",
                                      std::to_string(orientation)},
                                     &summary);
        ASSERT_EQ(run.status, 0) << run.log;
        EXPECT_TRUE(run.logs("[INFO] (Shell): " + SHOT + " was recorded on a screen of " +
                             screenText(width, height, orientation) +
                             ": its positions are mapped to this run's " +
                             screenText(k * width, k * height, orientation) + ", " +
                             std::to_string(k) + " times each, which is exact"))
            << run.log;
        EXPECT_FALSE(run.logs("WARNING] (Shell): " + SHOT)) << run.log;
        EXPECT_EQ(summary, ownSummary);
        EXPECT_EQ(reports(run.log), reports(own.log));
    }
}

// Other shapes, half the size, three times it, another orientation and one the
// game turns: each is named, with the screens that play it as recorded.
TEST_F(ShotSizes, EveryOtherScreenIsWarnedOfNamingBothAndWhereToPlayIt) {
    const std::string recorded = "[WARNING] (Shell): " + SHOT + " was recorded on a screen of " +
                                 screenText(width, height, orientation) + ": on this run's ";
    const std::string itsScreen =
        "--size " + sizeText(width, height) + " --orientation " + std::to_string(orientation);
    const std::string playItThere = ", so it may play otherwise; play it on its own screen (" +
                                    itsScreen + ") or one 2, 4, 8, ... times its size (--size " +
                                    sizeText(2 * width, 2 * height) + " --orientation " +
                                    std::to_string(orientation) + ")";
    const std::string rounded =
        " its positions reach the game otherwise (each axis scaled by the ratio of the sizes, "
        "rounded to whole pixels)";
    // The sample game is landscape: it turns portrait to the orientation of
    // its first, swapping the screen's width and height.
    const std::string other = std::to_string(orientation == 1 ? 3 : 1);
    const struct {
        std::vector<std::string> options;
        std::string says;
    } cases[] = {
        {{"--size", sizeText(width, width)},
         screenText(width, width, orientation) + rounded + playItThere},
        {{"--size", sizeText(2 * width + 40, height)},
         screenText(2 * width + 40, height, orientation) + rounded + playItThere},
        {{"--size", sizeText(width / 2, height / 2)},
         screenText(width / 2, height / 2, orientation) + rounded + playItThere},
        {{"--size", sizeText(3 * width, 3 * height)},
         screenText(3 * width, 3 * height, orientation) +
             " its positions are mapped exactly, 3 times each, but a game's arithmetic at 3 "
             "times its scale can round them otherwise" +
             playItThere},
        {{"--orientation", other},
         screenText(width, height, std::stoi(other)) +
             " the game is told another orientation (its positions stay as they are)" +
             playItThere},
        {{"--orientation", "0"},
         screenText(height, width, 1) + rounded + " and the game turned orientation 0 to 1" +
             playItThere},
    };
    int runs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.back());
        std::vector<std::string> options = c.options;
        options.insert(options.end(),
                       {"--data", DATA, "--key-file", KEYS, "--save",
                        newFolder("other-screen-" + std::to_string(++runs)) + "/saves", "--replay",
                        SHOT, "--frames", "2"});
        const GameRun run = play(options);
        ASSERT_EQ(run.status, 0) << run.log;
        EXPECT_TRUE(run.logs(recorded + c.says + "\n")) << run.log;
    }
}

}  // namespace
}  // namespace e2e
