#pragma once

#include <lua.h>

namespace lua {

class LuaState;

// Puts the Lua stack top back where it was at construction, also when an
// exception passes.
class LuaStackRestore {
public:
    explicit LuaStackRestore(LuaState* state);
    explicit LuaStackRestore(lua_State* lua) : m_lua(lua), m_top(lua_gettop(lua)) {}
    LuaStackRestore(const LuaStackRestore&) = delete;
    LuaStackRestore& operator=(const LuaStackRestore&) = delete;
    ~LuaStackRestore() { lua_settop(m_lua, m_top); }

private:
    lua_State* m_lua;
    int m_top;
};

}  // namespace lua
