#include <lua/ErrorText.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>

#include "ChunkReader.h"

#include <io/InputStream.h>

#include <lauxlib.h>
#include <lualib.h>

#include <lang/Termination.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lua {

namespace {

// Its address keys the registry entry through which natives find their state
// from any interpreter thread (coroutines included).
char s_stateKey;

const int MAX_TRACE_LEVELS = 10;
const int TRACE_LINE_SIZE = 512;
const size_t MAX_TRACE_SOURCE = 480;

const char* const CALL_STACK_HEADER = "\nCall stack:\n";
const char* const NO_CALL_STACK = " (call stack not available)";

bool hasCallStack(const std::string& message) {
    return message.find(CALL_STACK_HEADER) != std::string::npos ||
           message.find(NO_CALL_STACK) != std::string::npos;
}

// The count hook looks at the instruction limit and at a termination request
// this often.
const int HOOK_PERIOD = 1000;
// A run that was going when termination was asked may end by itself this
// long; a longer one is stopped.
const std::int64_t STOP_GRACE_MICROS = 250000;

std::int64_t steadyMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

[[noreturn]] void raiseAt(lua_State* lua, const char* message) {
    luaL_where(lua, 0);
    lua_pushstring(lua, message);
    lua_concat(lua, 2);
    lua_error(lua);
    std::abort();
}

// The standard allocator, with the state as its user data so that the hook
// finds it from any interpreter thread.
void* allocate(void*, void* block, size_t, size_t size) {
    if (size == 0) {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, size);
}

}  // namespace

// Opened in this order; the debug library is left out.
static const luaL_Reg libsToOpen[] = {
    {"", luaopen_base},
    {LUA_LOADLIBNAME, luaopen_package},
    {LUA_TABLIBNAME, luaopen_table},
    {LUA_IOLIBNAME, luaopen_io},
    {LUA_OSLIBNAME, luaopen_os},
    {LUA_STRLIBNAME, luaopen_string},
    {LUA_MATHLIBNAME, luaopen_math},
};

LuaState::LuaState() : m_luaState(nullptr), m_main(nullptr) {
    lua_State* lua = lua_newstate(allocate, this);
    if (!lua) throw LuaException(lang::Format("Failed to initialized Lua interpreter"));
    m_luaState = m_main = lua;
    try {
        lua_atpanic(lua, handleError);
        // Threads made later take the hook with them.
        lua_sethook(lua, countHook, LUA_MASKCOUNT, HOOK_PERIOD);
        for (const luaL_Reg& lib : libsToOpen) {
            lua_pushcfunction(lua, lib.func);
            lua_pushstring(lua, lib.name);
            lua_call(lua, 1, 0);
        }
        // Modules come from nowhere but what the game sets: not from the
        // working folder, nor from LUA_PATH / LUA_CPATH.
        lua_getglobal(lua, LUA_LOADLIBNAME);
        if (lua_istable(lua, -1)) {
            lua_pushstring(lua, "");
            lua_setfield(lua, -2, "path");
            lua_pushstring(lua, "");
            lua_setfield(lua, -2, "cpath");
        }
        lua_pop(lua, 1);

        lua_pushlightuserdata(lua, this);
        lua_pushcclosure(lua, scriptError, 1);
        lua_setfield(lua, LUA_GLOBALSINDEX, "error");

        lua_pushlightuserdata(lua, lua);
        lua_pushlightuserdata(lua, this);
        lua_rawset(lua, LUA_REGISTRYINDEX);
        lua_pushlightuserdata(lua, &s_stateKey);
        lua_pushlightuserdata(lua, this);
        lua_rawset(lua, LUA_REGISTRYINDEX);

        checkType(LUA_GLOBALSINDEX, TABLE);
        lua_pushvalue(lua, LUA_GLOBALSINDEX);
        m_globals.m_state = this;
        m_globals.m_ref = luaL_ref(lua, LUA_REGISTRYINDEX);
    } catch (...) {
        // Not inside the interpreter here: only our own exceptions pass.
        m_globals.m_state = nullptr;
        m_globals.m_ref = -1;
        lua_close(lua);
        throw;
    }
}

LuaState::~LuaState() {
    m_globals.releaseReference();
    lua_close(m_main);
}

const char* LuaState::toString(Type type) {
    switch (type) {
        case NIL:
            return "NIL";
        case BOOLEAN:
            return "BOOLEAN";
        case LIGHTUSERDATA:
            return "LIGHTUSERDATA";
        case NUMBER:
            return "NUMBER";
        case STRING:
            return "STRING";
        case TABLE:
            return "TABLE";
        case FUNCTION:
            return "FUNCTION";
        case USERDATA:
            return "USERDATA";
        case THREAD:
            return "THREAD";
        default:
            return "INVALID";
    }
}

bool LuaState::isNumber(int index) const {
    return type(index) != INVALID && lua_isnumber(m_luaState, index);
}

bool LuaState::isString(int index) const {
    return type(index) != INVALID && lua_isstring(m_luaState, index);
}

void LuaState::throwTypeError(lua_State* lua, int index, Type expected) {
    int found = type(lua, index);
    throw LuaException(lang::Format("Excepted type {0} at stack position {1} but found {2}{3}",
                                    toString(expected), index, toString(static_cast<Type>(found)),
                                    getStackTrace(lua)));
}

LuaTable LuaState::toTable(int index) {
    checkType(index, TABLE);
    LuaTable table;
    lua_pushvalue(m_luaState, index);
    table.m_state = this;
    table.m_ref = luaL_ref(m_luaState, LUA_REGISTRYINDEX);
    return table;
}

void LuaState::pushTable(lua_State* lua, const LuaTable* table) {
    if (!table || table->isEmpty())
        lua_pushnil(lua);
    else
        lua_rawgeti(lua, LUA_REGISTRYINDEX, table->m_ref);
}

void LuaState::setTable(int index) {
    checkType(index, TABLE);
    lua_settable(m_luaState, index);
}

void LuaState::rawSet(int index) {
    checkType(index, TABLE);
    lua_rawset(m_luaState, index);
}

void LuaState::rawSetI(int index, int n) {
    checkType(index, TABLE);
    lua_rawseti(m_luaState, index, n);
}

bool LuaState::next(int index) {
    checkType(index, TABLE);
    return lua_next(m_luaState, index) != 0;
}

void LuaState::call(int arguments, int results) {
    lua_State* lua = m_luaState;
    // Each run from native code has its own grace once termination is asked:
    // the calls of an orderly close still run.
    if (m_depth == 0) m_stopAt = 0;
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(d) { ++depth; }
        Depth(const Depth&) = delete;
        Depth& operator=(const Depth&) = delete;
        ~Depth() { --depth; }
    } depth(m_depth);
    int base = lua_gettop(lua) - arguments;
    lua_pushcfunction(lua, messageHandler);
    lua_insert(lua, base);
    int status = lua_pcall(lua, arguments, results, base);
    if (status == 0) {
        lua_remove(lua, base);
        return;
    }
    // The handler's result is {message, call stack}; failures of the handler
    // itself (memory, error in error handling) leave a plain message.
    std::string message;
    std::string trace;
    if (lua_istable(lua, -1)) {
        lua_rawgeti(lua, -1, 1);
        message = errorValueText(lua, -1);
        lua_rawgeti(lua, -2, 2);
        if (lua_isstring(lua, -1)) trace = lua_tostring(lua, -1);
    } else {
        message = errorValueText(lua, -1);
    }
    lua_settop(lua, base - 1);
    throw LuaException(lang::Format("{0}{1}", message, trace));
}

void LuaState::compile(io::InputStream& stream, const std::string& name, LuaTable* environment,
                       int instructionLimit) {
    LuaStackRestore restore(this);
    ChunkReader reader(stream);
    int status = lua_load(m_luaState, ChunkReader::read, &reader, name.c_str());
    if (reader.failure) std::rethrow_exception(reader.failure);
    if (reader.binary)
        throw LuaException(lang::Format(
            "Error while compiling Lua: {0}: precompiled chunks are not accepted", name));
    // What this run executes counts against its own limit and against every
    // limit of the runs around it: the one that ends first stops it. Once it
    // has ended, the threads it left stopping at every instruction go back
    // to the usual period at their next hook (countHook).
    struct Limit {
        LuaState& state;
        int limit;
        long long limitEnd;
        Limit(LuaState& s, int l) : state(s), limit(s.m_instructionLimit), limitEnd(s.m_limitEnd) {
            if (l <= 0) return;
            const long long end = s.m_counted + l;
            if (s.m_instructionLimit > 0 && s.m_limitEnd <= end) return;
            state.m_instructionLimit = l;
            state.m_limitEnd = end;
        }
        Limit(const Limit&) = delete;
        Limit& operator=(const Limit&) = delete;
        ~Limit() {
            state.m_instructionLimit = limit;
            state.m_limitEnd = limitEnd;
        }
    } limit(*this, instructionLimit);
    handleLoadResult(status, name, environment);
}

long long LuaState::instructionsLeft() const {
    if (m_instructionLimit <= 0) return -1;
    return std::max(m_limitEnd - m_counted, 0LL);
}

void LuaState::countInstructions(long long executed) {
    if (m_instructionLimit <= 0 || executed <= 0) return;
    m_counted += executed;
    if (m_counted >= m_limitEnd) lua_sethook(m_luaState, countHook, LUA_MASKCOUNT, 1);
}

void LuaState::handleLoadResult(int status, const std::string&, LuaTable* environment) {
    if (status != 0) {
        checkType(-1, STRING);
        throw LuaException(lang::Format("Error while compiling Lua: {0}",
                                        shownError(errorValueText(m_luaState, -1))));
    }
    if (environment) {
        pushTable(m_luaState, environment);
        checkType(-2, FUNCTION);
        checkType(-1, TABLE);
        lua_setfenv(m_luaState, -2);
    }
    call(0, 0);
}

std::string LuaState::errorValueText(lua_State* lua, int index) {
    switch (lua_type(lua, index)) {
        case LUA_TSTRING:
        case LUA_TNUMBER: {
            size_t length = 0;
            const char* text = lua_tolstring(lua, index, &length);
            return std::string(text, length);
        }
        case LUA_TNIL:
        case LUA_TNONE:
            return "nil";
        default:
            return std::string("(error object is a ") + luaL_typename(lua, index) + " value)";
    }
}

std::string LuaState::stackTrace(lua_State* lua, int firstLevel) {
    std::string text;
    int listed = 0;
    for (int level = firstLevel; listed < MAX_TRACE_LEVELS; ++level) {
        lua_Debug ar;
        if (!lua_getstack(lua, level, &ar)) break;
        lua_getinfo(lua, "Snl", &ar);
        std::string source = ar.source ? ar.source : "?";
        if (source.size() > MAX_TRACE_SOURCE)
            source = source.substr(0, MAX_TRACE_SOURCE - 3) + "...";
        char line[TRACE_LINE_SIZE];
        std::snprintf(line, sizeof(line), "%s(%i)\n", source.c_str(), ar.currentline);
        if (listed == 0) text += CALL_STACK_HEADER;
        text += line;
        ++listed;
    }
    if (listed == 0) return NO_CALL_STACK;
    return text + "(end)\n";
}

std::string LuaState::getStackTrace(lua_State* lua) {
    return stackTrace(lua, 1);
}

int LuaState::messageHandler(lua_State* lua) {
    std::string message = errorValueText(lua, 1);
    std::string trace;
    if (!hasCallStack(message)) {
        // Level 0 is this handler and level 1 what raised the error. When that
        // was a native (error() or a bound member), the trace starts at the
        // Lua function that called it, and the message is the native's own.
        // Else the interpreter raised it, quoting the names of the code,
        // which may be a table file's.
        lua_Debug ar;
        const bool native = lua_getstack(lua, 1, &ar) && lua_getinfo(lua, "S", &ar) &&
                            std::strcmp(ar.what, "C") == 0;
        if (!native) message = shownError(message);
        trace = stackTrace(lua, native ? 2 : 1);
    }
    lua_createtable(lua, 2, 0);
    pushString(lua, message);
    lua_rawseti(lua, -2, 1);
    pushString(lua, trace);
    lua_rawseti(lua, -2, 2);
    return 1;
}

// The global error(): raises its first argument as it is, without a position
// prefix. A script's pcall receives that value; native callers get its text
// with the call stack.
int LuaState::scriptError(lua_State* lua) {
    lua_settop(lua, 1);
    return lua_error(lua);
}

int LuaState::handleError(lua_State* lua) {
    std::string message = errorValueText(lua, -1);
    std::string trace = getStackTrace(lua);
    // The interpreter has already dropped every value below the error; the
    // error goes too, so that native code finds an empty stack.
    lua_settop(lua, 0);
    throw LuaException(lang::Format("{0}{1}", message, trace));
}

void LuaState::countHook(lua_State* lua, lua_Debug*) {
    void* self = nullptr;
    lua_getallocf(lua, &self);
    LuaState* state = static_cast<LuaState*>(self);
    if (state->m_instructionLimit > 0) {
        state->m_counted += lua_gethookcount(lua);
        if (state->m_counted >= state->m_limitEnd) {
            // Until the run that is over its limit ends, every instruction
            // stops: neither a pcall in a loop nor a native that drops the
            // error of a run inside gets around it.
            lua_sethook(lua, countHook, LUA_MASKCOUNT, 1);
            char message[96];
            std::snprintf(message, sizeof(message),
                          "the run did not end within %d instructions and was stopped",
                          state->m_instructionLimit);
            raiseAt(lua, message);
        }
    }
    if (lang::Termination::requested()) {
        const std::int64_t now = steadyMicros();
        if (state->m_stopAt == 0) {
            state->m_stopAt = now + STOP_GRACE_MICROS;
        } else if (now >= state->m_stopAt) {
            // From now on every instruction stops, so that a pcall in a loop
            // cannot catch its way around it.
            lua_sethook(lua, countHook, LUA_MASKCOUNT, 1);
            lang::Termination::noteStopped();
            raiseAt(lua, lang::Termination::stopText());
        }
    }
    // Nothing stops this thread now: one left stopping at every instruction
    // counts at the usual period again, however it got that hook (a limit
    // that has ended, the run before, or the thread it was made on, whose
    // hook a new coroutine takes: an xpcall handler runs without hooks and
    // can make one on a thread that is over its limit).
    if (lua_gethookcount(lua) != HOOK_PERIOD)
        lua_sethook(lua, countHook, LUA_MASKCOUNT, HOOK_PERIOD);
}

LuaState* LuaState::findState(lua_State* lua) {
    lua_pushlightuserdata(lua, &s_stateKey);
    lua_rawget(lua, LUA_REGISTRYINDEX);
    LuaState* state = static_cast<LuaState*>(lua_touserdata(lua, -1));
    lua_pop(lua, 1);
    return state;
}

void LuaState::pushErrorText(lua_State* lua, const std::exception& e) {
    lua_pushstring(lua, e.what());
}

int LuaState::raiseDeletedObjectError(lua_State* lua) {
    lua_pushstring(lua, "called a native function whose object has been deleted");
    return lua_error(lua);
}

}  // namespace lua
