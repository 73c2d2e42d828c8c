#pragma once

#include <lua.h>

namespace lua {

class LuaTable;

// A table or a string as the interpreter keeps it. Valid only while something
// holds the value (a registry reference, the stack): the interpreter never
// moves what it keeps.
struct RawTable;
struct RawString;

// Null unless the value at the stack index is a table, or a string.
RawTable* rawTable(lua_State* lua, int index);
RawString* rawString(lua_State* lua, int index);

// A debug build stops here when raw is not the table that the handle refers
// to (null for an empty handle): the raw pointer kept beside a handle has to
// follow the handle to whatever table it is given.
#ifdef NDEBUG
inline void checkRawTable(const LuaTable&, RawTable*) {}
#else
void checkRawTable(const LuaTable& table, RawTable* raw);
#endif

// Where a table keeps the value of one string key, remembered so that a field
// written on every frame costs no lookup. Before each use the slot checks that
// the table's hash part is the one it was found in and that the key is still
// there (an insertion may move a key, a resize moves them all), and looks the
// key up again otherwise: every result is that of a raw access.
class TableSlot {
public:
    // The type of table[key], LUA_TNIL when the key is not there (or either
    // is null).
    int type(RawTable* table, RawString* key);
    // A raw table[key] = value where the key is in the table already; false,
    // with nothing written, when it is not (lua_rawset adds it) or either is
    // null.
    bool setNumber(RawTable* table, RawString* key, float value);

private:
    void* find(RawTable* table, RawString* key);

    void* m_node = nullptr;
    const void* m_nodes = nullptr;
    int m_sizeLog = -1;
};

}  // namespace lua
