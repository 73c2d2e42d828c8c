// The Lua library is our own build: float numbers, compiled as C++.
#include <gtest/gtest.h>

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <string>

namespace {

struct State {
    lua_State* L = luaL_newstate();
    ~State() { lua_close(L); }
};

TEST(LuaBuild, NumbersAreSinglePrecision) {
    EXPECT_EQ(sizeof(lua_Number), sizeof(float));
    State s;
    ASSERT_EQ(luaL_dostring(s.L, "x = 16777217; y = 16777216 + 1"), 0);
    lua_getglobal(s.L, "x");
    EXPECT_EQ(lua_tonumber(s.L, -1), 16777216.0f);
    lua_getglobal(s.L, "y");
    EXPECT_EQ(lua_tonumber(s.L, -1), 16777216.0f);
}

int destructorRuns = 0;
struct Guard {
    ~Guard() { ++destructorRuns; }
};

int failingNative(lua_State* L) {
    Guard g;
    return luaL_error(L, "native failed");
}

// Built as C++, a Lua error unwinds native frames, so their destructors run.
TEST(LuaBuild, ErrorsUnwindNativeFrames) {
    State s;
    lua_pushcfunction(s.L, failingNative);
    destructorRuns = 0;
    EXPECT_NE(lua_pcall(s.L, 0, 0, 0), 0);
    EXPECT_EQ(destructorRuns, 1);
    EXPECT_EQ(std::string(lua_tostring(s.L, -1)), "native failed");
}

}  // namespace
