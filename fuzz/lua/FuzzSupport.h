#pragma once

#include <lua/LuaState.h>

namespace luafuzz {

// One interpreter for the whole run, as in the game. It has no memory cap of
// its own: what reads outside text must bound itself, and the fuzzer's memory
// limit catches it when it does not.
inline lua::LuaState& state() {
    static lua::LuaState* s_state = new lua::LuaState();
    return *s_state;
}

}  // namespace luafuzz
