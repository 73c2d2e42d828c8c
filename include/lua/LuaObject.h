#pragma once

#include <lua/LuaFunctor.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>

#include <lua.h>

#include <cmath>
#include <exception>
#include <limits>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace lua {

// Reads one argument of a bound member strictly: the value must have exactly
// the parameter's Lua type.
template <class T>
struct LuaArgument;

template <>
struct LuaArgument<float> {
    static float read(LuaState*, lua_State* lua, int index) {
        return LuaState::toNumber(lua, index);
    }
};

template <>
struct LuaArgument<int> {
    // Toward zero, saturated at the ends of the int range.
    static int read(LuaState*, lua_State* lua, int index) {
        float n = LuaState::toNumber(lua, index);
        if (std::isnan(n)) return 0;
        if (n >= static_cast<float>(std::numeric_limits<int>::max()))
            return std::numeric_limits<int>::max();
        if (n <= static_cast<float>(std::numeric_limits<int>::min()))
            return std::numeric_limits<int>::min();
        return static_cast<int>(n);
    }
};

template <>
struct LuaArgument<bool> {
    static bool read(LuaState*, lua_State* lua, int index) {
        return LuaState::toBoolean(lua, index);
    }
};

template <>
struct LuaArgument<std::string> {
    // The text up to its first zero byte.
    static std::string read(LuaState*, lua_State* lua, int index) {
        return std::string(LuaState::toString(lua, index));
    }
};

template <>
struct LuaArgument<LuaTable> {
    static LuaTable read(LuaState* state, lua_State*, int index) { return state->toTable(index); }
};

// Pushes a bound member's result.
inline void pushResult(lua_State* lua, bool value) {
    lua_pushboolean(lua, value);
}
inline void pushResult(lua_State* lua, float value) {
    lua_pushnumber(lua, value);
}
inline void pushResult(lua_State* lua, double value) {
    lua_pushnumber(lua, static_cast<lua_Number>(value));
}
inline void pushResult(lua_State* lua, int value) {
    lua_pushnumber(lua, static_cast<lua_Number>(value));
}
inline void pushResult(lua_State* lua, const char* value) {
    lua_pushstring(lua, value);
}
inline void pushResult(lua_State* lua, const std::string& value) {
    LuaState::pushString(lua, value);
}
inline void pushResult(lua_State* lua, const LuaTable& value) {
    LuaState::pushTable(lua, &value);
}

// Reads the arguments from stack positions 1..n, all before the member runs,
// calls it and pushes its result.
template <class R>
struct ReturnValue {
    template <class C, class M, class... A>
    static int callMethod(LuaState* state, lua_State* lua, C* object, M member) {
        return call<C, M, A...>(state, lua, object, member, std::index_sequence_for<A...>());
    }

private:
    template <class C, class M, class... A, size_t... I>
    static int call(LuaState* state, lua_State* lua, C* object, M member,
                    std::index_sequence<I...>) {
        // Braces evaluate left to right: the first failing read stops the call.
        std::tuple<std::decay_t<A>...> args{
            LuaArgument<std::decay_t<A>>::read(state, lua, I + 1)...};
        (void)state;
        (void)args;
        if constexpr (std::is_void_v<R>) {
            (object->*member)(std::get<I>(args)...);
            return 0;
        } else {
            // A table result is pushed, then its handle goes.
            pushResult(lua, (object->*member)(std::get<I>(args)...));
            return 1;
        }
    }
};

// The typed binding's dispatcher: strictly typed arguments and results. (The
// raw binding, whose member reads the stack itself, is LuaStateMethodDispatcher.)
template <class C, class Signature>
class LuaRawMethodDispatcher;

namespace detail {

// Logs and prints the failed check of registerLuaMethod, then aborts.
[[noreturn]] void registerLuaMethodFailed(const char* condition, int line);

template <class C, class M, class R, class... A>
int dispatchTyped(lua_State* lua) {
    {
        LuaState* state = nullptr;
        LuaFunctor functor;
        if (!LuaState::getDispatchData(lua, &state, &functor))
            return LuaState::raiseDeletedObjectError(lua);
        try {
            LuaState::ThreadScope running(state, lua);
            return ReturnValue<std::decay_t<R>>::template callMethod<C, M, A...>(
                state, lua, static_cast<C*>(functor.object), functor.method<M>());
        } catch (const std::exception& e) {
            LuaState::pushErrorText(lua, e);
        }
    }
    return lua_error(lua);
}

}  // namespace detail

template <class C, class R, class... A>
class LuaRawMethodDispatcher<C, R (C::*)(A...)> {
public:
    static int dispatch(lua_State* lua) {
        return detail::dispatchTyped<C, R (C::*)(A...), R, A...>(lua);
    }
};

template <class C, class R, class... A>
class LuaRawMethodDispatcher<C, R (C::*)(A...) const> {
public:
    static int dispatch(lua_State* lua) {
        return detail::dispatchTyped<C, R (C::*)(A...) const, R, A...>(lua);
    }
};

// Pushes the arguments of a call into Lua.
inline void pushArgument(lua_State* lua, const std::string& value) {
    LuaState::pushString(lua, value);
}
inline void pushArgument(lua_State* lua, const char* value) {
    lua_pushstring(lua, value);
}
inline void pushArgument(lua_State* lua, float value) {
    lua_pushnumber(lua, value);
}
inline void pushArgument(lua_State* lua, double value) {
    lua_pushnumber(lua, static_cast<lua_Number>(value));
}
inline void pushArgument(lua_State* lua, int value) {
    lua_pushnumber(lua, static_cast<lua_Number>(value));
}
inline void pushArgument(lua_State* lua, bool value) {
    lua_pushboolean(lua, value);
}
inline void pushArgument(lua_State* lua, const LuaTable& value) {
    LuaState::pushTable(lua, &value);
}

// A Lua table that stands for a native object: it holds key 0 (the object's
// address), "_G" (the globals), "this" (the table itself) and one closure per
// bound member. Scripts call members as plain functions of the table (a dot,
// never a colon): argument 1 is the member's first parameter.
class LuaObject : public LuaTable {
public:
    explicit LuaObject(LuaState* state);
    // Closures that scripts kept raise a Lua error from now on.
    ~LuaObject() override;
    LuaObject(const LuaObject&) = delete;
    LuaObject& operator=(const LuaObject&) = delete;

    // table[name] = a closure of the dispatcher over the functor.
    void registerClosure(const char* name, const LuaFunctor* functor, lua_CFunction dispatcher);

    // Typed binding: LuaRawMethodDispatcher converts the arguments and result.
    template <class C, class M>
    void registerMethod(const char* name, typename NonDeduced<C>::Type* object, M C::*member) {
        LuaFunctor functor(object, member);
        registerClosure(name, &functor, &LuaRawMethodDispatcher<C, M C::*>::dispatch);
    }

    // Raw binding: the member reads its arguments from the stack and returns
    // the number of results it pushed. A null object or member, or a binding
    // that did not land in the table, stops the program in every build: a
    // closure bound wrongly would only fail at its first call from a script.
    template <class C>
    void registerLuaMethod(const char* name, typename NonDeduced<C>::Type* obj,
                           int (C::*func)(LuaState*)) {
        if (func == nullptr || obj == nullptr)
            detail::registerLuaMethodFailed("func != 0 && obj != 0", 447);
        LuaFunctor functor(obj, func);
        registerClosure(name, &functor, &LuaStateMethodDispatcher<C>::dispatch);
        LuaState* luastate = getState();
        LuaStackRestore restore(luastate);
        pushMember(name);
        if (luastate->isNil(-1)) detail::registerLuaMethodFailed("!luastate->isNil(-1)", 453);
    }

    // Calls the Lua function at table[name] with the arguments and no self
    // argument; results are dropped. A Lua error throws LuaException.
    void call(const char* name) { call<>(name); }
    template <class... A>
    void call(const char* name, const A&... arguments) {
        LuaState* state = getState();
        LuaStackRestore restore(state);
        lua_State* lua = state->luaState();
        if (!lua_checkstack(lua, static_cast<int>(sizeof...(A)) + 4))
            throw LuaException(lang::Format("Lua stack overflow calling {0}", name));
        pushMember(name);
        (pushArgument(lua, arguments), ...);
        state->call(static_cast<int>(sizeof...(A)), 0);
    }

private:
    LuaState::Binding* m_binding;
    int m_bindingRef;
};

}  // namespace lua
