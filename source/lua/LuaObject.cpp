/*
 * Ties a Lua table to a C++ object whose functions scripts can call. The constructor creates a
 * Binding userdata anchored in the registry and marks the table with the object pointer at key 0
 * and the links _G and this. registerClosure adds C closures that each carry the functor and the
 * shared binding. The destructor clears alive, so closures still held by scripts find it false,
 * then drops the registry reference.
 */
#include <lua/LuaObject.h>

#include <lang/log.h>

#include <lauxlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace lua {

namespace detail {

// Logs the condition, then writes it to stderr and flushes before abort, since abort does not
// flush stdio buffers.
void registerLuaMethodFailed(const char* condition, int line) {
    // The text names the place the way the tools that read crash logs expect.
    const std::string text = std::string("Assertion failed: (") + condition +
                             "), function registerLuaMethod, file include/lua/LuaObject, line " +
                             std::to_string(line) + ".";
    lang::log::log("Assert", __FILE__, "registerLuaMethod", line, lang::log::ERROR, "%s",
                   text.c_str());
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace detail

LuaObject::LuaObject(LuaState* state) : LuaTable(state), m_binding(nullptr), m_bindingRef(-1) {
    lua_State* lua = state->luaState();
    LuaStackRestore restore(lua);
    // Every closure shares this record, so deleting the object reaches the
    // closures that scripts kept.
    m_binding = static_cast<LuaState::Binding*>(lua_newuserdata(lua, sizeof(LuaState::Binding)));
    m_binding->state = state;
    m_binding->alive = true;
    // The registry reference keeps the userdata from being collected while the object lives.
    m_bindingRef = luaL_ref(lua, LUA_REGISTRYINDEX);

    LuaState::pushTable(lua, this);
    lua_pushlightuserdata(lua, this);
    // Key 0 holds the object pointer as light userdata, so array data from 1 up is untouched.
    lua_rawseti(lua, -2, 0);
    lua_pushvalue(lua, LUA_GLOBALSINDEX);
    lua_setfield(lua, -2, "_G");
    // The table itself is stored under "this".
    lua_pushvalue(lua, -1);
    lua_setfield(lua, -2, "this");
}

LuaObject::~LuaObject() {
    if (m_binding) m_binding->alive = false;
    // The reference is released only when the state still exists and a reference was taken.
    if (LuaState* state = getState(); state && m_bindingRef >= 0)
        luaL_unref(state->luaState(), LUA_REGISTRYINDEX, m_bindingRef);
}

void LuaObject::registerClosure(const char* name, const LuaFunctor* functor,
                                lua_CFunction dispatcher) {
    LuaState* state = getState();
    lua_State* lua = state->luaState();
    LuaStackRestore restore(lua);
    LuaState::pushTable(lua, this);
    lua_pushstring(lua, name);
    LuaState::BoundMember* bound =
        static_cast<LuaState::BoundMember*>(lua_newuserdata(lua, sizeof(LuaState::BoundMember)));
    // The functor is copied into the userdata, so the caller's functor need not outlive the
    // closure.
    bound->functor = *functor;
    bound->binding = m_binding;
    lua_rawgeti(lua, LUA_REGISTRYINDEX, m_bindingRef);
    // Upvalue 1 is the member record and upvalue 2 the binding userdata, which keeps alive the
    // record that bound->binding points to.
    lua_pushcclosure(lua, dispatcher, 2);
    // Stores name = closure in the object's table at -3; restore then resets the stack.
    state->setTable(-3);
}

}  // namespace lua
