// A pyramid of blocks settling for 300 frames of 1/30 s: through the game
// object's update with a minimal script, and through the physics world alone
// with the same bodies and steps, in interleaved rounds. The ratio of the
// medians is the game's overhead; its target is 1.08 at 1,000 blocks.

#include "BarePyramid.h"
#include "BenchClock.h"
#include "BenchGame.h"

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

double gameMillisPerFrame(int blocks) {
    BenchGame bench;
    GameLua& game = bench.game();
    game.createBox("ground", "", 0.f, 10.5f, 400.f, 1.f, 0.f, 0.5f, 0.f, true, false, 0.f);
    int n = 0;
    for (const b2Vec2& c : pyramidCentres(blocks))
        game.createBox("block" + std::to_string(n++), "", c.x, c.y, SIZE, SIZE, 1.f, 0.5f, 0.f,
                       true, false, 1.f);
    game.setLevelLimits(-1000, -1000, 1000, 0);
    game.setPhysicsEnabled(true);
    const double start = threadMillis();
    for (int frame = 0; frame < FRAMES; ++frame) game.update(STEP);
    return (threadMillis() - start) / FRAMES;
}

double worldMillisPerFrame(int blocks) {
    std::unique_ptr<b2World> owner = barePyramidWorld(blocks);
    b2World& world = *owner;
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
