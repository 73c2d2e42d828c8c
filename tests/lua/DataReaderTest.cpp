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
    // The memory cap alone: a slow machine (a sanitizer build) may take more
    // than the second of processor time the limits give.
    lua::LuaDataReader::Limits slow = limits;
    slow.milliseconds = 60000;
    EXPECT_EQ(readFailure(table, text, "level.lua", slow), "");
    EXPECT_TRUE(table.getTable("t").isTable(1));
}

TEST(DataReader, WhatTheTextMadeReachesTheGame) {
    lua::LuaState state;
    lua::LuaTable table(&state);
    table.setNumber("kept", 7);
    EXPECT_EQ(readFailure(table,
                          "n = 1.5 s = 'a\\0b' yes = true list = {10, 20, x = {y = 'z'}}\n"
                          "shared = {} pair = {shared, shared}\n"
                          "keys = {[true] = 1, [2.5] = 2, [-3] = 3}\n"
                          "function f() end skipped = {f, [{}] = 1, g = f, kept = 1}\n"
                          "deep = {} local c = deep for i = 1, 98 do c.x = {} c = c.x end",
                          "data.lua"),
              "");
    state.globals().setTable("t", table);
    run(state,
        "ok = t.kept == 7 and t.n == 1.5 and t.s == 'a\\0b' and t.yes == true\n"
        "ok = ok and t.list[2] == 20 and t.list.x.y == 'z'\n"
        "ok = ok and t.pair[1] == t.shared and t.pair[2] == t.shared\n"
        "ok = ok and t.keys[true] == 1 and t.keys[2.5] == 2 and t.keys[-3] == 3\n"
        "ok = ok and t.f == nil and t.skipped.g == nil and t.skipped[1] == nil\n"
        "ok = ok and t.skipped.kept == 1\n"
        "local depth, c = 0, t.deep while c.x do depth = depth + 1 c = c.x end\n"
        "ok = ok and depth == 98");
    EXPECT_TRUE(state.globals().getBoolean("ok"));
    EXPECT_EQ(state.top(), 0);
}

// What the writer cannot write back would make every later save of it fail.
TEST(DataReader, DataThatCannotBeWrittenBackIsRefused) {
    lua::LuaState state;
    const struct {
        const char* what;
        const char* text;
        const char* reason;
    } cases[] = {
        {"nesting past the writer's depth",
         "a = 1 deep = {} local c = deep for i = 1, 99 do c.x = {} c = c.x end",
         "Lua table is nested deeper than 100 levels"},
        {"nesting of 190 levels", "t = {} local c = t for i = 1, 189 do c[1] = {} c = c[1] end",
         "Lua table is nested deeper than 100 levels"},
        {"a cycle", "a = {} a.b = {} a.b.back = a", "Lua table contains itself under the key back"},
        // Each level holds the one below twice: its text doubles at each.
        {"shared tables of a text too long",
         "t = {1, 2, 3, 4, 5, 6, 7, 8} for i = 1, 40 do t = {t, t} end",
         "Lua table text is longer than 16777216 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        lua::LuaTable table(&state);
        table.setNumber("kept", 1);
        EXPECT_EQ(readFailure(table, c.text, "settings.lua"),
                  std::string("settings.lua: the data cannot be written back (") + c.reason +
                      ") and was refused");
        EXPECT_EQ(table.size(), 1);
        EXPECT_EQ(state.top(), 0);
    }
    // The deepest data the writer writes reads, and writes back.
    lua::LuaTable table(&state);
    ASSERT_EQ(readFailure(table, "deep = {} local c = deep for i = 1, 98 do c.x = {} c = c.x end",
                          "settings.lua"),
              "");
    EXPECT_NO_THROW(luatest::written(table));
}

// The text runs with the table as its environment, which it sees as data.
TEST(DataReader, TheTextSeesTheTablesOwnFields) {
    lua::LuaState state;
    run(state,
        "t = {x = 41, gone = true, sub = {n = 1, drop = 2}, list = {1, 2}, f = print,\n"
        "     [{}] = 'a table key'}\n"
        "t.this = t t._G = _G t.sub.f = print sub = t.sub");
    lua::LuaTable table = state.globals().getTable("t");
    EXPECT_EQ(readFailure(table,
                          "y = x + 1 gone = nil sub.n = sub.n + 1 sub.drop = nil\n"
                          "list[3] = #list + 1 moved = sub\n"
                          "hidden = (f == nil and this == nil and _G == nil and print == nil)",
                          "data.lua"),
              "");
    run(state,
        "ok = t.y == 42 and t.x == 41 and t.gone == nil and t.hidden == true\n"
        // The table's own tables are the same tables, brought up to date.
        "ok = ok and t.sub == sub and sub.n == 2 and sub.drop == nil and t.moved == sub\n"
        "ok = ok and t.list[3] == 3\n"
        // What is not data stays as it was.
        "ok = ok and t.f == print and sub.f == print and t.this == t and t._G == _G\n"
        "for k, v in pairs(t) do if type(k) == 'table' then ok = ok and v == 'a table key' end "
        "end");
    EXPECT_TRUE(state.globals().getBoolean("ok"));
    EXPECT_EQ(state.top(), 0);

    // The copy counts against the memory cap of the text.
    lua::LuaDataReader::Limits small = lua::LuaDataReader::DEFAULT_LIMITS;
    small.memoryFloor = 1 << 20;
    run(state, "big = {} for i = 1, 100000 do big[i] = 'entry ' .. i end");
    lua::LuaTable big = state.globals().getTable("big");
    EXPECT_EQ(readFailure(big, "y = 1", "big.lua", small),
              "big.lua: the data needs more than 1048576 bytes of memory and was refused");
    EXPECT_TRUE(big.isNil("y"));
    EXPECT_EQ(big.size(), 100000);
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
