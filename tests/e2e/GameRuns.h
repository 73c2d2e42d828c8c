#pragma once

// Runs of the program on the sample game, and what they leave: logs, files
// and saves.

#include <lua/LuaTable.h>

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace e2e {

// What the sample's checks play: the data folder and key file that the data
// build put beside the program, the level's winning shot and the references of
// its run, unless the environment names others (KILNBROOK_TEST_DATA, a folder
// named data_iphone, KILNBROOK_TEST_KEY_FILE, KILNBROOK_TEST_REPLAYS and
// KILNBROOK_TEST_REFERENCES), as the test of the shot workflow does for a copy.
extern const std::string DATA;
// The folder that holds DATA.
extern const std::string BUNDLE;
extern const std::string KEYS;
// The shots that belong to the level: win.txt, the one the tests play.
extern const std::string REPLAYS;
extern const std::string SHOT;
// What scripts/keep-shot.sh wrote from the shot's run.
extern const std::string REFERENCES;

std::string readText(const std::string& path);
std::vector<unsigned char> readBytes(const std::string& path);
// Every file of a folder and those below it, and its bytes (folders as "").
std::map<std::string, std::string> contents(const std::string& folder);

// A new folder of that name in the tests' scratch folder, which is removed at
// the end unless a test failed, so that its frames and logs can be looked at.
std::string newFolder(const std::string& name);

struct GameRun {
    int status = -1;
    std::string log;

    bool logs(const std::string& text) const { return log.find(text) != std::string::npos; }
};

// The program started with the options and the environment with the given
// variables (NAME=VALUE) added or replaced, or (NAME alone) removed; its
// standard output and error go together to output. Sound goes to OpenAL's
// null back end unless ALSOFT_DRIVERS is given or set, and the user's
// configuration folder ($XDG_CONFIG_HOME) is one in the scratch folder unless
// the variables name another: no run reaches the real user's.
struct Started {
    pid_t pid = 0;
    int output = -1;
    std::string log;  // read so far
};
Started start(const std::vector<std::string>& options,
              const std::vector<std::string>& variables = {});
// Another program (the first of argv), started as start does, in the folder
// given (else the tests' own).
Started startProgram(const std::vector<std::string>& argv,
                     const std::vector<std::string>& variables = {},
                     const std::string& folder = "");
// Reads the started program's output until it holds text; false when the
// output ends or the guard's seconds pass first.
bool waitForLog(Started& started, const std::string& text, int guardSeconds = 60);
// Reads the started program's output to its end and waits for it; a program
// still running after the guard's seconds is killed, and its status is -1.
GameRun finish(Started started, int guardSeconds = 120);
// A headless run to its end.
GameRun play(std::vector<std::string> options);

// A tool with its arguments (the first is the program), to its end: its
// exit status, -1 when it did not run or end normally.
int runTool(const std::vector<std::string>& argv);

// The text packed with the key file's key as the file name (such as
// "levels/level1.lua") of the data folder data; false when the packer fails.
// Packed as it is, uncompiled, so that a test can hand the game a broken one.
bool packText(const std::string& data, const std::string& name, const std::string& text,
              const std::string& keyFile = KEYS);

// A copy of the data folder as folder/data_iphone, whose first table file
// (scripts/materials.lua, which the game runs in its own interpreter as it
// checks its tables at start, and later without its globals) is the text
// given, packed with the data's key; empty when it cannot be made.
std::string dataWithMaterials(const std::string& folder, const std::string& materials);

// Deciphered with the save key (of KEYS unless given) and read as table
// text: the first attempt of the game's fall-back order, which must be the
// one that succeeds. Else false, with why: no such save, an empty one, or
// what failed.
bool readSave(const std::string& path, lua::LuaTable& table, std::string* why,
              const std::vector<unsigned char>* saveKey = nullptr);

}  // namespace e2e
