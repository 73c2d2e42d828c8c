/*
 * Tests LuaState's running of chunks and its error reporting. It covers messages with a call stack
 * of at most ten levels, compile errors, refused precompiled chunks, failing streams, strict typed
 * reads, the loaded libraries, stack restoration after a failed call, and the panic path. It also
 * covers instruction limits and termination requests. Chunks run through luatest::run and
 * luatest::failure, and the returned failure text is compared. NestedLimits and Termination
 * register natives that start more runs or data reads from inside a running script and drop any
 * error, as file loaders do. They check that a limit or termination request on the outer run still
 * holds.
 */
#include "LuaTestSupport.h"

#include <lua/LuaDataReader.h>
#include <lua/LuaObject.h>

#include <io/IOException.h>
#include <lang/Termination.h>

#include <gtest/gtest.h>

#include <lauxlib.h>

#include <functional>

namespace {

using luatest::failure;
using luatest::run;

TEST(LuaState, ErrorGivesTheMessageAndTheCallStack) {
    lua::LuaState state;
    // The message has no position prefix, and each stack level is the chunk name with the line
    // number in parentheses, ending with (end).
    EXPECT_EQ(failure(state, "error('boom')"), "boom\nCall stack:\ntest.lua(1)\n(end)\n");
    // The level argument is not taken for the message.
    EXPECT_EQ(failure(state, "\nerror('boom', 2)"), "boom\nCall stack:\ntest.lua(2)\n(end)\n");
}

TEST(LuaState, RuntimeErrorDeepInAChunkCarriesItsRealCallStack) {
    lua::LuaState state;
    const char* code =
        "local function inner() local t = nil; return t.x end\n"
        "local function middle() return inner() + 1 end\n"
        "function outer() middle() end\n"
        "x = 1\n"
        "outer()\n"
        "x = 2\n";
    const int top = state.top();
    EXPECT_EQ(failure(state, code, "deep.lua"),
              "[string \"deep.lua\"]:1: attempt to index local 't' (a nil value)\n"
              "Call stack:\ndeep.lua(1)\ndeep.lua(2)\ndeep.lua(3)\ndeep.lua(5)\n(end)\n");
    EXPECT_EQ(state.top(), top);
    EXPECT_EQ(state.globals().getNumber("x"), 1);
    // The interpreter goes on working.
    run(state, "x = 3");
    EXPECT_EQ(state.globals().getNumber("x"), 3);
}

TEST(LuaState, CallStackListsAtMostTenLevels) {
    lua::LuaState state;
    std::string message =
        failure(state,
                "local function f(n) if n == 0 then error('deep') end f(n - 1) end\n"
                "f(20)");
    size_t lines = 0;
    for (size_t p = message.find("test.lua(1)\n"); p != std::string::npos;
         p = message.find("test.lua(1)\n", p + 1))
        ++lines;
    EXPECT_EQ(lines, 10u);
    EXPECT_EQ(message.substr(message.size() - 6), "(end)\n");
}

TEST(LuaState, NonStringErrorValues) {
    lua::LuaState state;
    // Non-string error values get a description: a table becomes "(error object is a table
    // value)", nil becomes "nil" and 42 becomes "42".
    EXPECT_EQ(failure(state, "error({})"),
              "(error object is a table value)\nCall stack:\ntest.lua(1)\n(end)\n");
    EXPECT_EQ(failure(state, "error()"), "nil\nCall stack:\ntest.lua(1)\n(end)\n");
    EXPECT_EQ(failure(state, "error(42)"), "42\nCall stack:\ntest.lua(1)\n(end)\n");
    // A script's own pcall receives the value itself.
    run(state, "local ok, e = pcall(error, {code = 7}); code = e.code; okay = ok");
    EXPECT_EQ(state.globals().getNumber("code"), 7);
    EXPECT_FALSE(state.globals().getBoolean("okay"));
    run(state, "ok2, e2 = pcall(error)");
    EXPECT_TRUE(state.globals().isNil("e2"));
}

TEST(LuaState, SyntaxErrorRunsNothing) {
    lua::LuaState state;
    // Compile errors carry no call stack. x stays nil because nothing in the chunk runs when any
    // part of it fails to compile.
    EXPECT_EQ(failure(state, "x = 1\ny = = 2", "bad.lua"),
              "Error while compiling Lua: [string \"bad.lua\"]:2: unexpected symbol near '='");
    EXPECT_TRUE(state.globals().isNil("x"));
    EXPECT_EQ(state.top(), 0);
}

TEST(LuaState, EmptyStreamIsAnEmptyChunk) {
    lua::LuaState state;
    // failure returns "" here, meaning the empty source compiled and ran without error.
    EXPECT_EQ(failure(state, ""), "");
    EXPECT_EQ(state.top(), 0);
}

TEST(LuaState, LongChunkIsReadInBlocks) {
    lua::LuaState state;
    std::string code;
    // About 45 bytes a line for 2000 lines. The assertion makes sure the chunk is longer than 8192
    // bytes, and n reaching 2000 shows that no part was lost or repeated.
    for (int i = 0; i < 2000; ++i) code += "n = (n or 0) + 1 -- padding padding padding\n";
    ASSERT_GT(code.size(), 4 * 2048u);
    run(state, code);
    EXPECT_EQ(state.globals().getNumber("n"), 2000);
}

TEST(LuaState, EnvironmentTakesTheChunksGlobals) {
    lua::LuaState state;
    lua::LuaTable env(&state);
    env.setNumber("y", 5);
    // Passing env makes it the chunk's globals: y is read from it, x and z are written to it, and
    // the real globals stay untouched.
    run(state, "x = 1; z = y * 2", "env.lua", &env);
    EXPECT_EQ(env.getNumber("x"), 1);
    EXPECT_EQ(env.getNumber("z"), 10);
    EXPECT_TRUE(state.globals().isNil("x"));
}

TEST(LuaState, PrecompiledChunkIsRefused) {
    lua::LuaState state;
    run(state, "dumped = string.dump(function() hacked = true end)");
    lua_State* L = state.luaState();
    lua_getglobal(L, "dumped");
    size_t size = 0;
    const char* bytes = lua_tolstring(L, -1, &size);
    std::string chunk(bytes, size);
    lua_pop(L, 1);
    // string.dump output begins with the escape byte, which marks a precompiled chunk.
    ASSERT_EQ(chunk[0], '\x1b');
    // The chunk is refused at compile time, so the dumped function's body never runs and hacked
    // stays nil.
    EXPECT_EQ(failure(state, chunk, "save.lua"),
              "Error while compiling Lua: save.lua: precompiled chunks are not accepted");
    EXPECT_TRUE(state.globals().isNil("hacked"));
    EXPECT_EQ(state.top(), 0);
}

// A stream that fails: the compiler must not see the exception, the caller must.
class FailingInput : public io::InputStream {
public:
    // Built with an empty stream pointer. Every read throws, while available claims 100 bytes, so
    // the compiler is asked to read.
    FailingInput() : io::InputStream(lang::Ptr<io::InputStream>()) {}
    int read(void*, int) override {
        throw io::IOException(lang::Format("Disk gone in {0}", "x.lua"));
    }
    int available() const override { return 100; }
    std::string toString() const override { return "x.lua"; }
};

TEST(LuaState, StreamFailurePassesThrough) {
    lua::LuaState state;
    FailingInput in;
    try {
        // The IOException must come out of compile with its own type and message. After that the
        // stack is empty and the state still runs code.
        state.compile(in, "x.lua", nullptr);
        FAIL() << "no exception";
    } catch (const io::IOException& e) {
        EXPECT_STREQ(e.what(), "Disk gone in x.lua");
    }
    EXPECT_EQ(state.top(), 0);
    run(state, "ok = true");
    EXPECT_TRUE(state.globals().getBoolean("ok"));
}

TEST(LuaState, StrictReads) {
    lua::LuaState state;
    // Stack: 1 holds 5 and 2 holds nil. Each failing read throws and leaves the height at 2.
    state.pushNumber(5);
    state.pushNil();
    struct Case {
        std::function<void()> read;
        const char* message;
    };
    const Case cases[] = {
        {[&] { state.toString(1); },
         "Excepted type STRING at stack position 1 but found NUMBER (call stack not available)"},
        {[&] { state.toBoolean(2); },
         "Excepted type BOOLEAN at stack position 2 but found NIL (call stack not available)"},
        {[&] { state.toNumber(3); },
         "Excepted type NUMBER at stack position 3 but found INVALID (call stack not available)"},
        {[&] { state.toTable(-1); },
         "Excepted type TABLE at stack position -1 but found NIL (call stack not available)"},
        {[&] { state.toNumber(-5); },
         "Excepted type NUMBER at stack position -5 but found INVALID (call stack not available)"},
        {[&] { state.checkType(LUA_GLOBALSINDEX, lua::LuaState::NUMBER); },
         "Excepted type NUMBER at stack position -10002 but found TABLE (call stack not "
         "available)"},
    };
    for (const Case& c : cases) {
        try {
            c.read();
            ADD_FAILURE() << "no exception for " << c.message;
        } catch (const lua::LuaException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(state.top(), 2);
    }
    // The is-checks accept what Lua can convert, so the number 5 counts as a string. Index 3,
    // being past the top, is not nil.
    EXPECT_TRUE(state.isString(1));
    EXPECT_TRUE(state.isNumber(1));
    EXPECT_FALSE(state.isNil(3));
    EXPECT_TRUE(state.isNil(2));
    EXPECT_EQ(state.toNumber(1), 5);
    state.pushString(std::string("a\0b", 3));
    // toString returns a C string, so the embedded zero ends it after "a". pop(3) removes the two
    // original values and this string.
    EXPECT_STREQ(state.toString(-1), "a");
    state.pop(3);
}

TEST(LuaState, TypeNames) {
    const char* names[] = {"NIL",   "BOOLEAN",  "LIGHTUSERDATA", "NUMBER", "STRING",
                           "TABLE", "FUNCTION", "USERDATA",      "THREAD"};
    // Type values 0 to 8 map to these names in order. INVALID and any out-of-range value, such as
    // 42, map to "INVALID".
    for (int t = 0; t < 9; ++t)
        EXPECT_STREQ(lua::LuaState::toString(static_cast<lua::LuaState::Type>(t)), names[t]);
    EXPECT_STREQ(lua::LuaState::toString(lua::LuaState::INVALID), "INVALID");
    EXPECT_STREQ(lua::LuaState::toString(static_cast<lua::LuaState::Type>(42)), "INVALID");
}

TEST(LuaState, LibrariesAndPaths) {
    lua::LuaState state;
    // The standard libraries are loaded except debug, and both module search paths are empty
    // strings.
    run(state,
        "has = type(table) == 'table' and type(io) == 'table' and type(os) == 'table' and "
        "type(string) == 'table' and type(math) == 'table' and type(package) == 'table' "
        "and debug == nil\n"
        "paths = package.path .. package.cpath");
    EXPECT_TRUE(state.globals().getBoolean("has"));
    EXPECT_EQ(state.globals().getString("paths"), "");
}

TEST(LuaState, CallRestoresTheStackOnError) {
    lua::LuaState state;
    run(state, "function f(a, b) return a + b end");
    lua_State* L = state.luaState();
    // This value sits below the call and must survive a failed call.
    state.pushNumber(1);  // something of the caller's
    lua_getglobal(L, "f");
    state.pushNumber(1);
    state.pushNumber(2);
    state.call(2, 1);
    EXPECT_EQ(state.toNumber(-1), 3);
    state.pop(1);
    lua_getglobal(L, "f");
    state.pushNumber(1);
    state.pushNil();
    // 1 + nil fails inside f. call throws, and the function and its arguments are gone from the
    // stack, leaving only the caller's value.
    EXPECT_THROW(state.call(2, 1), lua::LuaException);
    EXPECT_EQ(state.top(), 1);
}

TEST(LuaState, UnprotectedErrorReachesThePanicFunction) {
    lua::LuaState state;
    // Outside every protected call the interpreter's own errors still arrive
    // as exceptions.
    try {
        // luaL_error outside any protected call goes to the panic function, which turns it into a
        // LuaException. The state stays usable afterwards.
        luaL_error(state.luaState(), "%s", "raised outside");
        FAIL() << "no exception";
    } catch (const lua::LuaException& e) {
        EXPECT_STREQ(e.what(), "raised outside (call stack not available)");
    }
    EXPECT_EQ(state.top(), 0);
    run(state, "ok = 1");
    EXPECT_EQ(state.globals().getNumber("ok"), 1);
}

TEST(LuaState, AnInstructionLimitStopsThatRunOnly) {
    lua::LuaState state;
    // 33 is the byte length of the code string.
    io::ByteArrayInputStream endless("n = 0 while true do n = n + 1 end", 33);
    try {
        // The limit of 200000 instructions stops the endless loop. The message carries the
        // interpreter's position prefix before the call stack.
        state.compile(endless, "loop.lua", nullptr, 200000);
        FAIL() << "no exception";
    } catch (const lua::LuaException& e) {
        const std::string message = e.what();
        EXPECT_EQ(message.substr(0, message.find("\nCall stack:")),
                  "[string \"loop.lua\"]:1: the run did not end within 200000 instructions and was "
                  "stopped");
    }
    EXPECT_EQ(state.top(), 0);
    // The next run has no limit and completes a million iterations, so the exhausted limit did not
    // stay on the state.
    run(state, "m = 0 for i = 1, 1000000 do m = m + 1 end");
    EXPECT_EQ(state.globals().getNumber("m"), 1000000);
}

// A native that runs code, or reads data, inside a run, dropping the errors
// as the game's file loaders do: inner('run', code, limit), inner('read',
// text).
class NestedLimits : public ::testing::Test {
protected:
    NestedLimits() {
        lua_State* lua = state.luaState();
        // The LuaState pointer travels as upvalue 1 of the inner closure, so the static function
        // can reach it.
        lua_pushlightuserdata(lua, &state);
        lua_pushcclosure(lua, inner, 1);
        lua_setglobal(lua, "inner");
    }

    static int inner(lua_State* L) {
        auto* self = static_cast<lua::LuaState*>(lua_touserdata(L, lua_upvalueindex(1)));
        const std::string how = lua_tostring(L, 1);
        const std::string text = lua_tostring(L, 2);
        try {
            io::ByteArrayInputStream in(text.data(), static_cast<int>(text.size()));
            if (how == "read") {
                lua::LuaTable table(self);
                lua::LuaDataReader::read(in, "inner.lua", table);
            } else {
                // Argument 3 is the inner run's own limit; a value of 0 is the "no limit of its
                // own" case.
                self->compile(in, "inner.lua", nullptr, static_cast<int>(lua_tointeger(L, 3)));
            }
        } catch (const lua::LuaException& e) {
            // Only LuaException is caught, and its text is left in global innerError for the test
            // to read.
            self->globals().setString("innerError", e.what());
        }
        return 0;
    }

    // The text of the outer run's failure, "" when it ended.
    std::string outer(const std::string& code, int limit) {
        io::ByteArrayInputStream in(code.data(), static_cast<int>(code.size()));
        try {
            // A run that is stopped reports through LuaException, and its message becomes the
            // return value.
            state.compile(in, "outer.lua", nullptr, limit);
        } catch (const lua::LuaException& e) {
            return e.what();
        }
        return "";
    }

    lua::LuaState state;
};

TEST_F(NestedLimits, WhatARunInsideExecutesCountsAgainstTheLimitAround) {
    const struct {
        const char* what;
        const char* code;
    } cases[] = {
        {"a run without a limit of its own",
         "for i = 1, 100 do inner('run', 'for i = 1, 100000 do end', 0) end"},
        {"a run with a larger limit of its own",
         "for i = 1, 100 do inner('run', 'for i = 1, 100000 do end', 50000000) end"},
        {"a run that does not end", "while true do inner('run', 'while true do end', 0) end"},
        {"a run inside a run inside",
         "for i = 1, 100 do inner('run', \"inner('run', 'for i = 1, 100000 do end', 0)\", 0) "
         "end"},
        {"data read in an interpreter of its own",
         "for i = 1, 100 do inner('read', 'for i = 1, 100000 do end') end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // done is removed first, so a value left by an earlier case cannot pass the check.
        state.globals().remove("done");
        // Each case does about 100 × 100000 loop steps, or loops forever, inside inner. That must
        // exceed the outer 1000000 limit even when the inner run has no limit or a larger one, or
        // is a data read. done = true must never run.
        const std::string message = outer(std::string(c.code) + " done = true", 1000000);
        EXPECT_NE(message.find("did not end within 1000000 instructions and was stopped"),
                  std::string::npos)
            << message;
        EXPECT_TRUE(state.globals().isNil("done"));
        EXPECT_EQ(state.top(), 0);
        // The next run counts as usual.
        EXPECT_EQ(outer("local n = 0 for i = 1, 300000 do n = n + 1 end m = n", 1000000), "");
        EXPECT_EQ(state.globals().getNumber("m"), 300000);
    }
}

TEST_F(NestedLimits, ASmallerLimitInsideStopsTheRunInsideOnly) {
    const std::string message = outer(
        "inner('run', 'while true do end', 50000) after = 0 for i = 1, 100000 do after = after "
        "+ 1 end",
        1000000);
    // The inner limit of 50000 stops only the inner endless loop. The outer run goes on and counts
    // after to 100000 within its own limit.
    EXPECT_EQ(message, "");
    EXPECT_NE(state.globals().getString("innerError").find("did not end within 50000 instructions"),
              std::string::npos);
    EXPECT_EQ(state.globals().getNumber("after"), 100000);
}

// A thread left stopping at every instruction by a limit that ran out counts
// at the usual period again once that limit has ended. The coroutine in which
// a limit runs out dies of it; the one that lives on is made where it ran
// out, by an xpcall handler (which runs without hooks), and takes its maker's
// hook.
TEST_F(NestedLimits, AThreadLeftStoppingAtEveryInstructionCountsAsUsualOnceTheLimitHasEnded) {
    const std::string madeOverTheLimit =
        "xpcall(function() while true do end end, function(e) co = coroutine.create(function() "
        "while true do for i = 1, 100000 do end coroutine.yield() end end) return e end)";
    const struct {
        const char* what;
        std::string code;
    } cases[] = {
        {"made on the main thread", madeOverTheLimit},
        {"made on a coroutine",
         "coroutine.resume(coroutine.create(function() " + madeOverTheLimit + " end))"},
        {"made inside a smaller limit inside", "inner('run', [[" + madeOverTheLimit + "]], 50000)"},
    };
    lua_State* lua = state.luaState();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The outer run is stopped by its limit; only the coroutine it left in global co matters
        // here.
        outer(c.code, 1000000);
        lua_getglobal(lua, "co");
        lua_State* co = lua_tothread(lua, -1);
        lua_pop(lua, 1);
        ASSERT_NE(co, nullptr);
        // A hook count of 1 means the coroutine was made while hooks fired at every instruction.
        ASSERT_EQ(lua_gethookcount(co), 1) << "the coroutine was not made over the limit";
        // The limit has ended: 300000 instructions of the coroutine call its
        // hook once every so many, as on the main thread.
        EXPECT_EQ(outer("for n = 1, 3 do assert(coroutine.resume(co)) end", 0), "");
        EXPECT_GT(lua_gethookcount(lua), 1);
        // The coroutine's hook period must have been set back to the main thread's usual one,
        // which is above 1.
        EXPECT_EQ(lua_gethookcount(co), lua_gethookcount(lua));
        EXPECT_EQ(state.top(), 0);
    }
}

// Termination asked while a script runs, as a signal handler asks for it.
class Termination : public ::testing::Test {
protected:
    Termination() {
        // Clears any request left from an earlier test, so each test starts with termination not
        // requested.
        lang::Termination::clear();
        lua_State* lua = state.luaState();
        // askToEnd asks for termination from inside a script, as a signal handler would.
        lua_register(lua, "askToEnd", [](lua_State*) {
            lang::Termination::request();
            return 0;
        });
        lua_pushlightuserdata(lua, &state);
        lua_pushcclosure(
            lua,
            [](lua_State* L) {
                auto* self = static_cast<lua::LuaState*>(lua_touserdata(L, lua_upvalueindex(1)));
                const std::string code = lua_tostring(L, 1);
                try {
                    // runFile runs its argument as file.lua and drops any LuaException. The
                    // termination stop must still end the outer run.
                    run(*self, code, "file.lua");
                } catch (const lua::LuaException&) {
                }
                return 0;
            },
            1);
        lua_setglobal(lua, "runFile");
    }
    ~Termination() override { lang::Termination::clear(); }

    lua::LuaState state;
};

TEST_F(Termination, StopsARunThatDoesNotEnd) {
    const struct {
        const char* what;
        const char* code;
    } cases[] = {
        {"a loop", "askToEnd() while true do end"},
        {"a loop that grows a table",
         "askToEnd() local t, i = {}, 0 while true do i = i + 1 t[i] = {i} end"},
        {"a loop that catches what stops it",
         "askToEnd() while true do pcall(function() while true do end end) end"},
        {"a coroutine", "askToEnd() coroutine.wrap(function() while true do end end)()"},
        // As the game's file loaders do, the native drops the error it gets.
        {"a file run by a native that drops its errors",
         "askToEnd() while true do runFile('while true do end') end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        state.globals().setNumber("after", 0);
        // Each case asks to end and then loops forever, including under a pcall, in a coroutine,
        // or through runFile. The run must stop with this message, after must keep 0, and the
        // stack must be empty.
        const std::string message = failure(state, std::string(c.code) + " after = 1", "end.lua");
        EXPECT_NE(message.find("the script was stopped: the program is ending"), std::string::npos)
            << message;
        EXPECT_EQ(state.globals().getNumber("after"), 0);
        EXPECT_EQ(state.top(), 0);
    }
}

TEST_F(Termination, RunsThatEndByThemselvesAreNotStopped) {
    // One that was going when termination was asked, then calls after it:
    // the close of the program runs scripts too.
    run(state, "askToEnd() n = 0 for i = 1, 100000 do n = n + 1 end");
    EXPECT_EQ(state.globals().getNumber("n"), 100000);
    for (int i = 0; i < 3; ++i) {
        // Later runs after the request, as at the program's close, also complete.
        run(state, "m = 0 for i = 1, 100000 do m = m + 1 end");
        EXPECT_EQ(state.globals().getNumber("m"), 100000);
    }
}

}  // namespace
