#include "GLFunctions.h"
#include "RecordingContext.h"

#include <gr/Context.h>
#include <gr/gl/EGLView.h>
#include <gr/gl/gles1.h>

#include <benchmark/benchmark.h>

namespace {

const int kSprites = 2000;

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

void report(benchmark::State& state, const gr::Context& context, double glCalls) {
    state.counters["draw_calls"] = context.statistics().drawCalls;
    state.counters["gl_calls"] = glCalls;
    state.SetItemsProcessed(state.iterations() * kSprites);
}

// nullGL: the GL table does nothing, so the time is our code's alone;
// otherwise Mesa draws too and each frame ends with glFinish.
void glFrame(benchmark::State& state, bool nullGL) {
    lang::Ptr<gr::EGLView> view = new gr::EGLView(960, 640, 32, true);
    lang::Ptr<gr::Context> context =
        gr::gles1::GL_createContext(960, 640, gr::Context::ORIENTATION_PORTRAIT, &noPresent);
    lang::Ptr<gr::Image> sheet =
        context->createImage(256, 256, 0, gr::SurfaceFormat::SURFACE_A8B8G8R8, 0);
    std::vector<uint32_t> pixels(256 * 256, 0x80808080);
    sheet->blt(0, 0, pixels.data(), 1024, 0, 256, 256, gr::SurfaceFormat::SURFACE_A8B8G8R8);
    drawFrame(*context, *sheet);
    view->present();
    gr::gles1::GLFunctions::setNull(nullGL);
    unsigned calls = 0;
    for (auto _ : state) {
        context->statistics().reset();
        gr::gles1::GLFunctions::resetCalls();
        drawFrame(*context, *sheet);
        calls = gr::gles1::GLFunctions::totalCalls();
        if (!nullGL) view->present();
    }
    gr::gles1::GLFunctions::setNull(false);
    report(state, *context, calls);
    sheet.reset();
    context.reset();
}

void BM_SpritesGLOnMesa(benchmark::State& state) {
    glFrame(state, false);
}

void BM_SpritesGLOurCode(benchmark::State& state) {
    glFrame(state, true);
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
BENCHMARK(BM_SpritesRecordingContext)->Unit(benchmark::kMillisecond);
