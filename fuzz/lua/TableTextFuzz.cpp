// Table text as it comes from a save file, read as the game reads data: read
// it, write what it made, and read that again; the second table must write as
// many lines as the first.
#include "FuzzSupport.h"

#include <lua/LuaDataReader.h>
#include <lua/LuaTable.h>

#include <io/ByteArrayInputStream.h>
#include <io/ByteArrayOutputStream.h>

#include <lang/Exception.h>

#include <lua.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The game's memory cap and time limit; fewer instructions, so that a loop is
// stopped quickly.
lua::LuaDataReader::Limits limits() {
    lua::LuaDataReader::Limits limits = lua::LuaDataReader::DEFAULT_LIMITS;
    limits.instructions = 200000;
    return limits;
}

std::string writtenText(const lua::LuaTable& table) {
    io::ByteArrayOutputStream out;
    table.write(out);
    return std::string(out.data().begin(), out.data().end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lua::LuaState& state = luafuzz::state();
    const int top = state.top();
    try {
        lua::LuaTable table(&state);
        io::ByteArrayInputStream in(data, static_cast<int>(size));
        lua::LuaDataReader::read(in, "fuzz.lua", table, limits());
        std::string first = writtenText(table);
        lua::LuaTable back(&state);
        io::ByteArrayInputStream again(first.data(), static_cast<int>(first.size()));
        lua::LuaDataReader::read(again, "again.lua", back, limits());
        // Key order may differ between the two tables, and a -0 may come back
        // as 0 (the compiler folds equal constants), so the lines are counted.
        std::string second = writtenText(back);
        if (std::count(second.begin(), second.end(), '\n') !=
            std::count(first.begin(), first.end(), '\n'))
            std::abort();
    } catch (const lang::Exception&) {
    }
    if (state.top() != top) std::abort();
    lua_gc(state.luaState(), LUA_GCCOLLECT, 0);
    return 0;
}
