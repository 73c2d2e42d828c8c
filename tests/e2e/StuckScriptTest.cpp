// SIGTERM and SIGINT end the program even while a script of the game is stuck
// in a loop, with the final saves of the state the script left: the sample
// game's first table file, which it runs in the game's interpreter, is
// replaced by one that never ends.

#include "GameRuns.h"

#include <lua/LuaState.h>
#include <lua/LuaTable.h>

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace e2e {
namespace {

struct Stuck {
    const char* what;
    int signal;
    const char* loop;
};

TEST(StuckScript, ASignalEndsTheProgramWithTheFinalSaves) {
    const Stuck cases[] = {
        {"SIGTERM in a loop", SIGTERM, "while true do end"},
        {"SIGINT in a loop that grows a table", SIGINT,
         "local t, i = {}, 0 while true do i = i + 1 t[i] = {i} end"},
    };
    for (const Stuck& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = newFolder("stuck-" + std::to_string(c.signal));
        const std::string data = folder + "/data_iphone";
        const std::string saves = folder + "/saves";
        fs::create_directories(saves);
        fs::copy(DATA, data, fs::copy_options::recursive);
        // The game checks its tables at start, materials first.
        std::ofstream(folder + "/materials.lua")
            << "_G.io.stderr:write('the table file loops\\n') " << c.loop << "\n";
        ASSERT_EQ(runTool({KB_PACKER, "pack", "--key-file", KEYS, data + "/scripts/materials.lua",
                           folder + "/materials.lua"}),
                  0);
        // A save of an earlier run, as plain text (its length deciphers with no key).
        std::ofstream(saves + "/settings.lua") << "plays = 6\n";

        Started started =
            start({"--headless", "--data", data, "--key-file", KEYS, "--save", saves});
        ASSERT_GT(started.pid, 0);
        const bool looping = waitForLog(started, "the table file loops\n");
        if (looping) kill(started.pid, c.signal);
        // The guard only keeps a program that never ends from holding the test.
        const GameRun run = finish(started);
        ASSERT_TRUE(looping) << run.log;
        EXPECT_EQ(run.status, 0) << run.log;
        EXPECT_TRUE(run.logs("Signal " + std::to_string(c.signal))) << run.log;
        EXPECT_TRUE(run.logs("the script was stopped: the program is ending")) << run.log;

        // The settings as the script left them: the start counted one more play.
        for (const char* name : {"settings.lua", "bi_data.lua"}) {
            SCOPED_TRACE(name);
            lua::LuaState state;
            lua::LuaTable table(&state);
            std::string why;
            ASSERT_TRUE(readSave(saves + "/" + name, table, &why)) << why;
            if (std::string(name) == "settings.lua") {
                EXPECT_EQ(table.getNumber("plays"), 7.f);
            }
        }
    }
}

}  // namespace
}  // namespace e2e
