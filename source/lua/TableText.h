#pragma once

#include <lua.h>

#include <string>

namespace lua {

// Appends the table text of the table on top of the stack, as
// LuaTable::write writes it. Throws LuaException, having appended some of it,
// for a table that cannot be written: one that contains itself, nests deeper
// than LuaTable::MAX_WRITE_DEPTH levels or whose text would be longer than
// LuaTable::MAX_WRITE_SIZE bytes.
void writeTableText(lua_State* lua, std::string& out, int indent, bool inConstructor);

}  // namespace lua
