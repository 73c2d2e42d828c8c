#include <lua/LuaState.h>
#include <lua/TableSlot.h>

#include <gtest/gtest.h>

#include <lua.h>

#include <cstdint>
#include <map>
#include <string>

namespace {

// What a raw read of every key of the table at the index gives, as text.
std::map<std::string, std::string> contents(lua_State* lua, int index) {
    std::map<std::string, std::string> result;
    lua_pushnil(lua);
    while (lua_next(lua, index)) {
        const std::string key = lua_tostring(lua, -2);
        result[key] = lua_type(lua, -1) == LUA_TNUMBER ? std::to_string(lua_tonumber(lua, -1))
                                                       : lua_typename(lua, lua_type(lua, -1));
        lua_pop(lua, 1);
    }
    return result;
}

}  // namespace

// Two tables go through insertions that move keys and resize the hash part,
// removals, collections that leave dead keys, and keys added back; slots of
// three keys are used on either table in between. Each use must give what a
// raw access gives and touch nothing else. The steps come from a fixed seed.
TEST(TableSlot, EveryUseGivesWhatARawAccessGivesWhateverTheTablesWentThrough) {
    lua::LuaState state;
    lua_State* lua = state.luaState();
    lua_newtable(lua);
    lua_newtable(lua);
    const int tables[2] = {1, 2};
    const char* const names[3] = {"x", "y", "block17"};
    for (const char* name : names) lua_pushstring(lua, name);
    lua::RawTable* raw[2] = {lua::rawTable(lua, 1), lua::rawTable(lua, 2)};
    lua::RawString* keys[3] = {lua::rawString(lua, 3), lua::rawString(lua, 4),
                               lua::rawString(lua, 5)};
    ASSERT_TRUE(raw[0] && raw[1] && keys[0] && keys[1] && keys[2]);
    EXPECT_EQ(lua::rawTable(lua, 3), nullptr);
    EXPECT_EQ(lua::rawString(lua, 1), nullptr);
    lua::TableSlot slots[3];
    // Without a table or a key there is nothing there, and nothing is written.
    EXPECT_EQ(slots[0].type(nullptr, keys[0]), LUA_TNIL);
    EXPECT_FALSE(slots[0].setNumber(raw[0], nullptr, 1.f));
    EXPECT_TRUE(contents(lua, 1).empty());

    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    int written = 0, added = 0;
    for (int step = 0; step < 4000; ++step) {
        const int t = tables[next(2)];
        switch (next(6)) {
            case 0:
            case 1:  // a new key, or a new value for an old one
                lua_pushstring(lua, ("k" + std::to_string(next(400))).c_str());
                if (next(2))
                    lua_pushnumber(lua, static_cast<float>(step));
                else
                    lua_newtable(lua);
                lua_rawset(lua, t);
                break;
            case 2:  // a key removed
                lua_pushstring(lua, ("k" + std::to_string(next(400))).c_str());
                lua_pushnil(lua);
                lua_rawset(lua, t);
                break;
            case 3:  // a watched key removed, or given a table
                lua_pushvalue(lua, 3 + next(3));
                if (next(2))
                    lua_pushnil(lua);
                else
                    lua_newtable(lua);
                lua_rawset(lua, t);
                break;
            case 4:
                if (next(3) == 0) lua_gc(lua, LUA_GCCOLLECT, 0);
                break;
            default:
                break;
        }
        const int k = static_cast<int>(next(3));
        const int use = static_cast<int>(next(2));
        lua_pushvalue(lua, 3 + k);
        lua_rawget(lua, tables[use]);
        const int type = lua_type(lua, -1);
        lua_pop(lua, 1);
        ASSERT_EQ(slots[k].type(raw[use], keys[k]), type) << "step " << step;

        std::map<std::string, std::string> expected = contents(lua, tables[use]);
        const float value = static_cast<float>(-step);
        if (slots[k].setNumber(raw[use], keys[k], value)) {
            ++written;
        } else {
            ASSERT_EQ(contents(lua, tables[use]), expected) << "step " << step;
            lua_pushvalue(lua, 3 + k);
            lua_pushnumber(lua, value);
            lua_rawset(lua, tables[use]);
            ++added;
        }
        expected[names[k]] = std::to_string(value);
        ASSERT_EQ(contents(lua, tables[use]), expected) << "step " << step;
    }
    // Both ways were taken often.
    EXPECT_GT(written, 1000);
    EXPECT_GT(added, 30);
}

// The raw table kept beside a handle must be the handle's table: a debug
// build stops at the first use of one that is not (the handle given another
// table, say), before a slot writes into the wrong table.
TEST(TableSlot, ADebugBuildStopsAtARawTableThatIsNotItsHandlesTable) {
#ifdef NDEBUG
    GTEST_SKIP() << "the check is left out of release builds";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    lua::LuaState state;
    lua_State* lua = state.luaState();
    lua::LuaTable first(&state);
    lua::LuaTable second(&state);
    lua::LuaState::pushTable(lua, &first);
    lua::RawTable* raw = lua::rawTable(lua, -1);
    lua_pop(lua, 1);
    lua::checkRawTable(first, raw);
    lua::checkRawTable(lua::LuaTable(), nullptr);
    EXPECT_EQ(state.top(), 0);
    const char* const stop = "the raw table kept beside a table handle is not the handle's table";
    lua::LuaTable moved = first;
    moved = second;
    EXPECT_DEATH(lua::checkRawTable(moved, raw), stop);
    EXPECT_DEATH(lua::checkRawTable(lua::LuaTable(), raw), stop);
    EXPECT_DEATH(lua::checkRawTable(first, nullptr), stop);
#endif
}
