/*
 * Reads the sample level and builds levels of a test's own. readSampleLevel runs the packer to
 * unpack the packed level into a fresh folder, parses the Lua text and turns the sling's position
 * into view pixels; any failure goes into problem instead of being thrown. levelWith puts the
 * given world entries into a fixed level text, and towerBlocks and woodBlocks supply such entries
 * and definitions, writing their numbers through number.
 */
#include "SampleLevel.h"

#include "GameRuns.h"

#include <io/FileInputStream.h>
#include <lua/LuaDataReader.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>

#include <cmath>
#include <sstream>

namespace e2e {

SampleLevel readSampleLevel() {
    SampleLevel level;
    const std::string packed = DATA + "/levels/level1.lua";
    const std::string text = newFolder("sample-level") + "/level1.lua";
    // A nonzero exit returns at once, leaving the position and shots at zero.
    if (runTool({KB_PACKER, "unpack", "--key-file", KEYS, packed, text}) != 0) {
        level.problem = "the packer does not unpack " + packed;
        return level;
    }
    // Any std::exception from reading or looking up a key becomes problem; fields set before the
    // throw keep their values.
    try {
        lua::LuaState state;
        lua::LuaTable table(&state);
        io::FileInputStream in(text);
        lua::LuaDataReader::read(in, text, table);
        // Physics units of 20 pixels; the view's corner in pixels.
        const lua::LuaTable sling = table.getTable("sling");
        const lua::LuaTable view = table.getTable("view");
        // With sling x = 4.0 and view x = 0 this gives 80, and with sling y = -3.0 and view y =
        // -260 it gives -60 + 260 = 200, the same as OWN_SLING_X and OWN_SLING_Y.
        level.slingX = int(std::lround(20 * sling.getNumber("x") - view.getNumber("x")));
        level.slingY = int(std::lround(20 * sling.getNumber("y") - view.getNumber("y")));
        // The int conversion truncates a fractional count toward zero.
        level.shots = int(table.getNumber("shots"));
    } catch (const std::exception& e) {
        level.problem = packed + " does not read as a level: " + e.what();
    }
    return level;
}

std::string levelWith(const std::string& blocks) {
    // The blocks go in before the world table's closing brace, so each entry must end with a comma
    // and a newline, as towerBlocks' entries do.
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

namespace {

// A number as a level's text holds it: 16.5, 16.
std::string number(double value) {
    // The stream's default six significant digits write 16.5 as "16.5" and 16 as "16".
    std::ostringstream text;
    text << value;
    return text.str();
}

}  // namespace

std::string towerBlocks(double crateX, double barrelX) {
    return R"(    { name = "postLeft", definition = "WOOD_POST", x = 15.2, y = -1.5 },
    { name = "postRight", definition = "WOOD_POST", x = 17.8, y = -1.5 },
    { name = "crate", definition = "WOOD_BOX", x = )" +
           number(crateX) + R"(, y = -0.7 },
    { name = "floor", definition = "WOOD_BEAM", x = 16.5, y = -3.3 },
    { name = "postLeftTop", definition = "WOOD_POST", x = 15.2, y = -5.1 },
    { name = "postRightTop", definition = "WOOD_POST", x = 17.8, y = -5.1 },
    { name = "roof", definition = "WOOD_BEAM", x = 16.5, y = -6.9 },
    { name = "barrel", definition = "BARREL", x = )" +
           number(barrelX) + ", y = -7.9 },\n";
}

// This text is a separate wood table, not entries for levelWith's world, and only the posts'
// strength varies.
std::string woodBlocks(double postStrength) {
    return R"(wood = {
    { definition = "WOOD_POST", type = "box", sprite = "WOOD_POST",
      damagedSprite = "WOOD_POST_CRACKED", width = 0.6, height = 3.0, material = "wood",
      damageFactors = "wood", strength = )" +
           number(postStrength) + R"(, defence = 0.3, z = 1 },
    { definition = "WOOD_BEAM", type = "box", sprite = "WOOD_BEAM",
      damagedSprite = "WOOD_BEAM_CRACKED", width = 4.0, height = 0.6, material = "wood",
      damageFactors = "wood", strength = 4.5, defence = 0.3, z = 1 },
    { definition = "WOOD_BOX", type = "box", sprite = "WOOD_BOX",
      damagedSprite = "WOOD_BOX_CRACKED", width = 1.4, height = 1.4, material = "wood",
      damageFactors = "wood", strength = 3.5, defence = 0.3, z = 1 },
    { definition = "BARREL", type = "circle", sprite = "BARREL",
      damagedSprite = "BARREL_CRACKED", radius = 0.7, material = "wood",
      damageFactors = "wood", strength = 2, defence = 0.3, z = 2 },
}
)";
}

}  // namespace e2e
