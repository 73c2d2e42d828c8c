#include <lua/TableSlot.h>

#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>

// The interpreter's own layout of tables and strings.
#include <lobject.h>
#include <lstate.h>
#include <ltable.h>

#include <cassert>

namespace lua {

namespace {

constexpr bool sameText(const char* a, const char* b) {
    return *a == *b && (*a == '\0' || sameText(a + 1, b + 1));
}

// What is read here is the layout of the release that set-up builds; the
// headers of any other would compile into reads of the wrong fields.
static_assert(LUA_VERSION_NUM == 501 && sameText(LUA_RELEASE, "Lua 5.1.5"),
              "the table slots read the layout of Lua 5.1.5: build against the headers that "
              "scripts/setup.sh installs");

Table* tableOf(RawTable* table) {
    return reinterpret_cast<Table*>(table);
}

TString* stringOf(RawString* key) {
    return reinterpret_cast<TString*>(key);
}

}  // namespace

RawTable* rawTable(lua_State* lua, int index) {
    if (!lua_istable(lua, index)) return nullptr;
    return reinterpret_cast<RawTable*>(const_cast<void*>(lua_topointer(lua, index)));
}

RawString* rawString(lua_State* lua, int index) {
    if (lua_type(lua, index) != LUA_TSTRING) return nullptr;
    // The text follows the string's header.
    const TString* header = reinterpret_cast<const TString*>(lua_tostring(lua, index)) - 1;
    return reinterpret_cast<RawString*>(const_cast<TString*>(header));
}

#ifndef NDEBUG
void checkRawTable(const LuaTable& table, RawTable* raw) {
    RawTable* held = nullptr;
    if (LuaState* state = table.getState(); state && !table.isEmpty()) {
        lua_State* lua = state->luaState();
        LuaStackRestore restore(lua);
        LuaState::pushTable(lua, &table);
        held = rawTable(lua, -1);
    }
    assert(held == raw && "the raw table kept beside a table handle is not the handle's table");
}
#endif

void* TableSlot::find(RawTable* table, RawString* key) {
    Table* t = tableOf(table);
    TString* k = stringOf(key);
    // Only within the hash part it was found in may the node be read at all.
    if (m_node && t->node == m_nodes && t->lsizenode == m_sizeLog) {
        Node* n = static_cast<Node*>(m_node);
        if (ttisstring(gkey(n)) && rawtsvalue(gkey(n)) == k) return n;
    }
    const TValue* value = luaH_getstr(t, k);
    if (value == luaO_nilobject) {
        m_node = nullptr;
        return nullptr;
    }
    // A string key's value is the first member of its node.
    m_node = reinterpret_cast<Node*>(const_cast<TValue*>(value));
    m_nodes = t->node;
    m_sizeLog = t->lsizenode;
    return m_node;
}

int TableSlot::type(RawTable* table, RawString* key) {
    Node* n = table && key ? static_cast<Node*>(find(table, key)) : nullptr;
    return n ? ttype(gval(n)) : LUA_TNIL;
}

bool TableSlot::setNumber(RawTable* table, RawString* key, float value) {
    Node* n = table && key ? static_cast<Node*>(find(table, key)) : nullptr;
    if (!n) return false;
    // As lua_rawset does: a number needs no collector barrier, and the
    // table's cache of absent metamethods is cleared.
    setnvalue(gval(n), value);
    tableOf(table)->flags = 0;
    return true;
}

}  // namespace lua
