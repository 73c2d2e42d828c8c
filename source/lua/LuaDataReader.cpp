#include <lua/ErrorText.h>
#include <lua/LuaDataReader.h>
#include <lua/LuaException.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>

#include "ChunkReader.h"
#include "TableText.h"

#include <io/InputStream.h>
#include <lang/log.h>

#include <lauxlib.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>

namespace lua {

const LuaDataReader::Limits LuaDataReader::DEFAULT_LIMITS = {
    64, 16u << 20, LuaTable::MAX_WRITE_SIZE, 10000000, 1000};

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
    long long instructions() const { return m_instructions; }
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
            // Raised by the interpreter: the text reaches no function that
            // would raise a message of its own.
            size_t length = 0;
            const char* message = lua_tolstring(lua, 1, &length);
            text = shownError(std::string(message, length));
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

bool isScalar(int type) {
    return type == LUA_TBOOLEAN || type == LUA_TNUMBER || type == LUA_TSTRING;
}

// The links of bound objects: their table and the globals, not data.
bool isLink(lua_State* lua, int index) {
    if (lua_type(lua, index) != LUA_TSTRING) return false;
    size_t length = 0;
    const char* text = lua_tolstring(lua, index, &length);
    const std::string_view key(text, length);
    return key == "_G" || key == "this";
}

// The tables met while data is copied from one interpreter to the other, by
// number: source n (in the array at `sources` of `from`) is copy n (in the
// array at `copies` of `to`). The first `existing` copies were there before
// the copy: they are brought up to date, so that they stay the same tables.
struct Tables {
    lua_State* from;
    lua_State* to;
    int sources;
    int copies;
    int count = 0;
    int existing = 0;
    std::unordered_map<const void*, int> known;

    // Two new arrays, on top of each stack.
    Tables(lua_State* f, lua_State* t) : from(f), to(t) {
        checkRoom(from, 8);
        checkRoom(to, 8);
        lua_newtable(from);
        sources = lua_gettop(from);
        lua_newtable(to);
        copies = lua_gettop(to);
    }

    // The pair of arrays the other way round, with every table listed so far.
    Tables(const Tables& forth, lua_State* f, int sourceList, lua_State* t, int copyList)
        : from(f), to(t), sources(sourceList), copies(copyList), count(forth.count) {
        checkRoom(from, 8);
        checkRoom(to, 8);
        existing = count;
        for (int n = 1; n <= count; ++n) {
            lua_rawgeti(from, sources, n);
            known.emplace(lua_topointer(from, -1), n);
            lua_pop(from, 1);
        }
    }

    // Lists the source on top of `from` with the copy on top of `to`; both
    // are popped.
    void add() {
        known.emplace(lua_topointer(from, -1), ++count);
        lua_rawseti(from, sources, count);
        lua_rawseti(to, copies, count);
    }

    // Pushes the copy of the table on top of `from`, made when it is new.
    void pushCopy() {
        auto found = known.find(lua_topointer(from, -1));
        if (found != known.end()) {
            lua_rawgeti(to, copies, found->second);
            return;
        }
        lua_pushvalue(from, -1);
        lua_newtable(to);
        lua_pushvalue(to, -1);
        add();
    }

    // Copies the pairs of every listed table, tables met on the way
    // included, table by table without recursion, so that any depth copies.
    // Links are left out when `links` is false. Returns how many pairs that
    // are not data (functions, tables as keys) were left out.
    int copy(bool links) {
        int skipped = 0;
        for (int n = 1; n <= count; ++n) {
            lua_rawgeti(from, sources, n);
            const int source = lua_gettop(from);
            lua_rawgeti(to, copies, n);
            const int copy = lua_gettop(to);
            lua_pushnil(from);
            while (lua_next(from, source)) {
                if (!links && isLink(from, -2)) {
                    lua_pop(from, 1);
                    continue;
                }
                const int valueType = lua_type(from, -1);
                if (isScalar(lua_type(from, -2)) &&
                    (isScalar(valueType) || valueType == LUA_TTABLE)) {
                    pushScalar(from, -2, to);
                    if (valueType == LUA_TTABLE)
                        pushCopy();
                    else
                        pushScalar(from, -1, to);
                    lua_rawset(to, copy);
                } else {
                    ++skipped;
                }
                lua_pop(from, 1);
            }
            if (n <= existing) dropRemoved(source, copy);
            lua_settop(from, source - 1);
            lua_settop(to, copy - 1);
        }
        return skipped;
    }

    // Data of a copy that was there before and that its source no longer has
    // goes.
    void dropRemoved(int source, int copy) {
        lua_pushnil(to);
        while (lua_next(to, copy)) {
            const int valueType = lua_type(to, -1);
            lua_pop(to, 1);
            if (isLink(to, -1) || !isScalar(lua_type(to, -1)) ||
                !(isScalar(valueType) || valueType == LUA_TTABLE))
                continue;
            pushScalar(to, -1, from);
            lua_rawget(from, source);
            const bool gone = lua_isnil(from, -1);
            lua_pop(from, 1);
            if (!gone) continue;
            // Clearing a field that is there is allowed while traversing.
            lua_pushvalue(to, -1);
            lua_pushnil(to);
            lua_rawset(to, copy);
        }
    }
};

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
    // Read for a limited run of the game's interpreter, the text runs within
    // what that run has left.
    LuaState& state = *target.getState();
    Limits capped = limits;
    const long long left = state.instructionsLeft();
    if (left >= 0 && left < capped.instructions)
        capped.instructions = static_cast<int>(std::max(left, 1LL));
    Sandbox sandbox(name, memoryCap(size, limits), capped);
    lua_State* lua = sandbox.lua();
    lua_State* game = state.luaState();
    LuaStackRestore restore(game);
    checkRoom(game, 4);

    // The text sees the table's own data: a copy, made under the caps.
    LuaState::pushTable(game, &target);
    lua_pushvalue(lua, LUA_GLOBALSINDEX);
    Tables seeded(game, lua);
    lua_pushvalue(game, -2);
    lua_pushvalue(lua, -2);
    seeded.add();
    try {
        seeded.copy(false);
    } catch (const LuaException&) {
        if (sandbox.stop() != Sandbox::NONE)
            throw LuaException(lang::Format("{0}", sandbox.refusal()));
        throw;
    }
    // The copies stay listed at the bottom of the stack.
    lua_remove(lua, 1);
    const int copies = 1;
    lua_pushcfunction(lua, Sandbox::messageHandler);
    const int handler = lua_gettop(lua);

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
        throw LuaException(
            lang::Format("Error while compiling Lua: {0}", shownError(errorText(lua))));
    }

    const int status = lua_pcall(lua, 0, 0, handler);
    state.countInstructions(sandbox.instructions());
    if (sandbox.stop() != Sandbox::NONE) throw LuaException(lang::Format("{0}", sandbox.refusal()));
    std::string failure;
    if (status != 0) failure = errorText(lua);
    lua_settop(lua, copies);
    sandbox.lift();

    // Data the writer cannot write would make every later save of it fail.
    {
        std::string text;
        lua_pushvalue(lua, LUA_GLOBALSINDEX);
        try {
            writeTableText(lua, text, 0, false);
        } catch (const LuaException& e) {
            throw LuaException(lang::Format(
                "{0}: the data cannot be written back ({1}) and was refused", name, e.what()));
        }
        lua_pop(lua, 1);
    }

    // Back the other way: a table that was copied in is brought up to date.
    Tables back(seeded, lua, copies, game, lua_gettop(game));
    const int skipped = back.copy(true);
    if (skipped > 0)
        lang::log::log("Lua", __FILE__, __func__, __LINE__, lang::log::WARNING,
                       "%s: %d values that are not data (functions, or tables as keys) were left "
                       "out",
                       name.c_str(), skipped);
    if (status != 0) throw LuaException(lang::Format("{0}", failure));
}

}  // namespace lua
