#include <lua/LuaDataReader.h>
#include <lua/LuaException.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>

#include "ChunkReader.h"

#include <io/InputStream.h>
#include <lang/log.h>

#include <lauxlib.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <unordered_map>

namespace lua {

const LuaDataReader::Limits LuaDataReader::DEFAULT_LIMITS = {64, 16u << 20, 16u << 20, 10000000,
                                                             1000};

namespace {

const int HOOK_PERIOD = 1000;
// Allocations between two looks at the clock: one instruction may allocate
// many times (a long concatenation, a big table constructor).
const unsigned CLOCK_PERIOD = 64;

long long processorMillis() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

template <class N>
std::string decimal(N n) {
    return std::to_string(n);
}

// The interpreter of one data file, with its allocator and its limits.
class Sandbox {
public:
    enum Stop { NONE, MEMORY, INSTRUCTIONS, TIME };

    Sandbox(const std::string& name, size_t cap, const LuaDataReader::Limits& limits)
        : m_name(name),
          m_cap(cap),
          m_limits(limits),
          m_deadline(processorMillis() + std::max(limits.milliseconds, 0)) {
        m_lua = lua_newstate(allocate, this);
        if (!m_lua) throw LuaException(lang::Format("{0}", refusal()));
        lua_atpanic(m_lua, panic);
        const int period = std::max(1, std::min(HOOK_PERIOD, m_limits.instructions));
        lua_sethook(m_lua, countHook, LUA_MASKCOUNT, period);
    }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;
    ~Sandbox() {
        if (m_lua) lua_close(m_lua);
    }

    lua_State* lua() const { return m_lua; }
    Stop stop() const { return m_stop; }
    // Once the text has run, copying what it made out needs a little more.
    void lift() {
        m_capped = false;
        lua_sethook(m_lua, nullptr, 0, 0);
    }

    std::string refusal() const {
        const std::string where = m_line > 0 ? " (at line " + decimal(m_line) + ")" : "";
        switch (m_stop) {
            case INSTRUCTIONS:
                return m_name + ": the data did not end within " + decimal(m_limits.instructions) +
                       " instructions" + where + " and was refused";
            case TIME:
                return m_name + ": the data did not end within " + decimal(m_limits.milliseconds) +
                       " ms of processor time" + where + " and was refused";
            default:
                return m_name + ": the data needs more than " + decimal(m_cap) +
                       " bytes of memory and was refused";
        }
    }

    // The error handler of the run: the message and the call stack, as the
    // game's interpreter gives them.
    static int messageHandler(lua_State* lua) {
        sandboxOf(lua)->m_capped = false;
        std::string text;
        if (lua_type(lua, 1) == LUA_TSTRING || lua_type(lua, 1) == LUA_TNUMBER) {
            size_t length = 0;
            const char* message = lua_tolstring(lua, 1, &length);
            text.assign(message, length);
        } else {
            text = std::string("(error object is a ") + luaL_typename(lua, 1) + " value)";
        }
        text += LuaState::getStackTrace(lua);
        lua_pushlstring(lua, text.data(), text.size());
        return 1;
    }

private:
    static Sandbox* sandboxOf(lua_State* lua) {
        void* self = nullptr;
        lua_getallocf(lua, &self);
        return static_cast<Sandbox*>(self);
    }

    bool overTime() {
        if (processorMillis() <= m_deadline) return false;
        if (m_stop == NONE) m_stop = TIME;
        return true;
    }

    static void* allocate(void* data, void* block, size_t oldSize, size_t newSize) {
        Sandbox* self = static_cast<Sandbox*>(data);
        if (newSize == 0) {
            std::free(block);
            self->m_used -= oldSize;
            return nullptr;
        }
        if (newSize > oldSize && self->m_capped) {
            // Once stopped, every further request fails too, so that the run
            // unwinds without doing more.
            if (self->m_stop != NONE) return nullptr;
            if (newSize - oldSize > self->m_cap - std::min(self->m_used, self->m_cap)) {
                self->m_stop = MEMORY;
                return nullptr;
            }
            if (++self->m_allocations % CLOCK_PERIOD == 0 && self->overTime()) return nullptr;
        }
        void* result = std::realloc(block, newSize);
        if (result) self->m_used = self->m_used - oldSize + newSize;
        return result;
    }

    static void countHook(lua_State* lua, lua_Debug* hooked) {
        Sandbox* self = sandboxOf(lua);
        if (!self->m_capped) return;
        self->m_instructions += lua_gethookcount(lua);
        if (self->m_instructions >= static_cast<long long>(self->m_limits.instructions)) {
            if (self->m_stop == NONE) self->m_stop = INSTRUCTIONS;
        } else if (!self->overTime()) {
            return;
        }
        if (lua_getinfo(lua, "l", hooked)) self->m_line = hooked->currentline;
        // The refusal, not this message, is what the reader reports.
        lua_pushliteral(lua, "stopped");
        lua_error(lua);
    }

    // Raised outside the protected run: only copying can get here.
    static int panic(lua_State* lua) {
        const char* message = lua_tostring(lua, -1);
        throw LuaException(
            lang::Format("{0}: {1}", sandboxOf(lua)->m_name, message ? message : "Lua error"));
    }

    std::string m_name;
    size_t m_cap;
    size_t m_used = 0;
    LuaDataReader::Limits m_limits;
    long long m_deadline;
    long long m_instructions = 0;
    unsigned m_allocations = 0;
    bool m_capped = true;
    Stop m_stop = NONE;
    int m_line = 0;
    lua_State* m_lua = nullptr;
};

bool pushScalar(lua_State* from, int index, lua_State* to) {
    switch (lua_type(from, index)) {
        case LUA_TBOOLEAN:
            lua_pushboolean(to, lua_toboolean(from, index));
            return true;
        case LUA_TNUMBER:
            lua_pushnumber(to, lua_tonumber(from, index));
            return true;
        case LUA_TSTRING: {
            size_t length = 0;
            const char* text = lua_tolstring(from, index, &length);
            lua_pushlstring(to, text, length);
            return true;
        }
        default:
            return false;
    }
}

void checkRoom(lua_State* lua, int slots) {
    if (!lua_checkstack(lua, slots))
        throw LuaException(lang::Format("Lua stack overflow: no room for {0} more values", slots));
}

// Copies the pairs of the table on top of `from` into the table on top of
// `to`, table by table without recursion, so that any depth copies; a table
// met again is the copy made before. Returns how many pairs were left out.
int copyData(lua_State* from, lua_State* to) {
    checkRoom(from, 8);
    checkRoom(to, 8);
    const int fromRoot = lua_gettop(from);
    const int toRoot = lua_gettop(to);
    lua_newtable(from);
    const int sources = lua_gettop(from);
    lua_newtable(to);
    const int copies = lua_gettop(to);
    lua_pushvalue(from, fromRoot);
    lua_rawseti(from, sources, 1);
    lua_pushvalue(to, toRoot);
    lua_rawseti(to, copies, 1);
    std::unordered_map<const void*, int> known{{lua_topointer(from, fromRoot), 1}};
    int count = 1;
    int skipped = 0;
    for (int i = 1; i <= count; ++i) {
        lua_rawgeti(from, sources, i);
        const int source = lua_gettop(from);
        lua_rawgeti(to, copies, i);
        const int copy = lua_gettop(to);
        lua_pushnil(from);
        while (lua_next(from, source)) {
            bool copied = false;
            if (pushScalar(from, -2, to)) {
                if (pushScalar(from, -1, to)) {
                    copied = true;
                } else if (lua_istable(from, -1)) {
                    auto found = known.find(lua_topointer(from, -1));
                    if (found != known.end()) {
                        lua_rawgeti(to, copies, found->second);
                    } else {
                        known.emplace(lua_topointer(from, -1), ++count);
                        lua_pushvalue(from, -1);
                        lua_rawseti(from, sources, count);
                        lua_newtable(to);
                        lua_pushvalue(to, -1);
                        lua_rawseti(to, copies, count);
                    }
                    copied = true;
                }
                if (copied)
                    lua_rawset(to, copy);
                else
                    lua_pop(to, 1);
            }
            if (!copied) ++skipped;
            lua_pop(from, 1);
        }
        lua_settop(from, source - 1);
        lua_settop(to, copy - 1);
    }
    lua_settop(from, fromRoot);
    lua_settop(to, toRoot);
    return skipped;
}

std::string tooLarge(const std::string& name, const LuaDataReader::Limits& limits) {
    return name + ": the data is longer than " + decimal(limits.maxTextSize) +
           " bytes and was refused";
}

std::string errorText(lua_State* lua) {
    size_t length = 0;
    const char* text = lua_isstring(lua, -1) ? lua_tolstring(lua, -1, &length) : nullptr;
    return text ? std::string(text, length) : std::string("(no message)");
}

}  // namespace

size_t LuaDataReader::memoryCap(long long textSize, const Limits& limits) {
    if (textSize <= 0) return limits.memoryFloor;
    const size_t size = std::min(static_cast<size_t>(textSize), limits.maxTextSize);
    if (limits.memoryPerByte && size > std::numeric_limits<size_t>::max() / limits.memoryPerByte)
        return std::numeric_limits<size_t>::max();
    return std::max(limits.memoryFloor, size * limits.memoryPerByte);
}

void LuaDataReader::read(io::InputStream& in, const std::string& name, LuaTable& target,
                         const Limits& limits) {
    if (target.isEmpty()) throw LuaException(lang::Format("Lua table handle refers to no table"));
    const int size = in.available();
    if (size > 0 && static_cast<size_t>(size) > limits.maxTextSize)
        throw LuaException(lang::Format("{0}", tooLarge(name, limits)));
    Sandbox sandbox(name, memoryCap(size, limits), limits);
    lua_State* lua = sandbox.lua();
    lua_pushcfunction(lua, Sandbox::messageHandler);

    ChunkReader reader(in, limits.maxTextSize);
    const int loaded = lua_load(lua, ChunkReader::read, &reader, name.c_str());
    if (reader.failure) std::rethrow_exception(reader.failure);
    if (reader.tooLarge) throw LuaException(lang::Format("{0}", tooLarge(name, limits)));
    if (reader.binary)
        throw LuaException(lang::Format(
            "Error while compiling Lua: {0}: precompiled chunks are not accepted", name));
    if (sandbox.stop() != Sandbox::NONE) throw LuaException(lang::Format("{0}", sandbox.refusal()));
    if (loaded != 0) {
        if (loaded == LUA_ERRMEM) throw LuaException(lang::Format("{0}", sandbox.refusal()));
        throw LuaException(lang::Format("Error while compiling Lua: {0}", errorText(lua)));
    }

    const int status = lua_pcall(lua, 0, 0, 1);
    if (sandbox.stop() != Sandbox::NONE) throw LuaException(lang::Format("{0}", sandbox.refusal()));
    std::string failure;
    if (status != 0) failure = errorText(lua);
    lua_settop(lua, 0);
    sandbox.lift();

    lua_State* game = target.getState()->luaState();
    LuaStackRestore restore(game);
    checkRoom(game, 4);
    LuaState::pushTable(game, &target);
    lua_pushvalue(lua, LUA_GLOBALSINDEX);
    const int skipped = copyData(lua, game);
    if (skipped > 0)
        lang::log::log("Lua", __FILE__, __func__, __LINE__, lang::log::WARNING,
                       "%s: %d values that are not data (functions, or tables as keys) were left "
                       "out",
                       name.c_str(), skipped);
    if (status != 0) throw LuaException(lang::Format("{0}", failure));
}

}  // namespace lua
