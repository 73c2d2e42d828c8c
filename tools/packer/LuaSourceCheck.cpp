#include "LuaSourceCheck.h"

#include <lua/ErrorText.h>

#include <lauxlib.h>
#include <lua.h>

#include <memory>

namespace {

// Lua cuts a chunk's name to a few dozen characters in its messages: the
// source is compiled under this short name, which is then replaced by the
// whole path.
const char CHUNK_NAME[] = "=source";
const std::string SHOWN_NAME = "source";

}  // namespace

std::string luaSourceProblem(const std::string& text, const std::string& path) {
    if (!text.empty() && text[0] == LUA_SIGNATURE[0])
        return path + ": precompiled chunks are not accepted";
    const std::unique_ptr<lua_State, void (*)(lua_State*)> state(luaL_newstate(), lua_close);
    if (!state) return path + ": not enough memory to compile it";
    if (luaL_loadbuffer(state.get(), text.data(), text.size(), CHUNK_NAME) == 0)
        return std::string();
    const char* message = lua_tostring(state.get(), -1);
    // The message quotes the source, which may hold what a terminal acts on.
    std::string problem = lua::shownError(message ? message : "it does not compile");
    if (problem.compare(0, SHOWN_NAME.size() + 1, SHOWN_NAME + ":") == 0)
        return path + problem.substr(SHOWN_NAME.size());
    return path + ": " + problem;
}
