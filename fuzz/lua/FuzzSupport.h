#pragma once

#include <lua/LuaState.h>

#include <lua.h>

#include <cstdlib>

namespace luafuzz {

// The interpreter's allocator with a cap, so that text asking for gigabytes
// meets Lua's own out-of-memory error instead of the fuzzer's limit.
struct CappedAllocator {
    lua_Alloc original = nullptr;
    void* originalData = nullptr;
    size_t used = 0;
    size_t cap = 64u << 20;

    static void* allocate(void* data, void* block, size_t oldSize, size_t newSize) {
        CappedAllocator* self = static_cast<CappedAllocator*>(data);
        if (newSize > oldSize && self->used + (newSize - oldSize) > self->cap) return nullptr;
        void* result = self->original(self->originalData, block, oldSize, newSize);
        if (result || newSize == 0) self->used = self->used - oldSize + newSize;
        return result;
    }

    void install(lua_State* lua) {
        used = static_cast<size_t>(lua_gc(lua, LUA_GCCOUNT, 0)) * 1024 +
               static_cast<size_t>(lua_gc(lua, LUA_GCCOUNTB, 0));
        original = lua_getallocf(lua, &originalData);
        lua_setallocf(lua, allocate, this);
    }
};

// One interpreter for the whole run, as in the game.
inline lua::LuaState& state() {
    static lua::LuaState* s_state = [] {
        lua::LuaState* state = new lua::LuaState();
        static CappedAllocator s_allocator;
        s_allocator.install(state->luaState());
        return state;
    }();
    return *s_state;
}

}  // namespace luafuzz
