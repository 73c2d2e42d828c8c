#pragma once

// A running game for the tests: the game class over a recording context, the
// bundle of tests/data/gamelayer (packed at build time) with its small game
// script, a fresh app-data folder, the analytics events as the client logs
// them, and services that record what the game asks of them. Its sound plays
// into OpenAL's null device unless the environment chooses another.

#include "DallowmereKova.h"
#include "GameLua.h"
#include "RecordingContext.h"

#include <audio/AudioOutput.h>
#include <framework/OSInterface.h>
#include <game/LuaResources.h>
#include <lang/Ptr.h>
#include <lang/log.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class FakeOS : public framework::OSInterface {
public:
    void loadShaders(const std::string&, bool) override {}
    std::string getDefaultDataPath() override { return std::string(); }
    void setResolution(int width, int height) override;
    void setOrientation(gr::Context::OrientationType) override {}
    void allowSleep(bool allow) override { sleepAllowed = allow; }
    bool isSilentProfile() override { return false; }
    void startUpdate() override { ++updateStarts; }
    void stopUpdate() override { ++updateStops; }
    void setFullscreen(bool value) override { fullscreen = value; }
    bool isFullscreen() const override { return fullscreen; }
    bool captureMouse(bool capture) override { return captured = capture; }
    bool isMouseCaptured() const override { return captured; }
    bool setMousePosition(int, int) override { return false; }
    void setCursor(const std::string&) override {}

    gr::Context* context = nullptr;
    std::vector<std::pair<int, int>> resolutions;
    bool sleepAllowed = true;
    int updateStarts = 0;
    int updateStops = 0;
    bool fullscreen = false;
    bool captured = false;
};

// The log lines of the analytics client and the game's debug lines. Engine
// threads log too: the lists may be read directly only while none runs.
class LogLines : public lang::log::Listener {
public:
    LogLines() { lang::log::addListener(this); }
    ~LogLines() { lang::log::removeListener(this); }
    void onLogEvent(const lang::log::Event& event) override;

    // The JSON of each event ("{"event":...,"parameters":{...}}").
    std::vector<std::string> events;
    // The events' names, with "session" for a session start.
    std::vector<std::string> names;
    std::vector<std::string> all;
    bool has(const std::string& line) const;

private:
    mutable std::mutex m_mutex;
};

class GameTest : public ::testing::Test {
protected:
    static constexpr float STEP = 1.f / 30.f;

    void SetUp() override;
    void TearDown() override;

    // Makes the game and runs its first frame, which only builds it.
    void start(int width = 480, int height = 320,
               gr::Context::OrientationType orientation = gr::Context::ORIENTATION_PORTRAIT);
    // The same over another context, which must outlive the game.
    void startOn(gr::Context* context);
    void frame(float dt = STEP);

    // Runs Lua text with the game table as its environment.
    void run(const std::string& code);
    double number(const std::string& expression);
    bool boolean(const std::string& expression);
    std::string text(const std::string& expression);
    // The error text of running the code, empty when it ran.
    std::string error(const std::string& code);
    // The same of a frame.
    std::string frameError(float dt = STEP);

    GameLua::RenderObjectData* object(const std::string& name) const {
        return game->findObject(name);
    }
    b2Body* body(const std::string& name) const { return object(name)->body; }
    // The registry's audio output, null before one is made.
    audio::AudioOutput* output() const { return app->resources()->getResources().getAudioOutput(); }

    // A wide static floor whose top is at y = 10.
    void createGround();

    // Makes the bundle a copy of the test bundle in the test's own folder,
    // for tests that write into it; returns its root.
    std::string ownBundle();
    // The app-data folder, fresh for each test.
    std::string appData() const { return folder + "/appdata"; }
    // The user's configuration folder ($XDG_CONFIG_HOME), the test's own.
    std::string config() const { return folder + "/config"; }

    std::string folder;
    std::string m_configBefore;
    bool m_hadConfig = false;
    LogLines log;
    FakeOS os;
    lang::Ptr<gr::RecordingContext> context;
    std::unique_ptr<DallowmereKova> app;
    GameLua* game = nullptr;
};
