// A pyramid of blocks settling for 300 frames of 1/30 s: through the game
// object's update with a minimal script, and through the physics world alone
// with the same bodies and steps, in interleaved rounds. The ratio of the
// medians is the game's overhead; its target is 1.08 at 1,000 blocks.

#include "BenchBundle.h"
#include "BenchClock.h"
#include "DallowmereKova.h"
#include "GameLua.h"
#include "RecordingContext.h"

#include <framework/OSInterface.h>

#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <memory>
#include <vector>

namespace {

const int FRAMES = 300;
const int ROUNDS = 5;
const double TARGET = 1.08;
const float STEP = 1.f / 30.f;
const float SIZE = 1.f;
const float GAP = 1.2f;

const char* const SCRIPT = R"(
function updateValues() end
function updateDailyActiveEvent() end
function createStartUpAssets() end
function update(dt) end
function draw() end
function removeBlocks() end
function blockCollision(a, b, impact, damaged) end
function characterCollision(a, b, impact, damage) end
)";

class NullOS : public framework::OSInterface {
public:
    void loadShaders(const std::string&, bool) override {}
    std::string getDefaultDataPath() override { return std::string(); }
    void setResolution(int, int) override {}
    void setOrientation(gr::Context::OrientationType) override {}
    void allowSleep(bool) override {}
    bool isSilentProfile() override { return false; }
    void startUpdate() override {}
    void stopUpdate() override {}
    void setFullscreen(bool) override {}
    bool isFullscreen() const override { return true; }
    bool captureMouse(bool) override { return false; }
    bool isMouseCaptured() const override { return false; }
    bool setMousePosition(int, int) override { return false; }
    void setCursor(const std::string&) override {}
};

// The centres of the pyramid's blocks, bottom row first, on a floor at y = 10.
std::vector<b2Vec2> pyramid(int blocks) {
    int base = 1;
    while (base * (base + 1) / 2 < blocks) ++base;
    std::vector<b2Vec2> centres;
    for (int row = 0; static_cast<int>(centres.size()) < blocks; ++row) {
        const int width = base - row;
        for (int i = 0; i < width && static_cast<int>(centres.size()) < blocks; ++i)
            centres.emplace_back((i - width / 2.f) * GAP, 10.f - 0.6f - row * GAP);
    }
    return centres;
}

double gameMillisPerFrame(int blocks) {
    static const BenchBundle bundle =
        makeBenchBundle({{"data_iphone/scripts/gamelogic.lua", SCRIPT}});
    NullOS os;
    lang::Ptr<gr::RecordingContext> context = new gr::RecordingContext();
    framework::App::Configuration config;
    framework::configure(config, os);
    DallowmereKova app(&os, context.ptr());
    app.update(0.f, context.ptr(), 0);
    GameLua& game = *app.game();
    game.createBox("ground", "", 0.f, 10.5f, 400.f, 1.f, 0.f, 0.5f, 0.f, true, false, 0.f);
    int n = 0;
    for (const b2Vec2& c : pyramid(blocks))
        game.createBox("block" + std::to_string(n++), "", c.x, c.y, SIZE, SIZE, 1.f, 0.5f, 0.f,
                       true, false, 1.f);
    game.setLevelLimits(-1000, -1000, 1000, 0);
    game.setPhysicsEnabled(true);
    const double start = threadMillis();
    for (int frame = 0; frame < FRAMES; ++frame) game.update(STEP);
    return (threadMillis() - start) / FRAMES;
}

double worldMillisPerFrame(int blocks) {
    // On the heap, as the game keeps its world: the solver's scratch memory
    // lies inside the world object.
    auto owner = std::make_unique<b2World>(b2Vec2(0.f, 20.f));
    b2World& world = *owner;
    world.SetAutoClearForces(false);
    auto box = [&](float x, float y, float w, float h, bool dynamic) {
        b2BodyDef def;
        def.type = dynamic ? b2_dynamicBody : b2_staticBody;
        def.position.Set(x, y);
        def.angularDamping = 1.f;
        b2Body* body = world.CreateBody(&def);
        b2PolygonShape shape;
        shape.SetAsBox(w / 2.f, h / 2.f);
        b2FixtureDef fixture;
        fixture.shape = &shape;
        fixture.density = dynamic ? 1.f : 0.f;
        fixture.friction = 0.5f;
        body->CreateFixture(&fixture);
    };
    box(0.f, 10.5f, 400.f, 1.f, false);
    for (const b2Vec2& c : pyramid(blocks)) box(c.x, c.y, SIZE, SIZE, true);
    const double start = threadMillis();
    for (int frame = 0; frame < FRAMES; ++frame) {
        world.Step(STEP, 10, 10);
        world.ClearForces();
    }
    return (threadMillis() - start) / FRAMES;
}

void PyramidSettles(benchmark::State& state) {
    const int blocks = static_cast<int>(state.range(0));
    std::vector<double> game, world;
    for (auto _ : state) {
        for (int round = 0; round < ROUNDS; ++round) {
            // Either may run first, so that neither always finds the caches
            // as the other left them.
            if (round % 2) world.push_back(worldMillisPerFrame(blocks));
            game.push_back(gameMillisPerFrame(blocks));
            if (!(round % 2)) world.push_back(worldMillisPerFrame(blocks));
        }
    }
    state.counters["game_ms_per_frame"] = median(game);
    state.counters["box2d_ms_per_frame"] = median(world);
    state.counters["ratio"] = median(game) / median(world);
    state.counters["target"] = TARGET;
}

BENCHMARK(PyramidSettles)
    ->Arg(100)
    ->Arg(300)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
