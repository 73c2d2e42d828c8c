#include "SampleLevel.h"

#include "GameRuns.h"

#include <io/FileInputStream.h>
#include <lua/LuaDataReader.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>

#include <cmath>

namespace e2e {

SampleLevel readSampleLevel() {
    SampleLevel level;
    const std::string packed = DATA + "/levels/level1.lua";
    const std::string text = newFolder("sample-level") + "/level1.lua";
    if (runTool({KB_PACKER, "unpack", "--key-file", KEYS, packed, text}) != 0) {
        level.problem = "the packer does not unpack " + packed;
        return level;
    }
    try {
        lua::LuaState state;
        lua::LuaTable table(&state);
        io::FileInputStream in(text);
        lua::LuaDataReader::read(in, text, table);
        // Physics units of 20 pixels; the view's corner in pixels.
        const lua::LuaTable sling = table.getTable("sling");
        const lua::LuaTable view = table.getTable("view");
        level.slingX = int(std::lround(20 * sling.getNumber("x") - view.getNumber("x")));
        level.slingY = int(std::lround(20 * sling.getNumber("y") - view.getNumber("y")));
        level.shots = int(table.getNumber("shots"));
    } catch (const std::exception& e) {
        level.problem = packed + " does not read as a level: " + e.what();
    }
    return level;
}

std::string levelWith(const std::string& blocks) {
    return R"(filename = "level1.lua"
theme = "meadow"
shots = 3
sling = { x = 4.0, y = -3.0 }
character = "HERO"
view = { x = 0, y = -260 }
world = {
    { name = "ground", definition = "Ground", x = 12, y = 1, width = 80, height = 2 },
)" + blocks +
           "}\n";
}

}  // namespace e2e
