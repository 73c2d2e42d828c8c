/*
 * Sets up a bench bundle with a do-nothing game script and a recording context. It then constructs
 * the app over them and runs its first update.
 */
#include "BenchGame.h"

#include "BenchBundle.h"

namespace {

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

lang::Ptr<gr::RecordingContext> configured(NullOS& os) {
    // Static, so the bundle is created once per process, on the first BenchGame, and every later
    // one shares it.
    static const BenchBundle bundle =
        makeBenchBundle({{"data_iphone/scripts/gamelogic.lua", SCRIPT}});
    framework::App::Configuration config;
    framework::configure(config, os);
    return new gr::RecordingContext();
}

}  // namespace

// m_os is declared before m_context, so it exists when configured receives it.
BenchGame::BenchGame() : m_context(configured(m_os)), m_app(&m_os, m_context.ptr()) {
    m_app.update(0.f, m_context.ptr(), 0);
}
