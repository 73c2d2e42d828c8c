// What a run reads it never writes over, and a start that fails writes no
// output: the recording, screenshot and sound file there stay as they were.

#include "GameRuns.h"
#include "SampleLevel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace e2e {
namespace {

// An output on the run's replay, its key file or one of its saves is refused
// before the run, which changes nothing.
TEST(RunFiles, AnOutputOnWhatTheRunReadsIsRefusedAndChangesNothing) {
    const struct {
        const char* what;
        std::vector<std::string> options;
        std::string refusal;
    } cases[] = {
        {"a recording over the replay played",
         {"--replay", "mine.txt", "--record-replay", "mine.txt", "--frames", "40"},
         "--record-replay \"mine.txt\" and --replay \"mine.txt\" lead to the same file"},
        {"the summary over the replay played",
         {"--replay", "mine.txt", "--summary", "mine.txt"},
         "--summary \"mine.txt\" and --replay \"mine.txt\" lead to the same file"},
        {"a screenshot over the key file",
         {"--screenshot", "keys.txt", "--key-file", "keys.txt"},
         "--screenshot \"keys.txt\" and --key-file \"keys.txt\" lead to the same file"},
        {"the summary over the settings",
         {"--summary", "saves/settings.lua"},
         "--summary \"saves/settings.lua\" leads into the save folder of --save \"saves\""},
        {"the summary over the application's settings",
         {"--summary", "saves/appsettings.json"},
         "--summary \"saves/appsettings.json\" leads into the save folder of --save \"saves\""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = newFolder("onto-inputs-" + std::to_string(++n));
        fs::copy_file(SHOT, folder + "/mine.txt", fs::copy_options::overwrite_existing);
        fs::copy_file(KEYS, folder + "/keys.txt", fs::copy_options::overwrite_existing);
        fs::create_directories(folder + "/saves");
        std::ofstream(folder + "/saves/settings.lua") << "plays = 6\n";
        std::ofstream(folder + "/saves/appsettings.json") << "{\"sound\": false}\n";
        const auto before = contents(folder);
        // Frames enough to end a run that would begin.
        std::vector<std::string> argv = {KB_PROGRAM,   "--headless", "--frames", "3",
                                         "--data",     DATA,         "--save",   "saves",
                                         "--key-file", KEYS};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        const GameRun run = finish(startProgram(argv, {}, folder));
        EXPECT_EQ(run.status, 2) << run.log;
        EXPECT_TRUE(
            run.logs(c.refusal + ", which the run reads: give the output a file of its own"))
            << run.log;
        EXPECT_FALSE(run.logs("[INFO]")) << run.log;
        EXPECT_EQ(contents(folder), before);
    }
}

// The sample level with a block of a definition that the game does not have.
const char* const MISSPELT_BLOCKS =
    "    { name = \"crate\", definition = \"WOOD_BXO\", x = 22.9, y = -0.7 },\n";

// A run that fails before its first drawn frame has nothing to record: the
// files of its outputs stay as they were, and it says so. The summary still
// tells of the failed start.
TEST(RunFiles, AStartThatFailsLeavesTheRecordingsAsTheyWere) {
    const std::string misspelt = newFolder("misspelt-level") + "/data_iphone";
    fs::copy(DATA, misspelt, fs::copy_options::recursive);
    ASSERT_TRUE(packText(misspelt, "levels/level1.lua", levelWith(MISSPELT_BLOCKS)));
    const struct {
        const char* what;
        std::string data;
        std::string failure;
    } cases[] = {
        {"a folder that holds no game", newFolder("no-game"), "The data folder "},
        {"a level with a misspelt block definition", misspelt,
         "level1.lua: no block definition named WOOD_BXO"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = newFolder("failed-start-" + std::to_string(++n));
        const std::string replay = folder + "/precious.txt", shot = folder + "/shot.png",
                          sound = folder + "/sound.wav", summary = folder + "/summary.txt";
        fs::copy_file(SHOT, replay, fs::copy_options::overwrite_existing);
        std::ofstream(shot) << "a kept screenshot";
        std::ofstream(sound) << "a kept recording";
        const auto before = contents(folder);
        const GameRun run =
            play({"--data", c.data, "--key-file", KEYS, "--save", newFolder("failed-start-saves"),
                  "--record-replay", replay, "--screenshot", shot, "--record-audio", sound,
                  "--summary", summary});
        EXPECT_EQ(run.status, 1) << run.log;
        EXPECT_TRUE(run.logs("[ERROR] (Shell): Start-up failed: ")) << run.log;
        EXPECT_TRUE(run.logs(c.failure)) << run.log;
        for (const auto& output :
             {std::make_pair("replay", replay), std::make_pair("screenshot", shot),
              std::make_pair("sound recording", sound)})
            EXPECT_TRUE(run.logs(std::string("[INFO] (Shell): No ") + output.first +
                                 " was written to " + output.second + ": the run did not start\n"))
                << run.log;
        for (const char* written : {"Replay of ", "Sound of ", "Screenshot of "})
            EXPECT_FALSE(run.logs(written)) << run.log;
        EXPECT_EQ(readText(summary), "start: failed\n");
        auto after = contents(folder);
        after.erase(summary);
        EXPECT_EQ(after, before);
    }
}

}  // namespace
}  // namespace e2e
