// SIGTERM and SIGINT end the program even while a script of the game is stuck
// in a loop, with the final saves of the state the script left: the sample
// game's first table file, which it runs in the game's interpreter, is
// replaced by one that never ends. A script stuck inside one C function
// cannot be stopped: a second signal, a second or more after the first (not
// a copy of it), ends the program at once, saying that the game did not save.

#include "GameRuns.h"
#include "SecondRequest.h"

#include <lua/LuaState.h>
#include <lua/LuaTable.h>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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
        ASSERT_TRUE(packText(
            data, "scripts/materials.lua",
            std::string("_G.io.stderr:write('the table file loops\\n') ") + c.loop + "\n"));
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
        EXPECT_TRUE(run.logs("The run ends: signal " + std::to_string(c.signal) + " (")) << run.log;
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

// Whether a signal sent to the process still waits to be delivered.
bool pending(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("ShdPnd:", 0) == 0 || line.rfind("SigPnd:", 0) == 0)
            if (std::strtoull(line.c_str() + 7, nullptr, 16) & (1ull << (signal - 1))) return true;
    return false;
}

TEST(StuckScript, ASecondSignalEndsTheProgramAtOnceWithoutSaving) {
    const struct {
        const char* what;
        // Each once the one before has come: two alike would be one.
        std::vector<int> signals;
    } cases[] = {
        {"SIGTERM twice", {SIGTERM, SIGTERM}},
        {"SIGHUP, then SIGINT", {SIGHUP, SIGINT}},
        // A closed terminal hangs up twice (the shell, then the system):
        // that is not a person insisting.
        {"SIGHUP twice, then SIGTERM", {SIGHUP, SIGHUP, SIGTERM}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = newFolder("stuck-in-c-" + std::to_string(&c - cases));
        // Backtracking over 40,000 characters: years, inside one call.
        const std::string data =
            dataWithMaterials(folder,
                              "_G.io.stderr:write('the table file searches\\n') "
                              "_G.string.rep('a', 40000):find('.-.-.-b')\n");
        ASSERT_FALSE(data.empty());
        const std::string saves = folder + "/saves";
        fs::create_directories(saves);
        std::ofstream(saves + "/settings.lua") << "plays = 6\n";

        Started started =
            start({"--headless", "--data", data, "--key-file", KEYS, "--save", saves});
        ASSERT_GT(started.pid, 0);
        const bool searching = waitForLog(started, "the table file searches\n");
        if (searching) kill(started.pid, c.signals[0]);
        // Those after the first are a person's, not copies of it.
        const bool insisted = searching && sendSecondRequest(started, c.signals[0], c.signals[1]);
        for (size_t i = 2; insisted && i < c.signals.size(); ++i) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (pending(started.pid, c.signals[i - 1]) &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            kill(started.pid, c.signals[i]);
        }
        const GameRun run = finish(started, 60);
        ASSERT_TRUE(searching) << run.log;
        ASSERT_TRUE(insisted) << run.log;
        const int last = c.signals.back();
        EXPECT_EQ(run.status, 128 + last) << run.log;
        EXPECT_TRUE(run.logs("[ERROR] (Shell): Signal " + std::to_string(last) + " (" +
                             strsignal(last) +
                             ") again before the run could end: the program ends at once, and "
                             "the game did not save\n"))
            << run.log;
        EXPECT_EQ(readText(saves + "/settings.lua"), "plays = 6\n");
    }
}

}  // namespace
}  // namespace e2e
