#include "GLFunctions.h"
#include "RecordingContext.h"
#include "gles2/GLFunctions.h"

#include <gr/Context.h>
#include <gr/gl/EGLView.h>
#include <gr/gl/gles1.h>
#include <gr/gl/gles2.h>
#include <io/detail.h>

#include <benchmark/benchmark.h>

#include <time.h>

#include <string>

namespace {

const int kSprites = 2000;
// Our CPU time for a frame on OpenGL ES 2.0 against OpenGL ES 1.1.
const double kTargetRatio = 1.2;

void noPresent() {}

// One frame: kSprites 32 x 32 cells of one 256 x 256 sheet spread over a
// 960 x 640 screen, then present.
void drawFrame(gr::Context& context, gr::Image& sheet) {
    context.clear(0xFF000000, true, true, false);
    for (int i = 0; i < kSprites; ++i) {
        const int cell = i % 64;
        sheet.draw(&context, float(i * 37 % 928), float(i * 53 % 608), cell % 8 * 32, cell / 8 * 32,
                   32, 32, 32, 32);
    }
    context.present();
}

// A headless view and context of one renderer with the sheet, its first
// frame drawn (the ES 2.0 effects are read and linked then).
struct BackEnd {
    int renderer;
    lang::Ptr<gr::EGLView> view;
    lang::Ptr<gr::Context> context;
    lang::Ptr<gr::Image> sheet;

    explicit BackEnd(int r) : renderer(r) {
        io::detail::setBundlePath(std::string(KB_SOURCE_DIR) + "/data/sample");
        view = new gr::EGLView(960, 640, 32, true, std::vector<int>(1, renderer));
        context = renderer == 0 ? gr::gles1::GL_createContext(
                                      960, 640, gr::Context::ORIENTATION_PORTRAIT, &noPresent)
                                : gr::gles2::GL_createContext(
                                      960, 640, gr::Context::ORIENTATION_PORTRAIT, &noPresent);
        context->setShaderPath("shaders/");
        sheet = context->createImage(256, 256, 0, gr::SurfaceFormat::SURFACE_A8B8G8R8, 0);
        std::vector<uint32_t> pixels(256 * 256, 0x80808080);
        sheet->blt(0, 0, pixels.data(), 1024, 0, 256, 256, gr::SurfaceFormat::SURFACE_A8B8G8R8);
        drawFrame(*context, *sheet);
        view->present();
    }

    ~BackEnd() {
        setNull(false);
        view->makeCurrent();
        sheet.reset();
        context.reset();
        view.reset();
    }

    void setNull(bool null) {
        if (renderer == 0)
            gr::gles1::GLFunctions::setNull(null);
        else
            gr::gles2::GLFunctions::setNull(null);
    }

    void resetCalls() {
        renderer == 0 ? gr::gles1::GLFunctions::resetCalls() : gr::gles2::GLFunctions::resetCalls();
    }

    unsigned calls() const {
        return renderer == 0 ? gr::gles1::GLFunctions::totalCalls()
                             : gr::gles2::GLFunctions::totalCalls();
    }

    // One frame; the GL calls it made.
    unsigned frame() {
        context->statistics().reset();
        resetCalls();
        drawFrame(*context, *sheet);
        return calls();
    }
};

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void report(benchmark::State& state, const gr::Context& context, double glCalls) {
    state.counters["draw_calls"] = context.statistics().drawCalls;
    state.counters["gl_calls"] = glCalls;
    state.SetItemsProcessed(state.iterations() * kSprites);
}

// nullGL: the GL table does nothing, so the time is our code's alone;
// otherwise Mesa draws too and each frame ends with the GL's finish.
void glFrame(benchmark::State& state, int renderer, bool nullGL) {
    BackEnd backEnd(renderer);
    backEnd.setNull(nullGL);
    unsigned calls = 0;
    for (auto _ : state) {
        calls = backEnd.frame();
        if (!nullGL) backEnd.view->present();
    }
    report(state, *backEnd.context, calls);
}

void BM_SpritesGLOnMesa(benchmark::State& state) {
    glFrame(state, 0, false);
}

void BM_SpritesGLOurCode(benchmark::State& state) {
    glFrame(state, 0, true);
}

void BM_SpritesGLES2OnMesa(benchmark::State& state) {
    glFrame(state, 1, false);
}

void BM_SpritesGLES2OurCode(benchmark::State& state) {
    glFrame(state, 1, true);
}

// Both back ends in one run, frame for frame, with null GL tables: our CPU
// time per frame for each, their ratio next to its target, and the GL calls
// each frame makes.
void BM_SpritesOurCodeES2AgainstES1(benchmark::State& state) {
    BackEnd es1(0);
    BackEnd es2(1);
    es1.setNull(true);
    es2.setNull(true);
    double seconds[2] = {0, 0};
    unsigned calls[2] = {0, 0};
    for (auto _ : state) {
        BackEnd* backEnds[2] = {&es1, &es2};
        for (int i = 0; i < 2; ++i) {
            const double start = threadSeconds();
            calls[i] = backEnds[i]->frame();
            seconds[i] += threadSeconds() - start;
        }
    }
    const double frames = double(state.iterations());
    state.counters["es1_cpu_ms"] = seconds[0] / frames * 1e3;
    state.counters["es2_cpu_ms"] = seconds[1] / frames * 1e3;
    state.counters["ratio"] = seconds[0] > 0 ? seconds[1] / seconds[0] : 0;
    state.counters["target"] = kTargetRatio;
    state.counters["es1_gl_calls"] = calls[0];
    state.counters["es2_gl_calls"] = calls[1];
}

void BM_SpritesRecordingContext(benchmark::State& state) {
    gr::RecordingContext context(960, 640);
    context.setRecordVertices(false);
    lang::Ptr<gr::Image> sheet =
        context.createImage(256, 256, 0, gr::SurfaceFormat::SURFACE_A8B8G8R8, 0);
    for (auto _ : state) {
        context.statistics().reset();
        context.clearDraws();
        drawFrame(context, *sheet);
    }
    state.counters["draw_calls"] = double(context.draws().size());
    state.SetItemsProcessed(state.iterations() * kSprites);
}

}  // namespace

BENCHMARK(BM_SpritesGLOnMesa)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpritesGLOurCode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpritesGLES2OnMesa)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpritesGLES2OurCode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpritesOurCodeES2AgainstES1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpritesRecordingContext)->Unit(benchmark::kMillisecond);
