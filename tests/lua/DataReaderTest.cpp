// Lua text read as data: no library reachable, a memory cap, limits on
// instructions and time, and what it made copied into the game's interpreter.

#include "LuaTestSupport.h"

#include <lua/LuaDataReader.h>
#include <lua/LuaException.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

using luatest::NamedInput;
using luatest::run;

// The text of the LuaException of reading, "" when the text was read.
std::string readFailure(
    lua::LuaTable& table, const std::string& text, const std::string& name,
    const lua::LuaDataReader::Limits& limits = lua::LuaDataReader::DEFAULT_LIMITS) {
    NamedInput in(text, name);
    try {
        lua::LuaDataReader::read(in, name, table, limits);
    } catch (const lua::LuaException& e) {
        return e.what();
    }
    return std::string();
}

int memoryKb(lua::LuaState& state) {
    return lua_gc(state.luaState(), LUA_GCCOUNT, 0);
}

TEST(DataReader, HostileDataIsRefusedNamingTheFile) {
    lua::LuaState state;
    // Each limit alone: a slow machine must not turn one refusal into another.
    lua::LuaDataReader::Limits limits = lua::LuaDataReader::DEFAULT_LIMITS;
    limits.milliseconds = 60000;
    lua::LuaDataReader::Limits timeOnly = lua::LuaDataReader::DEFAULT_LIMITS;
    timeOnly.instructions = INT_MAX;
    timeOnly.milliseconds = 200;
    lua::LuaDataReader::Limits shortText = limits;
    shortText.maxTextSize = 64;
    const struct {
        const char* what;
        std::string text;
        const lua::LuaDataReader::Limits& limits;
        const char* message;
    } cases[] = {
        // Strings have no methods: the pattern matcher and rep are out of reach.
        {"a pattern that never ends", "r = (('a'):rep(40)):find(('a*'):rep(40)..'b')", limits,
         "[string \"settings.lua\"]:1: attempt to index a string value"},
        {"a gigabyte string", "r = ('x'):rep(2^30)", limits,
         "[string \"settings.lua\"]:1: attempt to index a string value"},
        {"a library", "setmetatable({}, {})", limits,
         "[string \"settings.lua\"]:1: attempt to call global 'setmetatable' (a nil value)"},
        {"an endless loop", "x = 1\nwhile true do end", limits,
         "settings.lua: the data did not end within 10000000 instructions (at line 2) and was "
         "refused"},
        {"endless recursion", "function f() return f() end f()", limits,
         "settings.lua: the data did not end within 10000000 instructions (at line 1) and was "
         "refused"},
        {"a doubling string", "s = 'x' while true do s = s .. s end", limits,
         "settings.lua: the data needs more than 16777216 bytes of memory and was refused"},
        {"endless tables", "t = {} local i = 0 while true do i = i + 1 t[i] = {i} end", limits,
         "settings.lua: the data needs more than 16777216 bytes of memory and was refused"},
        // Each compare of two long strings is one instruction.
        {"slow instructions",
         "s = 'x' for i = 1, 20 do s = s .. s end a = s .. 'a' b = s .. 'b'\n"
         "while true do local c = a < b end",
         timeOnly,
         "settings.lua: the data did not end within 200 ms of processor time (at line 2) and was "
         "refused"},
        {"a precompiled chunk", std::string("\x1bLua\x51\x00\x01\x04", 8), limits,
         "Error while compiling Lua: settings.lua: precompiled chunks are not accepted"},
        {"a long text", "x = 1 --" + std::string(100, '.'), shortText,
         "settings.lua: the data is longer than 64 bytes and was refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        lua::LuaTable table(&state);
        const int before = memoryKb(state);
        const std::string message = readFailure(table, c.text, "settings.lua", c.limits);
        EXPECT_EQ(message.substr(0, message.find("\nCall stack:")), c.message);
        // A refused text sets nothing, and its memory was never the game's.
        if (std::string(c.message).find("refused") != std::string::npos) {
            EXPECT_EQ(table.size(), 0);
        }
        EXPECT_LT(memoryKb(state) - before, 256);
        EXPECT_EQ(state.top(), 0);
    }
}

TEST(DataReader, TheMemoryCapFollowsTheFileSize) {
    const lua::LuaDataReader::Limits& limits = lua::LuaDataReader::DEFAULT_LIMITS;
    EXPECT_EQ(lua::LuaDataReader::memoryCap(-1, limits), 16u << 20);
    EXPECT_EQ(lua::LuaDataReader::memoryCap(52, limits), 16u << 20);
    EXPECT_EQ(lua::LuaDataReader::memoryCap(1 << 20, limits), 64u << 20);
    EXPECT_EQ(lua::LuaDataReader::memoryCap(1 << 30, limits), 1u << 30);
    // A dense text of empty tables, the costliest data per byte, fits.
    std::string text = "t = {";
    while (text.size() < (512u << 10)) text += "{{{{{{{{}}}}}}}},";
    text += "}";
    lua::LuaState state;
    lua::LuaTable table(&state);
    EXPECT_EQ(readFailure(table, text, "level.lua"), "");
    EXPECT_TRUE(table.getTable("t").isTable(1));
}

TEST(DataReader, WhatTheTextMadeReachesTheGame) {
    lua::LuaState state;
    lua::LuaTable table(&state);
    table.setNumber("kept", 7);
    EXPECT_EQ(readFailure(table,
                          "n = 1.5 s = 'a\\0b' yes = true list = {10, 20, x = {y = 'z'}}\n"
                          "shared = {} pair = {shared, shared} cycle = {} cycle.self = cycle\n"
                          "keys = {[true] = 1, [2.5] = 2, [-3] = 3}\n"
                          "function f() end skipped = {f, [{}] = 1, g = f, kept = 1}\n"
                          "deep = {} local c = deep for i = 1, 20000 do c.x = {} c = c.x end",
                          "data.lua"),
              "");
    state.globals().setTable("t", table);
    run(state,
        "ok = t.kept == 7 and t.n == 1.5 and t.s == 'a\\0b' and t.yes == true\n"
        "ok = ok and t.list[2] == 20 and t.list.x.y == 'z'\n"
        "ok = ok and t.pair[1] == t.shared and t.pair[2] == t.shared and t.cycle.self == t.cycle\n"
        "ok = ok and t.keys[true] == 1 and t.keys[2.5] == 2 and t.keys[-3] == 3\n"
        "ok = ok and t.f == nil and t.skipped.g == nil and t.skipped[1] == nil\n"
        "ok = ok and t.skipped.kept == 1\n"
        "local depth, c = 0, t.deep while c.x do depth = depth + 1 c = c.x end\n"
        "ok = ok and depth == 20000");
    EXPECT_TRUE(state.globals().getBoolean("ok"));
    EXPECT_EQ(state.top(), 0);
}

TEST(DataReader, ARuntimeErrorKeepsWhatRanBefore) {
    lua::LuaState state;
    lua::LuaTable table(&state);
    EXPECT_EQ(readFailure(table, "a = {1}\nb = nil .. 1\nc = 3", "bi_data.lua"),
              "[string \"bi_data.lua\"]:2: attempt to concatenate a nil value\n"
              "Call stack:\nbi_data.lua(2)\n(end)\n");
    EXPECT_EQ(table.getTable("a").getNumber(1), 1);
    EXPECT_TRUE(table.isNil("b"));
    EXPECT_TRUE(table.isNil("c"));
}

}  // namespace
