// The bare physics world of the pyramid bench at 1,000 blocks, stepped
// alone, and stepped while the same process draws each frame through the
// OpenGL ES 1.1 back end on Mesa: a sprite per body, the frame finished, and
// once more with the frame read back as a window shows it. The step's time
// with drawing over its time alone is the ratio; its target is 1.03. The
// page faults and preemptions the steps suffer show what drawing can do to
// the step's memory and CPU.

#include "BarePyramid.h"
#include "BenchClock.h"

#include <gr/Context.h>
#include <gr/SurfaceFormat.h>
#include <gr/gl/EGLView.h>
#include <gr/gl/gles1.h>

#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <sys/resource.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

const int BLOCKS = 1000;
const int FRAMES = 300;
const int ROUNDS = 3;
const double TARGET = 1.03;
const float STEP = 1.f / 30.f;
const int WIDTH = 960;
const int HEIGHT = 640;

enum Drawing { ALONE, DRAWN, READ_BACK };

void noPresent() {}

// The view, the context and the sheet every body's sprite comes from.
struct Screen {
    lang::Ptr<gr::EGLView> view = new gr::EGLView(WIDTH, HEIGHT, 32, true);
    lang::Ptr<gr::Context> context =
        gr::gles1::GL_createContext(WIDTH, HEIGHT, gr::Context::ORIENTATION_PORTRAIT, &noPresent);
    lang::Ptr<gr::Image> sheet =
        context->createImage(256, 256, 0, gr::SurfaceFormat::SURFACE_A8B8G8R8, 0);
    std::vector<unsigned char> pixels = std::vector<unsigned char>(size_t(WIDTH) * HEIGHT * 4);

    Screen() {
        std::vector<uint32_t> texels(256 * 256, 0x80808080);
        sheet->blt(0, 0, texels.data(), 1024, 0, 256, 256, gr::SurfaceFormat::SURFACE_A8B8G8R8);
    }
    ~Screen() {
        sheet.reset();
        context.reset();
    }

    void frame(const b2World& world, bool readBack) {
        context->clear(0xFF203040, true, true, false);
        int cell = 0;
        for (const b2Body* body = world.GetBodyList(); body; body = body->GetNext(), ++cell) {
            const b2Vec2 p = body->GetPosition();
            sheet->draw(context.ptr(), WIDTH / 2 + p.x * 16, p.y * 16, cell % 8 * 32,
                        cell / 8 % 8 * 32, 32, 32, 16, 16);
        }
        context->present();
        view->present();
        if (readBack) view->readPixels(pixels.data());
    }
};

struct Counts {
    long faults = 0;
    long preemptions = 0;
};

Counts counts() {
    rusage usage;
    getrusage(RUSAGE_THREAD, &usage);
    return {usage.ru_minflt + usage.ru_majflt, usage.ru_nivcsw};
}

struct Run {
    double stepMillis = 0.0;
    double faults = 0.0;
    double preemptions = 0.0;
};

// A new world settling for FRAMES frames; only the steps are timed.
Run settle(Screen& screen, Drawing drawing) {
    std::unique_ptr<b2World> world = barePyramidWorld(BLOCKS);
    Run run;
    for (int frame = 0; frame < FRAMES; ++frame) {
        const Counts before = counts();
        const double start = threadMillis();
        world->Step(STEP, 10, 10);
        world->ClearForces();
        run.stepMillis += threadMillis() - start;
        const Counts after = counts();
        run.faults += after.faults - before.faults;
        run.preemptions += after.preemptions - before.preemptions;
        if (drawing != ALONE) screen.frame(*world, drawing == READ_BACK);
    }
    run.stepMillis /= FRAMES;
    run.faults /= FRAMES;
    run.preemptions /= FRAMES;
    return run;
}

void PhysicsBesideDrawing(benchmark::State& state) {
    Screen screen;
    std::vector<double> millis[3], faults[3], preemptions[3];
    for (auto _ : state) {
        for (int round = 0; round < ROUNDS; ++round) {
            for (Drawing drawing : {ALONE, DRAWN, READ_BACK}) {
                const Run run = settle(screen, drawing);
                millis[drawing].push_back(run.stepMillis);
                faults[drawing].push_back(run.faults);
                preemptions[drawing].push_back(run.preemptions);
            }
        }
    }
    state.counters["step_ms"] = median(millis[ALONE]);
    state.counters["step_ms_drawing"] = median(millis[DRAWN]);
    state.counters["step_ms_reading_back"] = median(millis[READ_BACK]);
    state.counters["ratio"] = median(millis[DRAWN]) / median(millis[ALONE]);
    state.counters["ratio_reading_back"] = median(millis[READ_BACK]) / median(millis[ALONE]);
    state.counters["target"] = TARGET;
    state.counters["step_faults_per_frame"] = median(faults[ALONE]);
    state.counters["step_faults_per_frame_drawing"] = median(faults[DRAWN]);
    state.counters["step_preemptions_per_frame"] = median(preemptions[ALONE]);
    state.counters["step_preemptions_per_frame_drawing"] = median(preemptions[DRAWN]);
}

BENCHMARK(PhysicsBesideDrawing)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
