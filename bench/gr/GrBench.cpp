#include "RecordingContext.h"

#include <gr/Context.h>
#include <gr/SurfaceFormat.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <vector>

namespace {

double cpuNanos() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e9 + t.tv_nsec;
}

const int kSprites = 10000;
// CPU nanoseconds a sprite may cost the batcher and its feeder.
const double kTargetNsPerSprite = 40.0;

// kSprites sprites from one 256 x 256 sheet, each a 16 x 16 cell at its own
// place on a 960 x 640 screen; runOf sprites in a row come from one sheet,
// then the next run from the other. The draws counter is the number of
// primitive draws per frame: one per run.
void spriteFrame(benchmark::State& state, int runOf) {
    gr::RecordingContext context(960, 640);
    // Draws are counted, not copied: the figure is the batcher's own cost.
    context.setRecordVertices(false);
    lang::Ptr<gr::Image> sheets[2] = {
        context.createImage(256, 256, 0, gr::SurfaceFormat::SURFACE_A8B8G8R8, 0),
        context.createImage(256, 256, 0, gr::SurfaceFormat::SURFACE_A8B8G8R8, 0)};
    // Places and cells are worked out beforehand, so that the figure is the
    // draws' alone.
    struct Sprite {
        gr::Image* sheet;
        float x, y;
        int cellX, cellY;
    };
    std::vector<Sprite> sprites(kSprites);
    for (int i = 0; i < kSprites; ++i) {
        const int cell = i % 256;
        sprites[i] = {sheets[(i / runOf) & 1].ptr(), float(i % 60) * 16, float(i / 60 % 40) * 16,
                      cell % 16 * 16, cell / 16 * 16};
    }
    size_t draws = 0;
    const double start = cpuNanos();
    for (auto _ : state) {
        context.clearDraws();
        for (const Sprite& s : sprites)
            s.sheet->draw(&context, s.x, s.y, s.cellX, s.cellY, 16, 16, 16, 16);
        context.present();
        draws = context.draws().size();
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
    state.counters["draws"] = double(draws);
    state.counters["ns_per_sprite"] =
        benchmark::Counter(double(kSprites), benchmark::Counter::kIsIterationInvariantRate |
                                                 benchmark::Counter::kInvert);
    // The ratio to the target: at most 1 meets it.
    const double ns = (cpuNanos() - start) / (double(state.iterations()) * kSprites);
    state.counters["ratio"] = ns / kTargetNsPerSprite;
    state.counters["target_ns"] = kTargetNsPerSprite;
}

void BM_SpritesOneSheet(benchmark::State& state) {
    spriteFrame(state, kSprites);
}
void BM_SpritesRunsOf100(benchmark::State& state) {
    spriteFrame(state, 100);
}

const int kSide = 1024;

void BM_ConvertA8R8G8B8ToA8B8G8R8(benchmark::State& state) {
    std::vector<uint8_t> src(kSide * kSide * 4), dst(src.size());
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 7);
    const gr::SurfaceFormat none;
    for (auto _ : state) {
        gr::SurfaceFormat(gr::SurfaceFormat::SURFACE_A8B8G8R8)
            .copyPixels(dst.data(), kSide * 4, none, nullptr, gr::SurfaceFormat::SURFACE_A8R8G8B8,
                        src.data(), kSide * 4, none, nullptr, kSide, kSide);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(src.size()));
}

void BM_MemcpySameBytes(benchmark::State& state) {
    std::vector<uint8_t> src(kSide * kSide * 4), dst(src.size());
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 7);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(src.size()));
}

}  // namespace

BENCHMARK(BM_SpritesOneSheet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpritesRunsOf100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertA8R8G8B8ToA8B8G8R8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond);
