/*
 * Implements the fixture: a log listener that keeps every line and extracts analytics events from
 * debug lines, a fake OS that records requested resolutions, and per-test set-up of folders, paths
 * and environment. A test first lets SetUp run. It then calls start or startOn to build the app
 * over a context, uses run, number, boolean, text or error to drive Lua, and calls frame to
 * advance time. TearDown destroys the app before restoring the globals SetUp changed.
 */
#include "GameTest.h"

#include "TestDevice.h"

#include <io/ByteArrayInputStream.h>
#include <io/detail.h>
#include <lua/LuaException.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

// Engine threads may call this, so every list changes only under the mutex.
void LogLines::onLogEvent(const lang::log::Event& event) {
    std::lock_guard<std::mutex> lock(m_mutex);
    all.push_back(event.message);
    // Only debug lines with the analytics tag feed events and names. Every other line stops after
    // being stored in all.
    if (event.tag != "Flurry" || event.priority != lang::log::DEBUG) return;
    // rfind at position 0 tests for a prefix. For Event {"event":"jump",...}, substr(6) drops the
    // six characters of 'Event ' and keeps the JSON. start lands 9 characters past the match, the
    // length of "event":", so names gets jump.
    if (event.message.rfind("Event ", 0) == 0) {
        events.push_back(event.message.substr(6));
        const size_t start = event.message.find("\"event\":\"") + 9;
        names.push_back(event.message.substr(start, event.message.find('"', start) - start));
    } else if (event.message == "Analytics session started") {
        names.push_back("session");
    }
}

bool LogLines::has(const std::string& line) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::find(all.begin(), all.end(), line) != all.end();
}

// Each requested size is kept in order, and the context is resized when one is set, so tests can
// check both.
void FakeOS::setResolution(int width, int height) {
    resolutions.emplace_back(width, height);
    // As the shells do: the context takes the new size.
    if (context) context->reset(width, height);
}

void GameTest::SetUp() {
    ASSERT_TRUE(audiotest::chooseNullBackEnd());
    std::string pattern = std::filesystem::temp_directory_path().string() + "/gamelayer-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so the string's own buffer becomes the new folder's
    // real name.
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    folder = pattern;
    std::filesystem::create_directory(appData());
    io::detail::setBundlePath(KB_GAMELAYER_BUNDLE);
    io::detail::setAppdataPath(appData());
    DallowmereKova::setKeyFile(KB_GAMELAYER_KEYS);
    // A start without a key file makes the user's: never the real user's.
    const char* before = std::getenv("XDG_CONFIG_HOME");
    m_hadConfig = before != nullptr;
    if (before) m_configBefore = before;
    setenv("XDG_CONFIG_HOME", config().c_str(), 1);
}

void GameTest::TearDown() {
    // The app is destroyed first, while the paths, key file and environment it was built with
    // still hold.
    app.reset();
    // The physics translation limit and its square go back to 2 and 4, so a change made by one
    // test does not carry into the next.
    b2_maxTranslation = 2.f;
    b2_maxTranslationSquared = 4.f;
    DallowmereKova::setKeyFile("");
    if (m_hadConfig)
        setenv("XDG_CONFIG_HOME", m_configBefore.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    io::detail::setBundlePath(".");
    io::detail::setAppdataPath(".");
    // remove_all with an error code does not throw, so a folder that cannot be removed does not
    // fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

std::string GameTest::ownBundle() {
    const std::string root = folder + "/bundle";
    // The copy lives under the test folder, so TearDown's remove_all deletes it along with
    // everything else.
    std::filesystem::copy(KB_GAMELAYER_BUNDLE, root, std::filesystem::copy_options::recursive);
    io::detail::setBundlePath(root);
    return root;
}

void GameTest::start(int width, int height, gr::Context::OrientationType orientation) {
    // The fixture keeps the recording context so tests can read its draws. startOn only receives
    // the raw pointer.
    context = new gr::RecordingContext(width, height, orientation);
    startOn(context.ptr());
}

void GameTest::startOn(gr::Context* drawingContext) {
    os.context = drawingContext;
    framework::App::Configuration config;
    framework::configure(config, os);
    app = std::make_unique<DallowmereKova>(&os, drawingContext);
    // The update with time 0 builds the game. Only after it can the game pointer and its compiled
    // state be checked.
    app->update(0.f, drawingContext, 0);
    game = app->game();
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(game->isCompiled());
}

void GameTest::frame(float dt) {
    app->update(dt, app->context(), 0);
}

void GameTest::run(const std::string& code) {
    io::ByteArrayInputStream in(code.data(), static_cast<int>(code.size()));
    // The text compiles under the chunk name 'test' with the game as its environment. Lua errors
    // propagate as LuaException, which error and frameError catch.
    app->luaState()->compile(in, "test", game);
}

double GameTest::number(const std::string& expression) {
    // The value passes through the global testResult, so each call overwrites the last one. A
    // wrong type records a failure but still returns whatever getNumber gives.
    run("testResult = " + expression);
    EXPECT_TRUE(game->isNumber("testResult")) << expression;
    return game->getNumber("testResult");
}

bool GameTest::boolean(const std::string& expression) {
    run("testResult = " + expression);
    EXPECT_TRUE(game->isBoolean("testResult")) << expression;
    return game->getBoolean("testResult");
}

std::string GameTest::text(const std::string& expression) {
    run("testResult = " + expression);
    return game->getString("testResult");
}

std::string GameTest::error(const std::string& code) {
    try {
        run(code);
    } catch (const lua::LuaException& e) {
        // The exception's text is returned. The empty string below means the code ran without
        // error.
        return e.what();
    }
    return std::string();
}

std::string GameTest::frameError(float dt) {
    try {
        frame(dt);
    } catch (const lua::LuaException& e) {
        return e.what();
    }
    return std::string();
}

void GameTest::createGround() {
    // The box is centred at y 10.5 with height 1, so its top is at y 10. Its seventh argument, 0,
    // is the same one the anchors elsewhere pass for static boxes.
    run("createBox('ground', '', 0, 10.5, 200, 1, 0, 0.5, 0, true, false, 0)");
}
