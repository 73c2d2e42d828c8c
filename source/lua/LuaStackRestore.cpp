/*
 * Lets a LuaState stand in for its interpreter thread when restoring the stack.
 */
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>

namespace lua {

LuaStackRestore::LuaStackRestore(LuaState* state) : LuaStackRestore(state->luaState()) {}

}  // namespace lua
