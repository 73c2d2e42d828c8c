// SIGTERM and SIGINT end the program even while a script of the game is stuck
// in a loop, with the final saves of the state the script left: the sample
// game's first table file, which it runs in the game's interpreter, is
// replaced by one that never ends.

#include "CipherKeys.h"
#include "encrypt.h"

#include <io/ByteArrayInputStream.h>
#include <lua/LuaDataReader.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

const std::string BUNDLE = KB_BUNDLE_DIR;
const std::string KEYS = BUNDLE + "/keys.txt";
// Only guards the test against a program that never ends.
const auto GUARD = std::chrono::seconds(120);

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

pid_t spawn(std::vector<std::string> arguments, int* output) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    int ends[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output) {
        if (pipe(ends) != 0) return -1;
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, ends[0]);
        posix_spawn_file_actions_addclose(&actions, ends[1]);
    }
    // No sound card is assumed: OpenAL's null back end plays silently.
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable) variables.push_back(*variable);
    if (!std::getenv("ALSOFT_DRIVERS")) variables.push_back("ALSOFT_DRIVERS=null");
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(&variable[0]);
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (output) {
        close(ends[1]);
        *output = ends[0];
    }
    return pid;
}

// Reads the program's output until it holds `text` or ends (text empty:
// until it ends); false when the guard ran out first.
bool readUntil(int output, std::string& log, const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + GUARD;
    while (text.empty() || log.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd ready = {output, POLLIN, 0};
        if (poll(&ready, 1, int(left.count())) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(output, buffer, sizeof buffer);
        if (n <= 0) return text.empty();
        log.append(buffer, size_t(n));
    }
    return true;
}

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
    const std::string scratch = ::testing::TempDir() + "kbstuck-" + std::to_string(getpid());
    for (const Stuck& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = scratch + "/" + std::to_string(c.signal);
        const std::string data = folder + "/data_iphone";
        const std::string saves = folder + "/saves";
        fs::create_directories(saves);
        fs::copy(BUNDLE + "/data_iphone", data, fs::copy_options::recursive);
        // The game checks its tables at start, materials first.
        std::ofstream(folder + "/materials.lua")
            << "_G.io.stderr:write('the table file loops\\n') " << c.loop << "\n";
        int status = -1;
        const pid_t packer = spawn({KB_PACKER, "pack", "--key-file", KEYS,
                                    data + "/scripts/materials.lua", folder + "/materials.lua"},
                                   nullptr);
        ASSERT_GT(packer, 0);
        ASSERT_EQ(waitpid(packer, &status, 0), packer);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // A save of an earlier run, as plain text (its length deciphers with no key).
        std::ofstream(saves + "/settings.lua") << "plays = 6\n";

        int output = -1;
        const pid_t pid =
            spawn({KB_PROGRAM, "--headless", "--data", data, "--key-file", KEYS, "--save", saves},
                  &output);
        ASSERT_GT(pid, 0);
        std::string log;
        const bool looping = readUntil(output, log, "the table file loops\n");
        if (looping) kill(pid, c.signal);
        const bool ended = looping && readUntil(output, log, "");
        if (!ended) kill(pid, SIGKILL);
        close(output);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(looping) << log;
        ASSERT_TRUE(ended) << "the program did not end\n" << log;
        ASSERT_TRUE(WIFEXITED(status)) << log;
        EXPECT_EQ(WEXITSTATUS(status), 0) << log;
        EXPECT_NE(log.find("Signal " + std::to_string(c.signal)), std::string::npos) << log;
        EXPECT_NE(log.find("the script was stopped: the program is ending"), std::string::npos)
            << log;

        // The settings as the script left them: the start counted one more play.
        const CipherKeys keys = CipherKeys::readFile(KEYS);
        for (const char* name : {"settings.lua", "bi_data.lua"}) {
            SCOPED_TRACE(name);
            const std::string sealed = readText(saves + "/" + name);
            std::vector<unsigned char> plain;
            ASSERT_TRUE(decrypt(keys.save, std::vector<unsigned char>(sealed.begin(), sealed.end()),
                                plain));
            if (std::string(name) != "settings.lua") continue;
            lua::LuaState state;
            lua::LuaTable settings(&state);
            io::ByteArrayInputStream in(plain.data(), int(plain.size()));
            lua::LuaDataReader::read(in, name, settings);
            EXPECT_EQ(settings.getNumber("plays"), 7.f);
        }
    }
    fs::remove_all(scratch);
}

}  // namespace
