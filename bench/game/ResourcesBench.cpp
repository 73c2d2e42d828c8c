// One frame of 2,000 sprites of one sheet and 200 system-font labels, drawn
// through `res` from Lua and by a native loop over the registry, on the
// OpenGL ES 1.1 back end headless. Reported per frame: the time (CPU time
// beside it) and the draw calls, all of them and those of the sprites alone.
// Targets: the Lua frame takes at most 1.5 times the native one; the sprites
// take one draw call. With null GL the GL table does nothing, so the time is
// our code's alone.

#include "ChunkWriter.h"
#include "GLFunctions.h"

#include <game/LuaResources.h>
#include <gr/Context.h>
#include <gr/gl/EGLView.h>
#include <gr/gl/gles1.h>
#include <img/ImageWriter.h>
#include <io/ByteArrayInputStream.h>
#include <io/FileOutputStream.h>
#include <io/detail.h>
#include <lua/LuaObject.h>
#include <lua/LuaState.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// These counts match the literals in kScript (2,000 sprites, 16 cell names, 200 ids), so both
// paths draw the same frame.
const int kSprites = 2000;
const int kLabels = 200;
const int kCells = 16;

void noPresent() {}

// The bench's bundle: a 128 x 128 sheet of 16 cells and 200 texts.
std::string makeBundle() {
    // mkdtemp rewrites the XXXXXX in place. Without a folder nothing can be written, so the bench
    // aborts.
    char pattern[] = "/tmp/game-bench-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    const std::string folder = pattern;
    std::vector<uint32_t> pixels(128 * 128);
    // The product wraps in 32 bits, and the shift leaves 24, so the OR always yields an opaque
    // pixel.
    for (int i = 0; i < 128 * 128; ++i) pixels[i] = 0xFF000000u | (i * 2654435761u >> 8);
    {
        io::FileOutputStream out(folder + "/cells.png");
        img::ImageWriter::writePNG(out, pixels.data(), 128, 128,
                                   gr::SurfaceFormat::SURFACE_A8B8G8R8);
    }
    reswriter::ChunkWriter sheet;
    sheet.beginChunk(reswriter::chunkId("SPRT"));
    sheet.writeShort(1);
    sheet.writeUTF("cells.png");
    sheet.writeShort(kCells);
    for (int i = 0; i < kCells; ++i) {
        sheet.writeUTF("cell" + std::to_string(i));
        // x, y, width and height in the 128 x 128 image, then 16, 16 at each cell's middle. Cell 5
        // starts at (32, 32).
        for (int v : {i % 4 * 32, i / 4 * 32, 32, 32, 16, 16}) sheet.writeShort(v);
    }
    sheet.endChunk();
    reswriter::writeFile(folder + "/cells.spr", sheet.container());

    // A TEXT chunk nests LDAT (one language), LIDS (the ids "T0" to "T199") and TXGP (a string per
    // id, "T3" → "Score 3711"). Each endChunk closes the innermost open chunk, and the one at the
    // end closes TEXT.
    reswriter::ChunkWriter texts;
    texts.beginChunk(reswriter::chunkId("TEXT"));
    texts.writeShort(1);
    texts.beginChunk(reswriter::chunkId("LDAT"));
    texts.writeShort(1);
    texts.writeUTF("en_EN");
    texts.endChunk();
    texts.beginChunk(reswriter::chunkId("LIDS"));
    texts.writeShort(kLabels);
    for (int i = 0; i < kLabels; ++i) texts.writeUTF("T" + std::to_string(i));
    texts.endChunk();
    texts.beginChunk(reswriter::chunkId("TXGP"));
    for (int i = 0; i < kLabels; ++i) texts.writeUTF("Score " + std::to_string(i * 1237));
    texts.endChunk();
    texts.endChunk();
    reswriter::writeFile(folder + "/bench.txt", texts.container());
    return folder;
}

// The loops cache the res functions in locals and use the native loops' coordinate formulas. Lua's
// cells[i % 16 + 1] and ids[i] name the same entries as m_cells[i % kCells] and m_ids[i - 1].
const char* const kScript = R"(
local res = _G.res
local cells = {}
for i = 0, 15 do cells[i + 1] = "cell" .. i end
local ids = {}
for i = 0, 199 do ids[i + 1] = "T" .. i end

function drawSprites()
    local draw = res.drawSprite
    for i = 1, 2000 do
        draw(cells[i % 16 + 1], i * 37 % 928, i * 53 % 608)
    end
end

function drawLabels()
    local draw = res.drawString
    for i = 1, 200 do
        draw("bench", ids[i], i * 71 % 880, i * 29 % 620)
    end
end
)";

class Scene {
public:
    explicit Scene(bool nullGL) : m_folder(makeBundle()), m_nullGL(nullGL) {
        // Set before any resource is created, so the bare file names below resolve to the files
        // makeBundle wrote.
        io::detail::setBundlePath(m_folder);
        m_view = new gr::EGLView(960, 640, 32, true);
        m_context =
            gr::gles1::GL_createContext(960, 640, gr::Context::ORIENTATION_PORTRAIT, &noPresent);
        m_lua = new lua::LuaState();
        m_res = new game::LuaResources(m_lua.ptr(), m_context.ptr());
        game::Resources& r = m_res->getResources();
        r.createSpriteSheet("cells.spr", false);
        r.createTextGroupSet("bench.txt", false);
        // "bench" is the group name both drawString loops pass.
        r.loadLocale("bench", "en_EN");
        r.createSystemFont("label", "Helvetica", 14, static_cast<int>(0xFFFFFFFF), false);
        r.useFont("label");
        m_script = new lua::LuaObject(m_lua.ptr());
        io::ByteArrayInputStream in(kScript,
                                    static_cast<int>(std::char_traits<char>::length(kScript)));
        // Compiling into m_script is what lets frame call drawSprites and drawLabels through it,
        // so this must happen before the first frame.
        m_lua->compile(in, "bench.lua", m_script.ptr());
        // The names are built once here, so the timed native loop builds no strings.
        for (int i = 0; i < kCells; ++i) m_cells.push_back("cell" + std::to_string(i));
        for (int i = 0; i < kLabels; ++i) m_ids.push_back("T" + std::to_string(i));
    }

    // setNull sets global state, so the real GL table comes back before anything is released.
    // Members go in reverse order of creation, and the error_code overload keeps a failed removal
    // from throwing out of the destructor.
    ~Scene() {
        gr::gles1::GLFunctions::setNull(false);
        m_script.reset();
        m_res.reset();
        m_lua.reset();
        m_context.reset();
        m_view.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    // One frame; the draw calls of its sprites alone in spriteCalls.
    void frame(bool lua, int* spriteCalls) {
        // Reset at each frame's start, so the statistics always describe the last frame alone.
        m_context->statistics().reset();
        m_context->clear(0xFF000000, true, true, false);
        if (lua)
            m_script->call("drawSprites");
        else
            drawSprites();
        // Flushing before the labels makes the sprites' batch be issued and counted on its own.
        m_context->flush();
        *spriteCalls = m_context->statistics().drawCalls;
        if (lua)
            m_script->call("drawLabels");
        else
            drawLabels();
        m_context->present();
        // With null GL the view has nothing rendered to show.
        if (!m_nullGL) m_view->present();
    }

    // Null GL starts only after the untimed first frame, so setup and that frame use the real
    // table.
    void startTiming() { gr::gles1::GLFunctions::setNull(m_nullGL); }
    int drawCalls() const { return m_context->statistics().drawCalls; }

private:
    void drawSprites() {
        game::Resources& r = m_res->getResources();
        // Built once, outside the 2,000-sprite loop.
        const game::Anchor pivot(game::Anchor::VPIVOT, game::Anchor::HPIVOT);
        for (int i = 1; i <= kSprites; ++i)
            r.drawSprite(m_cells[i % kCells], float(i * 37 % 928), float(i * 53 % 608), pivot);
    }

    void drawLabels() {
        game::Resources& r = m_res->getResources();
        for (int i = 1; i <= kLabels; ++i)
            r.drawString("bench", m_ids[i - 1], float(i * 71 % 880), float(i * 29 % 620),
                         game::Anchor(game::Anchor::TOP, game::Anchor::LEFT));
    }

    std::string m_folder;
    bool m_nullGL;
    lang::Ptr<gr::EGLView> m_view;
    lang::Ptr<gr::Context> m_context;
    lang::Ptr<lua::LuaState> m_lua;
    lang::Ptr<game::LuaResources> m_res;
    lang::Ptr<lua::LuaObject> m_script;
    std::vector<std::string> m_cells;
    std::vector<std::string> m_ids;
};

void runFrames(benchmark::State& state, bool lua) {
    // A nonzero argument selects null GL.
    Scene scene(state.range(0) != 0);
    int spriteCalls = 0;
    // The first frame renders the labels into the cache.
    scene.frame(lua, &spriteCalls);
    scene.startTiming();
    for (auto _ : state) scene.frame(lua, &spriteCalls);
    // Counts of the last timed frame, since frame resets them at its start.
    state.counters["draw_calls"] = scene.drawCalls();
    state.counters["sprite_draw_calls"] = spriteCalls;
    // 2,200 items a frame, so the report's items per second count sprites and labels together.
    state.SetItemsProcessed(state.iterations() * (kSprites + kLabels));
}

void BM_FrameThroughLua(benchmark::State& state) {
    runFrames(state, true);
}

void BM_FrameNativeLoop(benchmark::State& state) {
    runFrames(state, false);
}

}  // namespace

// Argument: 0 draws on Mesa, 1 with null GL.
BENCHMARK(BM_FrameThroughLua)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// The 1.5 target compares these two benchmarks at the same argument.
BENCHMARK(BM_FrameNativeLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
