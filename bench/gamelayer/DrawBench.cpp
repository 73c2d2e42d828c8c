// One frame of a level as the game script draws it: two parallax background
// layers, 500 objects over five z levels (40 of them textured through the
// masked image), a recorded flight path with the aiming aid, 300 particles
// and the ground, on the OpenGL ES 1.1 back end headless. Reported per
// frame, in one run: the CPU time and the draw calls. With null GL (argument
// 1) the GL does nothing, so the CPU time is our code's alone (the script's
// draw function, the natives, the batcher and the back end); argument 0
// draws on Mesa. Targets: under 2 ms of our CPU time and under 20 draw calls.

#include "BenchBundle.h"
#include "ChunkWriter.h"
#include "DallowmereKova.h"
#include "GLFunctions.h"
#include "GameLua.h"
#include "NullOS.h"
#include "Particles.h"

#include <gr/Context.h>
#include <gr/gl/EGLView.h>
#include <gr/gl/gles1.h>
#include <img/ImageWriter.h>
#include <io/ByteArrayInputStream.h>
#include <io/FileOutputStream.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const int OBJECTS = 500;
const int TEXTURED = 40;

const char* const SCRIPT = R"(
function updateValues() end
function updateDailyActiveEvent() end
function createStartUpAssets()
    res.createSpriteSheet("bench.spr")
    res.createSpriteSheet("texture.spr")
end
function update(dt) end
function removeBlocks() end
function blockCollision(a, b, impact, damaged) end
function characterCollision(a, b, impact, damage) end
function draw()
    drawBackgroundNative()
    drawGameNative()
    drawLevelParticlesNative(1)
    drawLevelParticlesNative(2)
    drawMenuParticlesNative()
    setRenderState(-topLeftX, -topLeftY, 1, 1)
    drawSightLanceNative(14, -9)
    drawForegroundNative()
end
)";

// Creates the level, the theme, the path and the particles.
const char* const LEVEL = R"(
topLeftX, topLeftY = 300, -280
setTopLeft(topLeftX, topLeftY)
blockTable.themes = {bench = {skyColor = {r = 90, g = 140, b = 220},
    groundColor = {r = 60, g = 90, b = 30},
    bgLayers = {{"hills", "tile", 0.3, 1, 0}, {"trees", "tile", 0.6, 0.5, 0}}}}
setTheme("bench")
for i = 0, 499 do
    local column, row = i % 50, _G.math.floor(i / 50)
    createBox("o" .. i, "cell" .. (i % 12), 10 + column * 1.4, 13 - row * 1.1, 1, 1,
              0, 0.5, 0, true, i == 7, i % 5)
    if i % 3 == 0 then setObjectParameter("o" .. i, 8, 1) end
    if i < 40 then setTexture("o" .. i, "texture") end
end
startNewTrajectory()
for i = 1, 60 do addToTrajectory(1 + i % 3, 320 + i * 6, 200 - i * 2 + i * i * 0.03) end
for i = 1, 5 do addPuffToTrajectory(1, 330 + i * 60, 190) end
rubberBandPos = {x = 16, y = 12}
physicsToWorld = 20
g_sight_lance_animation = 0
particleTable = {particles = {dust = {sprites = {"spark"}, lifeTime = 100,
    minVel = 1, maxVel = 5, minAngleEmitter = 0, maxAngleEmitter = 360,
    minScaleBegin = 0.5, maxScaleBegin = 1.5, minScaleEnd = 1, maxScaleEnd = 1}}}
for layer = 0, 2 do
    local particles = _G.particles
    for i = 1, 8 do particles.addParticles("dust", 20, 520, 80 * layer, 400, 200, 0, layer, true) end
end
)";

void noPresent() {}

void writeImage(const std::string& path, int size, uint32_t seed) {
    std::vector<uint32_t> pixels(static_cast<size_t>(size) * size);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | ((static_cast<uint32_t>(i) + seed) * 2654435761u >> 8);
    io::FileOutputStream out(path);
    img::ImageWriter::writePNG(out, pixels.data(), size, size, gr::SurfaceFormat::SURFACE_A8B8G8R8);
}

struct Record {
    std::string name;
    int x, y, w, h;
};

void writeSheet(const std::string& path, const std::string& image,
                const std::vector<Record>& sprites) {
    reswriter::ChunkWriter sheet;
    sheet.beginChunk(reswriter::chunkId("SPRT"));
    sheet.writeShort(1);
    sheet.writeUTF(image);
    sheet.writeShort(static_cast<int>(sprites.size()));
    for (const Record& s : sprites) {
        sheet.writeUTF(s.name);
        for (int v : {s.x, s.y, s.w, s.h, s.w / 2, s.h / 2}) sheet.writeShort(v);
    }
    sheet.endChunk();
    reswriter::writeFile(path, sheet.container());
}

// The sheets: twelve 24 x 24 cells, the path's and the aiming aid's
// sprites, a particle and a 128 x 32 tile, all of one image; and the
// texture of the masked objects.
void writeResources(const std::string& data) {
    writeImage(data + "/bench.png", 256, 1);
    std::vector<Record> sprites;
    for (int i = 0; i < 12; ++i)
        sprites.push_back({"cell" + std::to_string(i), i % 4 * 24, i / 4 * 24, 24, 24});
    for (const char* name : {"TRAIL_WHITE_1", "TRAIL_WHITE_2", "TRAIL_WHITE_3"})
        sprites.push_back({name, 96, 0, 6, 6});
    sprites.push_back({"CHARACTER_SPECIAL", 102, 0, 12, 12});
    sprites.push_back({"SIGHTLANCE_DOT", 114, 0, 8, 8});
    sprites.push_back({"spark", 122, 0, 6, 6});
    sprites.push_back({"tile", 0, 128, 128, 32});
    writeSheet(data + "/bench.spr", "bench.png", sprites);
    writeImage(data + "/texture.png", 64, 7);
    writeSheet(data + "/texture.spr", "texture.png", {{"texture", 0, 0, 64, 64}});
}

class Level {
public:
    Level() {
        static const BenchBundle bundle =
            makeBenchBundle({{"data_iphone/scripts/gamelogic.lua", SCRIPT}});
        writeResources(bundle.root + "/data_iphone");
        m_view = new gr::EGLView(960, 640, 32, true);
        m_context =
            gr::gles1::GL_createContext(960, 640, gr::Context::ORIENTATION_PORTRAIT, &noPresent);
        framework::App::Configuration config;
        framework::configure(config, m_os);
        m_app = std::make_unique<DallowmereKova>(&m_os, m_context.ptr());
        m_app->update(0.f, m_context.ptr(), 0);
        GameLua& game = *m_app->game();
        game.setTable("blockTable", game.blockTable());
        io::ByteArrayInputStream in(LEVEL, static_cast<int>(std::char_traits<char>::length(LEVEL)));
        m_app->luaState()->compile(in, "level.lua", &game);
    }

    ~Level() {
        gr::gles1::GLFunctions::setNull(false);
        m_app.reset();
        m_context.reset();
        m_view.reset();
    }

    void frame() {
        m_context->statistics().reset();
        {
            gr::Context::RenderScene scene(m_context.ptr());
            m_context->clear(m_app->game()->getBGColor() | 0xFF000000u, true, true, true);
            m_app->game()->draw();
        }
        m_context->present();
    }

    const gr::Context::Statistics& statistics() const { return m_context->statistics(); }
    int particles() const {
        const Particles& p = *m_app->game()->particles();
        return static_cast<int>(p.gameParticles().size() + p.levelParticles().size() +
                                p.menuParticles().size());
    }

private:
    NullOS m_os;
    lang::Ptr<gr::EGLView> m_view;
    lang::Ptr<gr::Context> m_context;
    std::unique_ptr<DallowmereKova> m_app;
};

void BM_LevelFrame(benchmark::State& state) {
    Level level;
    level.frame();
    gr::gles1::GLFunctions::setNull(state.range(0) != 0);
    for (auto _ : state) level.frame();
    const gr::Context::Statistics& stats = level.statistics();
    state.counters["draw_calls_per_frame"] = stats.drawCalls;
    state.counters["sprites_per_frame"] = stats.sprites;
    state.counters["particles"] = level.particles();
}

}  // namespace

// Argument: 0 draws on Mesa, 1 with null GL (our code's time alone).
BENCHMARK(BM_LevelFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
