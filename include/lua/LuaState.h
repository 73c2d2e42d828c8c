#pragma once

#include <lua/LuaException.h>
#include <lua/LuaFunctor.h>
#include <lua/LuaTable.h>

#include <lang/Object.h>

#include <lua.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

namespace io {
class InputStream;
}

namespace lua {

// The game's Lua interpreter. Every call from native code into Lua is
// protected: a Lua error reaches native code as LuaException with the message
// and the call stack where it happened, and the interpreter stays usable.
// Natives raise engine exceptions as Lua errors, so no C++ exception crosses
// the interpreter and a script's own pcall catches them.
class LuaState : public lang::Object {
public:
    // The Lua type codes; INVALID is "no value".
    enum Type {
        INVALID = -1,
        NIL = 0,
        BOOLEAN = 1,
        LIGHTUSERDATA = 2,
        NUMBER = 3,
        STRING = 4,
        TABLE = 5,
        FUNCTION = 6,
        USERDATA = 7,
        THREAD = 8
    };

    // Shared by a bound object's closures: the state they belong to and
    // whether the object still lives.
    struct Binding {
        LuaState* state;
        bool alive;
    };

    // The payload of a bound closure, its first upvalue: the member and, for a
    // closure of a LuaObject, the object's binding (which the second upvalue
    // keeps alive).
    struct BoundMember {
        LuaFunctor functor;
        Binding* binding;
    };

    // Opens base, package, table, io, os, string and math (not debug). Once
    // lang::Termination is requested, a run from native code that goes on for
    // a quarter of a second more is stopped with a Lua error, and so is
    // every instruction of it after that.
    LuaState();
    ~LuaState() override;
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    LuaTable& globals() { return m_globals; }
    // The interpreter thread that runs now: the main one, or the coroutine
    // that called the native being dispatched.
    lua_State* luaState() const { return m_luaState; }

    int top() const { return lua_gettop(m_luaState); }
    void pop(int n) { lua_pop(m_luaState, n); }
    void push(int index) { lua_pushvalue(m_luaState, index); }
    void insert(int index) { lua_insert(m_luaState, index); }

    // The type code, INVALID for an index outside the stack.
    int type(int index) const { return type(m_luaState, index); }
    static int type(lua_State* lua, int index) {
        if (index < 0 && index > LUA_REGISTRYINDEX && -index > lua_gettop(lua)) return INVALID;
        return index == 0 ? INVALID : lua_type(lua, index);
    }
    static const char* toString(Type type);

    // Lenient tests.
    bool isNil(int index) const { return type(index) == NIL; }
    bool isBoolean(int index) const { return type(index) == BOOLEAN; }
    bool isNumber(int index) const;
    bool isString(int index) const;
    bool isTable(int index) const { return type(index) == TABLE; }

    // Strict reads: the value must have exactly the type, else LuaException
    // "Excepted type {0} at stack position {1} but found {2}{3}".
    void checkType(int index, Type expected) const { checkType(m_luaState, index, expected); }
    bool toBoolean(int index) const { return toBoolean(m_luaState, index); }
    float toNumber(int index) const { return toNumber(m_luaState, index); }
    const char* toString(int index) const { return toString(m_luaState, index); }
    LuaTable toTable(int index);

    static void checkType(lua_State* lua, int index, Type expected) {
        if (type(lua, index) != expected) throwTypeError(lua, index, expected);
    }
    static bool toBoolean(lua_State* lua, int index) {
        checkType(lua, index, BOOLEAN);
        return lua_toboolean(lua, index) != 0;
    }
    static float toNumber(lua_State* lua, int index) {
        checkType(lua, index, NUMBER);
        return lua_tonumber(lua, index);
    }
    static const char* toString(lua_State* lua, int index) {
        checkType(lua, index, STRING);
        return lua_tostring(lua, index);
    }

    void pushBoolean(bool value) { lua_pushboolean(m_luaState, value); }
    void pushNumber(float value) { lua_pushnumber(m_luaState, value); }
    void pushString(const char* value) { pushString(m_luaState, value); }
    void pushString(const std::string& value) { pushString(m_luaState, value); }
    static void pushString(lua_State* lua, const char* value) { lua_pushstring(lua, value); }
    static void pushString(lua_State* lua, const std::string& value) {
        lua_pushlstring(lua, value.data(), value.size());
    }
    void pushNil() { lua_pushnil(m_luaState); }
    void pushLightUserData(void* p) { lua_pushlightuserdata(m_luaState, p); }
    void pushCClosure(lua_CFunction function, int upvalues) {
        lua_pushcclosure(m_luaState, function, upvalues);
    }
    void newTable() { lua_createtable(m_luaState, 0, 0); }
    // The referenced table; nil for a null pointer or a handle without one.
    static void pushTable(lua_State* lua, const LuaTable* table);

    // Table writes; the value at index must be a table.
    void setTable(int index);  // with metamethods
    void rawSet(int index);
    void rawSetI(int index, int n);
    bool next(int index);

    // Calls the function below the arguments on top of the stack, protected.
    // A Lua error throws LuaException "{0}{1}" (message, call stack).
    void call(int arguments, int results);

    // Loads the stream's text as a chunk named name, in blocks of 2048 bytes,
    // gives it the environment (when not null) and runs it once. Precompiled
    // chunks are refused. With an instruction limit, a run that goes on longer
    // is stopped with an error. What the run executes counts against the
    // limits of the runs around it too, runs inside it included, and so does
    // what it has run elsewhere (see countInstructions). The stack top is
    // restored.
    void compile(io::InputStream& stream, const std::string& name, LuaTable* environment,
                 int instructionLimit = 0);
    // For a run made on behalf of the current one in another interpreter
    // (data read in one of its own): the instructions that the limits around
    // the current run leave it (-1: no limit), and what it executed, which
    // counts against them; over a limit, the current run stops at its next
    // instruction.
    long long instructionsLeft() const;
    void countInstructions(long long executed);
    void handleLoadResult(int status, const std::string& name, LuaTable* environment);

    // The panic function: raised outside every protected call, an error
    // throws LuaException "{0}{1}".
    static int handleError(lua_State* lua);
    // "\nCall stack:\n", "source(line)\n" for up to ten levels from level 1,
    // "(end)\n"; " (call stack not available)" without levels.
    static std::string getStackTrace(lua_State* lua);
    // Reads the running closure's payload. False when the bound object has
    // been deleted.
    static bool getDispatchData(lua_State* lua, LuaState** state, LuaFunctor* functor) {
        const BoundMember* bound =
            static_cast<const BoundMember*>(lua_touserdata(lua, lua_upvalueindex(1)));
        if (!bound) return false;
        *functor = bound->functor;
        if (bound->binding) {
            *state = bound->binding->state;
            return bound->binding->alive;
        }
        *state = findState(lua);
        return *state != nullptr;
    }

    template <class C>
    void pushMethodClosure(typename NonDeduced<C>::Type* object, int (C::*member)(LuaState*));

    // Makes a dispatched native run on the calling interpreter thread, so that
    // what it does with the stack lands where Lua expects it.
    class ThreadScope {
    public:
        ThreadScope(LuaState* state, lua_State* lua) : m_state(state), m_saved(state->m_luaState) {
            state->m_luaState = lua;
        }
        ThreadScope(const ThreadScope&) = delete;
        ThreadScope& operator=(const ThreadScope&) = delete;
        ~ThreadScope() { m_state->m_luaState = m_saved; }

    private:
        LuaState* m_state;
        lua_State* m_saved;
    };

    // Pushes the error text of an exception caught at a native's boundary;
    // the native then raises it with lua_error.
    static void pushErrorText(lua_State* lua, const std::exception& e);
    // Raises the Lua error of a closure whose object has been deleted.
    static int raiseDeletedObjectError(lua_State* lua);

private:
    [[noreturn]] static void throwTypeError(lua_State* lua, int index, Type expected);
    // The state through the registry, for closures made without an object.
    static LuaState* findState(lua_State* lua);
    static int messageHandler(lua_State* lua);
    static int scriptError(lua_State* lua);
    static void countHook(lua_State* lua, lua_Debug* hooked);
    static std::string stackTrace(lua_State* lua, int firstLevel);
    static std::string errorValueText(lua_State* lua, int index);

    lua_State* m_luaState;
    lua_State* m_main;
    LuaTable m_globals;
    // The limit that ends first of the runs that compile() is in (0: none),
    // the instructions counted while there is one, and the count at which
    // that limit stops the run.
    int m_instructionLimit = 0;
    long long m_counted = 0;
    long long m_limitEnd = 0;
    // Runs from native code that are going on, nested.
    int m_depth = 0;
    // When the current run is stopped once termination is asked (steady
    // clock, microseconds; 0: not yet set).
    std::int64_t m_stopAt = 0;
};

// Calls a raw member, which reads its arguments from the stack and returns the
// number of results it pushed. (The raw binding's dispatcher; the typed one
// is LuaRawMethodDispatcher in LuaObject.h.)
template <class C>
class LuaStateMethodDispatcher {
public:
    static int dispatch(lua_State* lua) {
        {
            LuaState* state = nullptr;
            LuaFunctor functor;
            if (!LuaState::getDispatchData(lua, &state, &functor))
                return LuaState::raiseDeletedObjectError(lua);
            try {
                LuaState::ThreadScope running(state, lua);
                C* object = static_cast<C*>(functor.object);
                auto member = functor.method<int (C::*)(LuaState*)>();
                return (object->*member)(state);
            } catch (const std::exception& e) {
                LuaState::pushErrorText(lua, e);
            }
        }
        return lua_error(lua);
    }
};

template <class C>
void LuaState::pushMethodClosure(typename NonDeduced<C>::Type* object,
                                 int (C::*member)(LuaState*)) {
    BoundMember* bound =
        static_cast<BoundMember*>(lua_newuserdata(m_luaState, sizeof(BoundMember)));
    bound->functor = LuaFunctor(object, member);
    bound->binding = nullptr;
    lua_pushcclosure(m_luaState, &LuaStateMethodDispatcher<C>::dispatch, 1);
}

}  // namespace lua
