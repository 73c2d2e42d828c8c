/*
 * Tests the binding of C++ member functions to Lua through LuaObject. Bound registers typed
 * members with registerMethod, which converts Lua arguments to the member's parameter types and
 * pushes its return value. It also registers members with registerLuaMethod, which hands the
 * member the LuaState and takes the int it returns as the number of results it pushed. The fixture
 * publishes the object's table as global obj, and scripts call through it to check conversions,
 * type errors, results, failures, calls back into Lua, coroutines and deleted objects. Bound
 * records what ran in calls and m_x so each test can see whether a member body executed.
 */
#include "LuaTestSupport.h"

#include <lua/LuaObject.h>

#include <lang/Exception.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using luatest::failure;
using luatest::run;

// Supplies a virtual member, so a binding made through a base-class member pointer can be checked
// to dispatch to the override.
class Base : public lua::LuaObject {
public:
    explicit Base(lua::LuaState* state) : lua::LuaObject(state) {}
    virtual std::string kind() { return "base"; }
};

// One member per kind of signature the game binds.
class Bound : public Base {
public:
    // m_state is kept so that makeTable can create its table in the same interpreter that calls
    // it.
    explicit Bound(lua::LuaState* state) : Base(state), m_state(state) {
        registerMethod("move", this, &Bound::move);
        registerMethod("flag", this, &Bound::flag);
        registerMethod("count", this, &Bound::count);
        registerMethod("echo", this, &Bound::echo);
        registerMethod("bytes", this, &Bound::bytes);
        registerMethod("length", this, &Bound::length);
        registerMethod("sum", this, &Bound::sum);
        registerMethod("emptyTable", this, &Bound::emptyTable);
        registerMethod("makeTable", this, &Bound::makeTable);
        registerMethod("fail", this, &Bound::fail);
        registerMethod("x", this, &Bound::x);
        registerMethod("many", this, &Bound::many);
        // The binding uses Base's member pointer, yet scripts receive "bound", because the virtual
        // call reaches the override.
        registerMethod<Base>("kind", this, &Base::kind);
        registerLuaMethod("pair", this, &Bound::pair);
        registerLuaMethod("callBack", this, &Bound::callBack);
    }

    std::string kind() override { return "bound"; }

    void move(float a, float b) {
        calls.push_back("move " + std::to_string(a) + " " + std::to_string(b));
        // m_x is read back through x, so a test can see from Lua that move took effect.
        m_x = a + b;
    }
    void flag(bool b) { calls.push_back(b ? "flag true" : "flag false"); }
    // Gets the number already converted to int; TypedArguments shows how fractions, huge values
    // and NaN arrive.
    void count(int n) { calls.push_back("count " + std::to_string(n)); }
    std::string echo(std::string s) { return s + "!"; }
    // Holds an embedded zero byte, so the script can check that all three bytes reach Lua.
    std::string bytes() { return std::string("a\0b", 3); }
    float length(const std::string& s) { return static_cast<float>(s.size()); }
    float sum(lua::LuaTable t) { return t.getNumber(1) + t.getNumber(2); }
    // A default-constructed table with no state; the Results test expects the script to receive
    // nil for it.
    lua::LuaTable emptyTable() { return lua::LuaTable(); }
    lua::LuaTable makeTable(float n) {
        lua::LuaTable t(m_state);
        t.setNumber("n", n);
        return t;
    }
    void fail() { throw lang::Exception(lang::Format("native failed: {0}", "disk full")); }
    float x() const { return m_x; }
    // Nine parameters of mixed types check that conversion works at every position in a long
    // signature.
    void many(std::string a, float b, float c, float d, float e, float f, float g, int h, bool i) {
        calls.push_back(a + std::to_string(b + c + d + e + f + g) + std::to_string(h) +
                        (i ? "y" : "n"));
    }
    int pair(lua::LuaState* state) {
        // Reads argument 1 itself and pushes two values. The return value 2 tells the binding how
        // many of the pushed values are results.
        state->pushNumber(state->toNumber(1) * 2);
        state->pushString("second");
        return 2;
    }
    // Calls back into Lua from inside a native.
    int callBack(lua::LuaState*) {
        // call looks up "callback" in the object's own table and runs it in the middle of this
        // native call.
        call("callback", std::string("from native"));
        return 0;
    }

    // Filled in call order, so tests compare against indices or the whole vector.
    std::vector<std::string> calls;

private:
    lua::LuaState* m_state;
    float m_x = 0;
};

struct Fixture : ::testing::Test {
    lua::LuaState state;
    // object is declared after state, so at the end of each test it is destroyed while the
    // interpreter it refers to still exists.
    std::unique_ptr<Bound> object{new Bound(&state)};

    Fixture() {
        // Pushes the object's table onto the stack; lua_setglobal then pops it into global obj.
        lua::LuaState::pushTable(state.luaState(), object.get());
        lua_setglobal(state.luaState(), "obj");
    }
    // The reset happens in the destructor body, before any member is destroyed.
    ~Fixture() override { object.reset(); }
};

using LuaObject = Fixture;

TEST_F(LuaObject, TableHoldsItsLinks) {
    // The object's table holds a this field that is the table itself, an _G field that is the
    // globals table, and a userdata at index 0.
    run(state, "self = obj.this == obj; g = obj._G == _G; addr = type(obj[0])");
    EXPECT_TRUE(state.globals().getBoolean("self"));
    EXPECT_TRUE(state.globals().getBoolean("g"));
    EXPECT_EQ(state.globals().getString("addr"), "userdata");
}

TEST_F(LuaObject, TypedArguments) {
    // move(1, 2, 3) gets only 1 and 2; the extra argument is ignored. Numbers passed to an int are
    // cut toward zero, so 2.9 gives 2 and -2.9 gives -2.
    run(state, "obj.move(1, 2, 3) obj.flag(false) obj.count(2.9) obj.count(-2.9)");
    const std::vector<std::string> expected = {"move 1.000000 2.000000", "flag false", "count 2",
                                               "count -2"};
    EXPECT_EQ(object->calls, expected);
    // Values beyond the int range clamp to its limits, and NaN becomes 0.
    run(state, "obj.count(1e30) obj.count(-1e30) obj.count(0/0)");
    EXPECT_EQ(object->calls[4], "count 2147483647");
    EXPECT_EQ(object->calls[5], "count -2147483648");
    EXPECT_EQ(object->calls[6], "count 0");
    run(state, "obj.many('s', 1, 2, 3, 4, 5, 6, 7, true)");
    // many's six floats sum to 1+2+3+4+5+6 = 21, which to_string prints as "21.000000". The int 7
    // and the true flag follow, giving "s21.0000007y".
    EXPECT_EQ(object->calls[7], "s21.0000007y");
}

TEST_F(LuaObject, WrongArgumentStopsBeforeTheMemberRuns) {
    struct Case {
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {"obj.move(1, '2')", "Excepted type NUMBER at stack position 2 but found STRING"},
        {"obj.move(1)", "Excepted type NUMBER at stack position 2 but found INVALID"},
        {"obj.flag(nil)", "Excepted type BOOLEAN at stack position 1 but found NIL"},
        {"obj.echo(5)", "Excepted type STRING at stack position 1 but found NUMBER"},
        {"obj.sum('t')", "Excepted type TABLE at stack position 1 but found STRING"},
        {"obj:move(1, 2)", "Excepted type NUMBER at stack position 1 but found TABLE"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failure(state, std::string("\n") + c.code),
                  std::string(c.message) + "\nCall stack:\ntest.lua(2)\n(end)\n")
            << c.code;
        EXPECT_EQ(state.top(), 0);
    }
    EXPECT_TRUE(object->calls.empty());
}

TEST_F(LuaObject, Results) {
    // echo receives 'hi\0there' only up to the zero byte and returns "hi!". bytes keeps all three
    // bytes, so #b is 3. pair(21) yields 42 and "second".
    run(state,
        "e = obj.echo('hi\\0there') n = obj.length('abc') s = obj.sum({4, 5})\n"
        "b = obj.bytes() blen = #b t = obj.emptyTable() m = obj.makeTable(7).n\n"
        "k = obj.kind() x1 = obj.x() obj.move(2, 3) x2 = obj.x()\n"
        "p1, p2 = obj.pair(21)");
    lua::LuaTable& g = state.globals();
    EXPECT_EQ(g.getString("e"), "hi!");
    EXPECT_EQ(g.getNumber("n"), 3);
    EXPECT_EQ(g.getNumber("s"), 9);
    EXPECT_EQ(g.getNumber("blen"), 3);
    EXPECT_TRUE(g.isNil("t"));
    EXPECT_EQ(g.getNumber("m"), 7);
    EXPECT_EQ(g.getString("k"), "bound");
    EXPECT_EQ(g.getNumber("x1"), 0);
    EXPECT_EQ(g.getNumber("x2"), 5);
    EXPECT_EQ(g.getNumber("p1"), 42);
    EXPECT_EQ(g.getString("p2"), "second");
}

TEST_F(LuaObject, ScriptPcallCatchesANativesFailure) {
    // A script's pcall catches a native's exception and gets its message as the error value. A
    // type error from conversion is caught the same way, and the object keeps working afterwards.
    run(state,
        "ok1, e1 = pcall(obj.fail)\n"
        "ok2, e2 = pcall(obj.move, 1, 'x')\n"
        "after = obj.echo('still')");
    lua::LuaTable& g = state.globals();
    EXPECT_FALSE(g.getBoolean("ok1"));
    EXPECT_EQ(g.getString("e1"), "native failed: disk full");
    EXPECT_FALSE(g.getBoolean("ok2"));
    EXPECT_EQ(g.getString("e2").find("Excepted type NUMBER at stack position 2 but found STRING"),
              0u);
    EXPECT_EQ(g.getString("after"), "still!");
}

TEST_F(LuaObject, UncaughtNativeFailureReachesTheNativeCaller) {
    EXPECT_EQ(failure(state, "local function f() obj.fail() end\nf()"),
              "native failed: disk full\nCall stack:\ntest.lua(1)\ntest.lua(2)\n(end)\n");
    EXPECT_EQ(state.top(), 0);
}

TEST_F(LuaObject, CallIntoLua) {
    // The functions are looked up in the object's own table.
    run(state,
        "function obj.got(...) n = select('#', ...) a, b, c, d = ... end\n"
        "function obj.callback(s) cb = s end");
    const int top = state.top();
    // call turns each argument into the matching Lua value: bool, std::string, a string literal,
    // int and float. With no arguments the function sees none, so n becomes 0. The stack height is
    // the same after all three calls.
    object->call("got", true);
    EXPECT_EQ(state.globals().getNumber("n"), 1);
    EXPECT_TRUE(state.globals().getBoolean("a"));
    object->call("got", std::string("s"), "getting_up", 3, 1.5f);
    EXPECT_EQ(state.globals().getNumber("n"), 4);
    EXPECT_EQ(state.globals().getString("a"), "s");
    EXPECT_EQ(state.globals().getString("b"), "getting_up");
    EXPECT_EQ(state.globals().getNumber("c"), 3);
    EXPECT_EQ(state.globals().getNumber("d"), 1.5f);
    object->call("got");
    EXPECT_EQ(state.globals().getNumber("n"), 0);
    EXPECT_EQ(state.top(), top);

    // callBack runs Lua code from inside a native that Lua itself called.
    run(state, "obj.callBack()");
    EXPECT_EQ(state.globals().getString("cb"), "from native");
}

TEST_F(LuaObject, CallOfAMissingFunctionFails) {
    try {
        // The stack shows no trace here because the call starts from C++ and not from a running
        // chunk.
        object->call("nothing", 1);
        FAIL() << "no exception";
    } catch (const lua::LuaException& e) {
        EXPECT_EQ(std::string(e.what()), "attempt to call a nil value (call stack not available)");
    }
    EXPECT_EQ(state.top(), 0);
}

TEST_F(LuaObject, ErrorInACallbackOfANative) {
    run(state, "obj.callback = function(s) error('bad ' .. s) end");
    // The trace runs through the native: the callback's line, the C frame shown as =[C](-1), and
    // then the chunk line that called callBack.
    EXPECT_EQ(failure(state, "obj.callBack()"),
              "bad from native\nCall stack:\ntest.lua(1)\n=[C](-1)\ntest.lua(1)\n(end)\n");
    EXPECT_EQ(state.top(), 0);
}

TEST_F(LuaObject, NativesWorkFromCoroutines) {
    // The first resume runs move(4, 1), so m_x is 5, and yields x = 5. The second resume passes 10
    // in as v, so pair gives 20 and "second". obj.fail then kills the coroutine, and resume
    // returns false with the native's message.
    run(state,
        "co = coroutine.create(function(a)\n"
        "  obj.move(a, 1)\n"
        "  local v = coroutine.yield(obj.x())\n"
        "  p, q = obj.pair(v)\n"
        "  obj.fail()\n"
        "end)\n"
        "ok1, x = coroutine.resume(co, 4)\n"
        "ok2, e = coroutine.resume(co, 10)\n");
    lua::LuaTable& g = state.globals();
    EXPECT_TRUE(g.getBoolean("ok1"));
    EXPECT_EQ(g.getNumber("x"), 5);
    EXPECT_EQ(g.getNumber("p"), 20);
    EXPECT_EQ(g.getString("q"), "second");
    EXPECT_FALSE(g.getBoolean("ok2"));
    EXPECT_EQ(g.getString("e"), "native failed: disk full");
    EXPECT_EQ(state.top(), 0);
}

TEST_F(LuaObject, DeletedObjectsClosuresFailCleanly) {
    run(state, "kept = obj.move");
    object.reset();
    // The closure was stored before the object was reset. Calling it afterwards raises this
    // message as a Lua error with a call stack.
    EXPECT_EQ(failure(state, "kept(1, 2)"),
              "called a native function whose object has been deleted\nCall "
              "stack:\ntest.lua(1)\n(end)\n");
}

TEST_F(LuaObject, RawClosureWithoutAnObjectTable) {
    Bound* raw = object.get();
    // Pushes a closure bound to raw alone, with no object table. pair(4) still gets 4 as argument
    // 1 and returns 8.
    state.pushMethodClosure<Bound>(raw, &Bound::pair);
    lua_setglobal(state.luaState(), "pair");
    run(state, "a, b = pair(4)");
    EXPECT_EQ(state.globals().getNumber("a"), 8);
    EXPECT_EQ(state.globals().getString("b"), "second");
}

// Programming errors at start-up: they stop the program in every build, with
// the check's text, instead of binding a closure that fails when called.
TEST_F(LuaObject, RegisterLuaMethodChecksInEveryBuild) {
    // The threadsafe style runs each death statement in a freshly started child process, which
    // re-executes the test binary up to that statement.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Bound* raw = object.get();
    EXPECT_DEATH(object->registerLuaMethod<Bound>("pair", nullptr, &Bound::pair),
                 "Assertion failed: \\(func != 0 && obj != 0\\), function registerLuaMethod, "
                 "file include/lua/LuaObject, line 447\\.");
    EXPECT_DEATH(object->registerLuaMethod<Bound>("pair", raw, nullptr),
                 "Assertion failed: \\(func != 0 && obj != 0\\)");
    // A table that swallows new keys: the binding does not land.
    run(state, "setmetatable(obj, {__newindex = function() end})");
    EXPECT_DEATH(object->registerLuaMethod<Bound>("lost", raw, &Bound::pair),
                 "Assertion failed: \\(!luastate->isNil\\(-1\\)\\), function "
                 "registerLuaMethod, file include/lua/LuaObject, line 453\\.");
    // Rebinding a name that is there already still works.
    object->registerLuaMethod<Bound>("pair", raw, &Bound::pair);
    run(state, "a = obj.pair(2)");
    EXPECT_EQ(state.globals().getNumber("a"), 4);
}

}  // namespace
