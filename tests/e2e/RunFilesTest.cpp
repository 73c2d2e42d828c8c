// What a run reads it never writes over.

#include "GameRuns.h"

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

}  // namespace
}  // namespace e2e
