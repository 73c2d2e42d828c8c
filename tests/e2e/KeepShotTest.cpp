// scripts/keep-shot.sh: a shot that wins becomes the level's winning shot,
// with the references of its run; one that does not is refused, saying why,
// and nothing changes.

#include "Banner.h"
#include "GameRuns.h"
#include "Shots.h"

#include <framework/linux/RunSummary.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

using namespace e2e;

namespace {

// Run in the folder given, on the tests' game.
GameRun keepShot(const std::string& folder, const std::vector<std::string>& options) {
    std::vector<std::string> argv = {KB_KEEP_SHOT, "--program",  KB_PROGRAM, "--data",
                                     DATA,         "--key-file", KEYS};
    argv.insert(argv.end(), options.begin(), options.end());
    return finish(startProgram(argv, {}, folder));
}

TEST(KeepShot, AShotThatDoesNotWinIsRefusedSayingWhyAndNothingChanges) {
    const struct {
        const char* what;
        const char* replay;  // null: no file
        std::vector<std::string> told;
    } cases[] = {
        {"a tap on the sky",
         "30 down 240 60\n30 up 240 60\n60 end\n",
         {"shot.txt does not win the level: blocks destroyed 0 of ",
          ", no outcome: the level was still being played at its end; nothing was kept\n"}},
        {"a file that is no replay",
         "30 jump\n",
         {"shot.txt could not be played (exit status 1); nothing was kept:\n",
          "/shot.txt line 1: unknown event \"jump\""}},
        {"no file", nullptr, {"shot.txt is not a file: nothing was kept.\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = newFolder(std::string("refused-") + c.what);
        if (c.replay) std::ofstream(folder + "/shot.txt") << c.replay;
        fs::create_directories(folder + "/replays");
        fs::create_directories(folder + "/reference");
        std::ofstream(folder + "/replays/win.txt") << "20 down 80 200\n";
        std::ofstream(folder + "/reference/win-summary.txt") << "frames: 1\n";
        const GameRun run =
            keepShot(folder, {"--replays", "replays", "--references", "reference", "shot.txt"});
        EXPECT_EQ(run.status, 1) << run.log;
        for (const std::string& told : c.told) EXPECT_THAT(run.log, HasSubstr(told));
        EXPECT_THAT(run.log, Not(HasSubstr("Kept it as")));
        EXPECT_EQ(readText(folder + "/replays/win.txt"), "20 down 80 200\n");
        EXPECT_EQ(readText(folder + "/reference/win-summary.txt"), "frames: 1\n");
        EXPECT_FALSE(fs::exists(folder + "/reference/win-last-frame.png"));
    }
}

// Paths relative to the folder it was started in, as a user gives them.
TEST(KeepShot, AWinningShotIsKeptWithTheReferencesOfItsOwnRun) {
    const std::string folder = newFolder("kept");
    fs::copy_file(SHOT, folder + "/shot.txt");
    const GameRun run =
        keepShot(folder, {"--replays", "replays", "--references", "reference", "shot.txt"});
    ASSERT_EQ(run.status, 0) << run.log;
    const long long frames = Shot().lastFrame();
    EXPECT_THAT(run.log, HasSubstr("shot.txt wins the level in " + std::to_string(frames) +
                                   " frames: blocks destroyed "));
    EXPECT_THAT(run.log, HasSubstr(", outcome: won, score "));
    EXPECT_THAT(run.log, HasSubstr("Kept it as replays/win.txt, and wrote from the same run:\n"
                                   "  reference/win-last-frame.png: its last frame\n"
                                   "  reference/win-summary.txt: its summary without the timings\n"
                                   "Next, run the sample game's tests"));
    EXPECT_EQ(readText(folder + "/replays/win.txt"), readText(SHOT));
    const std::string summary = readText(folder + "/reference/win-summary.txt");
    EXPECT_EQ(summary, framework::RunSummary::withoutTimings(summary));
    EXPECT_THAT(summary, HasSubstr("frames: " + std::to_string(frames) + "\n"));
    EXPECT_THAT(summary, HasSubstr("outcome: won, score "));
    const Picture last = readPNG(folder + "/reference/win-last-frame.png");
    EXPECT_EQ(last.width, 480);
    EXPECT_EQ(last.height, 320);
}

}  // namespace
