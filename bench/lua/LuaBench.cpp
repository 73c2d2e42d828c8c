// Cost of the bridge on the per-frame paths: scripts calling bound natives,
// and native code writing object state into Lua tables.
#include <lua/LuaObject.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>

#include <io/ByteArrayInputStream.h>

#include <benchmark/benchmark.h>

#include <lauxlib.h>

#include <string>
#include <vector>

namespace {

const int CALLS_PER_RUN = 100000;

float s_sum = 0;

class Counter : public lua::LuaObject {
public:
    explicit Counter(lua::LuaState* state) : lua::LuaObject(state) {
        registerMethod("add", this, &Counter::add);
    }
    void add(float a, float b) { s_sum += a + b; }
};

// The same work without the bridge: two numbers read, added.
int bareAdd(lua_State* lua) {
    s_sum += static_cast<float>(lua_tonumber(lua, 1) + lua_tonumber(lua, 2));
    return 0;
}

void compile(lua::LuaState& state, const std::string& code) {
    io::ByteArrayInputStream in(code.data(), static_cast<int>(code.size()));
    state.compile(in, "bench.lua", nullptr);
}

// Runs the global function loop(), which makes CALLS_PER_RUN calls.
void runLoop(benchmark::State& bench, lua::LuaState& state) {
    lua_State* L = state.luaState();
    for (auto _ : bench) {
        lua_getglobal(L, "loop");
        state.call(0, 0);
    }
    bench.SetItemsProcessed(bench.iterations() * CALLS_PER_RUN);
    benchmark::DoNotOptimize(s_sum);
}

std::string loopOver(const char* call) {
    return "function loop() for i = 1, " + std::to_string(CALLS_PER_RUN) + " do " + call +
           " end end";
}

void BM_BoundMemberCall(benchmark::State& bench) {
    lua::LuaState state;
    Counter counter(&state);
    lua::LuaState::pushTable(state.luaState(), &counter);
    lua_setglobal(state.luaState(), "obj");
    compile(state, loopOver("obj.add(i, 2)"));
    runLoop(bench, state);
}
BENCHMARK(BM_BoundMemberCall);

void BM_BareCFunctionCall(benchmark::State& bench) {
    lua::LuaState state;
    // Reached the same way, as a field of a table.
    lua_newtable(state.luaState());
    lua_pushcfunction(state.luaState(), bareAdd);
    lua_setfield(state.luaState(), -2, "add");
    lua_setglobal(state.luaState(), "obj");
    compile(state, loopOver("obj.add(i, 2)"));
    runLoop(bench, state);
}
BENCHMARK(BM_BareCFunctionCall);

// The loop and the field lookup alone, to tell the call's own cost.
void BM_LoopWithoutCall(benchmark::State& bench) {
    lua::LuaState state;
    compile(state, "obj = {add = 1}\n" + loopOver("local f = obj.add"));
    runLoop(bench, state);
}
BENCHMARK(BM_LoopWithoutCall);

// One frame's export of object state: 10 number fields into each of 500
// object tables.
void BM_SetTenFieldsOn500Objects(benchmark::State& bench) {
    lua::LuaState state;
    static const char* const fields[10] = {"x",     "y",      "angle",  "vx",    "vy",
                                           "omega", "health", "damage", "scale", "alpha"};
    std::vector<lua::LuaTable> objects;
    for (int i = 0; i < 500; ++i) objects.emplace_back(&state);
    float t = 0;
    for (auto _ : bench) {
        for (lua::LuaTable& object : objects)
            for (const char* field : fields) object.setNumber(field, t);
        t += 1;
    }
    bench.SetItemsProcessed(bench.iterations() * 500 * 10);
}
BENCHMARK(BM_SetTenFieldsOn500Objects)->Unit(benchmark::kMicrosecond);

}  // namespace
