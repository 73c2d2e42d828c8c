/*
 * Tests the LuaTable handle and its visitor walk against a live Lua state. The tests cover lenient
 * getters that convert or fall back to a default, integer and string keys, nesting, raw access
 * past metatables, counting pairs, failures on an empty handle or a wrong type, and registry
 * reference bookkeeping. Recorder logs each LuaTableVisitor callback as one line of text. The walk
 * tests sort that log before comparing, because the interpreter's key order is not fixed. Most
 * tests end by checking that the Lua stack top is back at zero.
 */
#include "LuaTestSupport.h"

#include <lua/LuaObject.h>
#include <lua/LuaTableVisitor.h>

#include <gtest/gtest.h>

#include <lauxlib.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using luatest::run;

// Registry references in use (a released one holds a number, the link of
// the free list).
int liveReferences(lua::LuaState& state) {
    // Walks the registry with lua_next, starting from a nil key, and counts slots rather than
    // reading the handles themselves.
    lua_State* L = state.luaState();
    int count = 0;
    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX)) {
        // Only numeric keys from 1 up are counted, so string-keyed registry entries never enter
        // the total.
        if (lua_type(L, -2) == LUA_TNUMBER && lua_tonumber(L, -2) >= 1 && !lua_isnumber(L, -1))
            ++count;
        // Pops only the value and keeps the key, which lua_next needs to find the following pair;
        // popping both would lose the walk's position.
        lua_pop(L, 1);
    }
    return count;
}

// The getters convert as Lua does: the number 3 reads as "3" and the string "12" reads as 12. A
// value that cannot convert gives "" or 0. getBoolean is true for any value that is neither nil
// nor false, so the number 3 counts as true.
TEST(LuaTable, LenientGetters) {
    lua::LuaState state;
    lua::LuaTable t(&state);
    t.setNumber("n", 3);
    t.setBoolean("b", true);
    t.setString("s", "12");
    t.setString("w", "abc");
    // Both key and value hold a zero byte, to show which parts of the API keep whole strings.
    t.setString(std::string("z\0z", 3), std::string("x\0y", 3));
    EXPECT_EQ(t.getString("n"), "3");
    EXPECT_EQ(t.getString("b"), "");
    EXPECT_EQ(t.getString("missing"), "");
    EXPECT_EQ(t.getNumber("s"), 12);
    EXPECT_EQ(t.getNumber("w"), 0);
    EXPECT_EQ(t.getNumber("b"), 0);
    EXPECT_TRUE(t.getBoolean("b"));
    EXPECT_TRUE(t.getBoolean("n"));
    EXPECT_FALSE(t.getBoolean("missing"));
    // The full three-byte key finds the entry, but the value read back is cut at its zero byte.
    EXPECT_EQ(t.getString(std::string("z\0z", 3)), "x");
    // The one-byte prefix "z" is unset, so the key was stored whole and not cut at its zero byte.
    EXPECT_TRUE(t.isNil("z"));
    // A number counts as a string and a numeric string counts as a number, as in Lua's own
    // conversions.
    EXPECT_TRUE(t.isString("n"));
    EXPECT_TRUE(t.isNumber("s"));
    EXPECT_FALSE(t.isNumber("w"));
    EXPECT_TRUE(t.isBoolean("b"));
    EXPECT_FALSE(t.isBoolean("n"));
    EXPECT_EQ(state.top(), 0);
}

TEST(LuaTable, IntegerKeysAndNesting) {
    lua::LuaState state;
    lua::LuaTable t(&state);
    lua::LuaTable inner(&state);
    inner.setString(1, std::string("one"));
    t.setTable(1, inner);
    t.setNumber(2, 2.5f);
    t.setBoolean(3, false);
    EXPECT_EQ(t.getTable(1).getString(1), "one");
    EXPECT_EQ(t.getNumber(2), 2.5f);
    EXPECT_TRUE(t.isBoolean(3));
    EXPECT_TRUE(t.isTable(1));
    t.remove(2);
    EXPECT_TRUE(t.isNil(2));
    t.setTable("inner", inner);
    // Setting an empty handle, or a null pointer, removes the key instead of storing anything.
    t.setTable("inner", lua::LuaTable());
    EXPECT_TRUE(t.isNil("inner"));
    t.setTable("again", &inner);
    t.setTable("again", static_cast<const lua::LuaTable*>(nullptr));
    EXPECT_TRUE(t.isNil("again"));
}

// getTable on a missing key or a non-table value throws, naming the key and both types.
TEST(LuaTable, GetTableOfAnotherValueFails) {
    lua::LuaState state;
    lua::LuaTable t(&state);
    t.setNumber(5, 1);
    struct Case {
        std::function<void()> get;
        const char* message;
    };
    const Case cases[] = {
        {[&] { t.getTable("nokey"); },
         "Tried to get value nokey from table, but type was NIL instead of TABLE"},
        {[&] { t.getTable(5); },
         "Tried to get value 5 from table, but type was NUMBER instead of TABLE"},
    };
    for (const Case& c : cases) {
        try {
            c.get();
            // Reached only if the call did not throw.
            ADD_FAILURE() << c.message;
        } catch (const lua::LuaException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // The stack stays balanced even after the throws.
    EXPECT_EQ(state.top(), 0);
}

// Copy construction, copy assignment and self-assignment must all share the one table, with each
// handle holding and releasing its own registry reference.
TEST(LuaTable, HandlesShareTheTableAndReleaseTheirOwnReference) {
    lua::LuaState state;
    const int before = liveReferences(state);
    {
        lua::LuaTable copy;
        {
            lua::LuaTable first(&state);
            first.setNumber("v", 9);
            copy = first;
            lua::LuaTable second(first);
            // Self-assignment must not drop the reference before taking it again.
            second = second;
            EXPECT_EQ(second.getNumber("v"), 9);
        }
        // first and second are gone and a full collection has run, yet copy still reads 9, so
        // copy's own reference keeps the table alive.
        run(state, "collectgarbage()");
        EXPECT_EQ(copy.getNumber("v"), 9);
        copy = lua::LuaTable();
        EXPECT_TRUE(copy.isEmpty());
    }
    // The count matching the earlier one shows each handle released exactly what it took.
    EXPECT_EQ(liveReferences(state), before);
}

// The metatable would return 99 on reads and raise an error on writes. Reading 0 and storing 1
// shows that both get and set bypass it.
TEST(LuaTable, AccessIsRaw) {
    lua::LuaState state;
    run(state,
        "t = setmetatable({}, {__index = function() return 99 end,\n"
        "                      __newindex = function() error('no') end})");
    lua::LuaTable t = state.globals().getTable("t");
    EXPECT_EQ(t.getNumber("x"), 0);
    t.setNumber("x", 1);
    EXPECT_EQ(t.getNumber("x"), 1);
}

TEST(LuaTable, SizeCountsEveryPair) {
    lua::LuaState state;
    run(state, "t = {1, 2, 3, a = 1, b = 2}");
    // size counts 3 array entries plus 2 keyed ones, giving 5, whereas Lua's length operator would
    // give 3.
    EXPECT_EQ(state.globals().getTable("t").size(), 5);
}

// A default handle has no state, and every access throws a LuaException.
TEST(LuaTable, EmptyHandleFailsClearly) {
    lua::LuaTable empty;
    EXPECT_THROW(empty.getNumber("x"), lua::LuaException);
    EXPECT_THROW(empty.setNumber("x", 1), lua::LuaException);
}

TEST(LuaTable, PushMemberLeavesOnlyTheValue) {
    lua::LuaState state;
    lua::LuaTable t(&state);
    t.setNumber("v", 4);
    t.pushMember("v");
    // Only the member is left on the stack, with no table beneath it.
    EXPECT_EQ(state.top(), 1);
    EXPECT_EQ(state.toNumber(-1), 4);
}

// Records the walk, one line per call.
class Recorder : public lua::LuaTableVisitor {
public:
    // One entry per callback, in the order the walk made them.
    std::vector<std::string> calls;

    // String values are quoted, so "1" and 1 stay distinguishable in the log.
    void visit(std::string_view name, std::string_view value) override {
        add(name, "'" + std::string(value) + "'");
    }
    void visit(std::string_view name, double value) override { add(name, number(value)); }
    void visit(std::string_view name, bool value) override { add(name, value ? "true" : "false"); }
    void visit(std::string_view name) override { add(name, "nil"); }
    void visit(int index, std::string_view value) override {
        add(index, "'" + std::string(value) + "'");
    }
    void visit(int index, double value) override { add(index, number(value)); }
    void visit(int index, bool value) override { add(index, value ? "true" : "false"); }
    void visit(int index) override { add(index, "nil"); }
    void openTable(std::string_view name) override { calls.push_back("open " + std::string(name)); }
    void openTable(int index) override { calls.push_back("open [" + std::to_string(index) + "]"); }
    void closeTable() override { calls.push_back("close"); }
    void start() override { calls.push_back("start"); }
    void end() override { calls.push_back("end"); }

private:
    // %g gives the shortest usual form, so 1 is logged as "1" and 2.5 as "2.5".
    static std::string number(double v) {
        char text[32];
        snprintf(text, sizeof(text), "%g", v);
        return text;
    }
    // Named entries are logged as "name=value", and indexed ones below as "[index]=value".
    void add(std::string_view name, const std::string& v) {
        calls.push_back(std::string(name) + "=" + v);
    }
    void add(int index, const std::string& v) {
        calls.push_back("[" + std::to_string(index) + "]=" + v);
    }
};

// Traced: 'a' gives [1]='a', and the bare {} gives open [2] then close. The key 2.7 is reported
// through the index overload as [2]. The key -3 comes through the name overload as "-3". f = print
// gives no call at all, and sub gives open sub, n=1, close.
TEST(LuaTable, TraverseReportsKeysByKind) {
    lua::LuaState state;
    run(state,
        "t = {'a', [2.7] = 'x', [-3] = true, f = print, sub = {n = 1}, {}, ['k\\0z'] = 'v\\0w',"
        " ['this\\0'] = 1}");
    Recorder r;
    state.globals().getTable("t").traverse(r);
    ASSERT_EQ(r.calls.front(), "start");
    ASSERT_EQ(r.calls.back(), "end");
    // The start and end markers are checked in place, and only the body between them is sorted.
    std::vector<std::string> body(r.calls.begin() + 1, r.calls.end() - 1);
    std::sort(body.begin(), body.end());
    // Keys and strings come whole; only the links themselves are passed over.
    std::vector<std::string> expected = {"-3=true",  "[1]='a'",
                                         "[2]='x'",  "close",
                                         "close",    std::string("k\0z='v\0w'", 9),
                                         "n=1",      "open [2]",
                                         "open sub", std::string("this\0=1", 7)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(body, expected);
}

// Only the field set through the API is reported for a bound object.
TEST(LuaTable, TraverseOfABoundObjectSkipsItsLinks) {
    lua::LuaState state;
    lua::LuaObject object(&state);
    object.setNumber("score", 5);
    Recorder r;
    object.traverse(r);
    // The light userdata under key 0 is passed over too.
    EXPECT_EQ(r.calls, (std::vector<std::string>{"start", "score=5", "end"}));
}

// A boolean key fails with the stack type error. A cycle names the key that closes it. 1100 nested
// levels exceed the 1000-level limit, while 900 pass.
TEST(LuaTable, TraverseRefusesOddKeysCyclesAndDepth) {
    lua::LuaState state;
    run(state,
        "boolkey = {[true] = 1}\n"
        "cyclic = {inner = {}} cyclic.inner.loop = cyclic\n"
        "deep = {} local c = deep for i = 1, 1100 do c.x = {} c = c.x end\n"
        "fine = {} c = fine for i = 1, 900 do c[1] = {} c = c[1] end");
    struct Case {
        const char* table;
        const char* message;
    };
    const Case cases[] = {
        {"boolkey",
         "Excepted type NUMBER at stack position 2 but found BOOLEAN (call stack not available)"},
        {"cyclic", "Lua table contains itself under the key loop"},
        {"deep", "Lua table is nested deeper than 1000 levels"},
    };
    for (const Case& c : cases) {
        Recorder r;
        try {
            state.globals().getTable(c.table).traverse(r);
            ADD_FAILURE() << c.table;
        } catch (const lua::LuaException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // Each refusal leaves the stack as it was.
        EXPECT_EQ(state.top(), 0);
    }
    Recorder r;
    state.globals().getTable("fine").traverse(r);
    // start and end, plus one open [1] and one close for each of the 900 nested tables.
    EXPECT_EQ(r.calls.size(), 2u + 2 * 900);
    EXPECT_EQ(state.top(), 0);
}

// The same subtable under two keys is walked twice, so only a table already on the current path
// counts as a cycle.
TEST(LuaTable, SharedSubtablesAreNoCycle) {
    lua::LuaState state;
    run(state, "local s = {v = 1} t = {a = s, b = s}");
    Recorder r;
    state.globals().getTable("t").traverse(r);
    // start, end, then open, v=1, close once for a and once for b.
    EXPECT_EQ(r.calls.size(), 2u + 2 * 3);
}

TEST(LuaTable, NoReferenceLeaksThroughTheBridge) {
    lua::LuaState state;
    lua::LuaObject object(&state);
    // Counted after the LuaObject exists, so its own reference is part of the baseline.
    const int before = liveReferences(state);
    run(state, "t = {1, {2}, x = {y = {}}}");
    // A hundred rounds, so a leak of even one reference per round would show in the final count.
    for (int i = 0; i < 100; ++i) {
        lua::LuaTable t = state.globals().getTable("t");
        lua::LuaTable copy = t.getTable("x");
        copy = t.getTable(2);
        Recorder r;
        t.traverse(r);
        state.pushNumber(1);
        // Converting a number to a table throws, and the failed conversion must not keep a
        // reference.
        EXPECT_THROW(state.toTable(-1), lua::LuaException);
        // The throw left the number on the stack, so it is popped here.
        state.pop(1);
    }
    EXPECT_EQ(liveReferences(state), before);
}

}  // namespace
