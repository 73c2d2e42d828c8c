// The reference pyramid settling for 300 frames of 1/30 s: through the game
// object's update with a minimal script, against the same scene stepped by
// stock Box2D, in interleaved rounds; the game's own Box2D build steps the
// bare scene beside them. The ratio of the medians, game over stock, has the
// targets 0.80 at 300 bodies and 0.95 at 1,000. Each run's final positions
// are hashed: a build that changes them is not the same game.

#include "BenchClock.h"
#include "BenchGame.h"
#include "PositionHash.h"
#include "ReferenceWorlds.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const int ROUNDS = 5;

// The game's final positions, recorded before any change to how it is built.
uint64_t recordedPositions(int bodies) {
    switch (bodies) {
        case 100:
            return 0x4319a9c1f3d40e54ull;
        case 300:
            return 0x7b972a2e065764fbull;
        case 1000:
            return 0x086fa3e88a994d48ull;
        default:
            return 0;
    }
}

reference::Run stepGame(int bodies) {
    using namespace reference;
    BenchGame bench;
    GameLua& game = bench.game();
    // The game makes no edges: the ground is a box whose top is the edge.
    game.createBox("ground", "", 0.f, 0.5f, 2.f * GROUND_HALF_WIDTH, 1.f, 0.f, FRICTION, 0.f, true,
                   false, 0.f);
    int n = 0;
    for (const Point& c : pyramid(bodies))
        game.createBox("block" + std::to_string(n++), "", c.x, c.y, SIZE, SIZE, DENSITY, FRICTION,
                       0.f, true, false, 1.f);
    game.setLevelLimits(-1000, -1000, 1000, 0);
    game.setPhysicsEnabled(true);
    const double start = threadMillis();
    for (int frame = 0; frame < FRAMES; ++frame) game.update(STEP);
    const double millis = (threadMillis() - start) / FRAMES;
    PositionHash hash;
    for (const b2Body* b = game.world()->GetBodyList(); b; b = b->GetNext())
        hash.add(b->GetPosition().x, b->GetPosition().y, b->GetAngle());
    return {millis, hash.value()};
}

std::string hex(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(value));
    return text;
}

void AgainstStockBox2D(benchmark::State& state) {
    const int bodies = static_cast<int>(state.range(0));
    std::vector<double> game, stock, bare;
    reference::Run last[3] = {};
    bool repeated = true;
    // Every run of a build must end where its first did.
    auto keep = [&](reference::Run& kept, const reference::Run& run, std::vector<double>& times) {
        if (!times.empty() && run.positions != kept.positions) repeated = false;
        kept = run;
        times.push_back(run.millisPerFrame);
    };
    for (auto _ : state) {
        for (int round = 0; round < ROUNDS; ++round) {
            // Each goes first in turn, so that none always finds the caches
            // as another left them.
            for (int i = 0; i < 3; ++i) {
                switch ((round + i) % 3) {
                    case 0:
                        keep(last[0], stepGame(bodies), game);
                        break;
                    case 1:
                        keep(last[1], reference::stock::stepWorld(bodies), stock);
                        break;
                    default:
                        keep(last[2], reference::game::stepWorld(bodies), bare);
                }
            }
        }
    }
    if (!repeated) state.SkipWithError("a run ended with other positions than the first");
    state.counters["game_ms_per_frame"] = median(game);
    state.counters["stock_ms_per_frame"] = median(stock);
    state.counters["game_box2d_ms_per_frame"] = median(bare);
    state.counters["ratio"] = median(game) / median(stock);
    if (bodies == 300) state.counters["target"] = 0.80;
    if (bodies == 1000) state.counters["target"] = 0.95;
    const bool recorded = last[0].positions == recordedPositions(bodies);
    state.SetLabel("positions: game " + hex(last[0].positions) +
                   (recorded ? " (as recorded)" : " (CHANGED)") + ", stock " +
                   hex(last[1].positions) + ", game's Box2D " + hex(last[2].positions));
}

BENCHMARK(AgainstStockBox2D)
    ->Arg(100)
    ->Arg(300)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
