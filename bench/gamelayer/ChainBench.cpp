// A 1 MB Lua table file loaded through the whole read chain of the bundle
// (read, decipher, 7z, compile), stage by stage, against the same text loaded
// as a plain file (read, compile). The chain's cost over plain text is the
// ratio.

#include "BenchBundle.h"
#include "BundleLuaFile.h"

#include <io/BundleInputStream.h>
#include <io/ByteArrayInputStream.h>
#include <io/FileOutputStream.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Fractional milliseconds between two steady-clock points.
double millis(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Level-like data: objects with positions, names and definitions, the numbers
// drawn from a fixed sequence so that the text packs as real data does, not
// as one line repeated.
std::string tableText(size_t bytes) {
    static const char* const definitions[] = {"WOOD_BOX",   "WOOD_PLANK", "STONE_PILLAR",
                                              "GLASS_PANE", "TNT_CRATE",  "KOVA_CHARACTER"};
    // A fixed seed gives the same text on every run. The shift drops the generator's low bits,
    // whose cycles are short.
    uint32_t seed = 12345;
    auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(range));
    };
    std::string text = "levels = {\n";
    // The check runs once per level of 50 blocks, so the text ends slightly past bytes.
    for (int level = 1; text.size() < bytes; ++level) {
        text += "  {name = \"level" + std::to_string(level) + "\", stars = {" +
                std::to_string(next(5000)) + ", " + std::to_string(next(9000)) + "}, world = {\n";
        for (int i = 0; i < 50; ++i)
            text += "    {name = \"block" + std::to_string(next(100000)) + "\", definition = \"" +
                    definitions[next(6)] + "\", x = " + std::to_string(next(40000) / 100.0) +
                    ", y = " + std::to_string(next(2000) / 100.0) +
                    ", angle = " + std::to_string(next(628) / 100.0) +
                    (next(2) ? ", respawn = true" : "") + "},\n";
        text += "  }},\n";
    }
    return text + "}\n";
}

void readTable(lua::LuaState& lua, io::InputStream& in) {
    lua::LuaTable table(&lua);
    lua.compile(in, "bench", &table, lua::LuaTable::READ_INSTRUCTION_LIMIT);
}

void ChainAgainstPlainText(benchmark::State& state) {
    // 1 MiB of Lua text.
    const std::string text = tableText(1 << 20);
    // Static, so the packed bundle is built once. The plain copy is rewritten beside it on each
    // call.
    static const BenchBundle bundle = makeBenchBundle({{"data_iphone/table.lua", text}});
    {
        io::FileOutputStream plain(bundle.root + "/data_iphone/plain.lua");
        plain.write(text.data(), static_cast<int>(text.size()));
    }
    lang::Ptr<lua::LuaState> lua = new lua::LuaState();
    double read = 0, decipher = 0, archive = 0, compile = 0, plainRead = 0, plainCompile = 0;
    double packed = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        io::BundleInputStream in("data_iphone/table.lua");
        // The read stage includes opening the bundle stream.
        const std::vector<unsigned char> bytes = BundleLuaFile::read(in);
        const Clock::time_point t1 = Clock::now();
        const std::vector<unsigned char> plain =
            BundleLuaFile::decipher(bytes, bundle.keys.bundle, in.toString());
        const Clock::time_point t2 = Clock::now();
        lang::Ptr<io::ZipEntryInputStream> entry = BundleLuaFile::firstEntry(plain, in.toString());
        const Clock::time_point t3 = Clock::now();
        readTable(*lua, *entry);
        const Clock::time_point t4 = Clock::now();

        // The plain file is also opened as a bundle stream, so both sides pay the same open and
        // read.
        io::BundleInputStream plainIn("data_iphone/plain.lua");
        const std::vector<unsigned char> plainBytes = BundleLuaFile::read(plainIn);
        const Clock::time_point t5 = Clock::now();
        io::ByteArrayInputStream plainText(plainBytes.data(), static_cast<int>(plainBytes.size()));
        readTable(*lua, plainText);
        const Clock::time_point t6 = Clock::now();

        // The packed size is the same on every run, so keeping the last one is enough.
        packed = static_cast<double>(bytes.size());
        read += millis(t0, t1);
        decipher += millis(t1, t2);
        archive += millis(t2, t3);
        compile += millis(t3, t4);
        plainRead += millis(t4, t5);
        plainCompile += millis(t5, t6);
        // Garbage from one run is collected outside timing, so it does not land in the next run's
        // compile time. The stage clocks above have already stopped here.
        state.PauseTiming();
        lua_gc(lua->luaState(), LUA_GCCOLLECT, 0);
        state.ResumeTiming();
    }
    const double runs = static_cast<double>(state.iterations());
    const double chain = read + decipher + archive + compile;
    const double plainTotal = plainRead + plainCompile;
    state.counters["file_kb"] = static_cast<double>(text.size()) / 1024.0;
    state.counters["packed_kb"] = packed / 1024.0;
    state.counters["read_ms"] = read / runs;
    state.counters["decipher_ms"] = decipher / runs;
    state.counters["7z_ms"] = archive / runs;
    state.counters["compile_ms"] = compile / runs;
    state.counters["chain_ms"] = chain / runs;
    state.counters["plain_read_ms"] = plainRead / runs;
    state.counters["plain_compile_ms"] = plainCompile / runs;
    state.counters["plain_ms"] = plainTotal / runs;
    // A ratio of totals over equal run counts, so it equals the ratio of the mean chain and plain
    // times.
    state.counters["ratio"] = chain / plainTotal;
}

// A fixed 20 runs. Each run loads two 1 MB files, so the automatic iteration count is not used.
BENCHMARK(ChainAgainstPlainText)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
