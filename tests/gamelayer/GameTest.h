#pragma once

// A running game for the tests: the game class over a recording context, the
// bundle of tests/data/gamelayer with its small game script, and services that
// record what the game asks of them.

#include "DallowmereKova.h"
#include "GameLua.h"
#include "GameServices.h"
#include "RecordingContext.h"

#include <framework/OSInterface.h>
#include <lang/Ptr.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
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
    void startUpdate() override {}
    void stopUpdate() override {}
    void setFullscreen(bool value) override { fullscreen = value; }
    bool isFullscreen() const override { return fullscreen; }
    bool captureMouse(bool capture) override { return captured = capture; }
    bool isMouseCaptured() const override { return captured; }
    bool setMousePosition(int, int) override { return false; }
    void setCursor(const std::string&) override {}

    gr::Context* context = nullptr;
    std::vector<std::pair<int, int>> resolutions;
    bool sleepAllowed = true;
    bool fullscreen = false;
    bool captured = false;
};

// Records the service calls in order; sounds and the audio output are kept
// as a tiny mixer would keep them.
class RecordingServices : public GameServices {
public:
    void startSession() override { calls.push_back("startSession"); }
    void endSession() override { calls.push_back("endSession"); }
    void logEvent(const std::string& name,
                  const std::map<std::string, std::string>& parameters) override {
        calls.push_back("event " + name);
        events.emplace_back(name, parameters);
    }
    bool isGameCenterAvailable() override { return gameCenter; }
    void firstInit() override { calls.push_back("firstInit"); }
    std::string getModel() override { return "test-model"; }
    std::string getOSVersion() override { return "1.2"; }
    std::string getUniqueID() override { return "ID0123"; }
    void loadLocale(const std::string& set, const std::string& code) override {
        calls.push_back("loadLocale " + set + " " + code);
    }
    void useLocale(const std::string& code) override { calls.push_back("useLocale " + code); }
    void setMasterVolume(float volume) override {
        GameServices::setMasterVolume(volume);
        calls.push_back("setMasterVolume");
    }
    void appStarted() override { calls.push_back("appStarted"); }
    void savePersistentTable(const lua::LuaTable&, const std::string& file) override {
        calls.push_back("save " + file);
    }
    void loadPersistentTable(lua::LuaTable&, const std::string& file) override {
        calls.push_back("load " + file);
    }
    bool hasAudioOutput() override { return audioOutput; }
    void startAudioOutput() override { ++audioStarts; }
    bool isAudioPlaying(const std::string& name) override { return playing.count(name) != 0; }
    int playAudio(const std::string& name, float volume, bool loop, int track) override {
        playing[name] = volume;
        plays.push_back(name + (loop ? " loop " : " once ") + std::to_string(track));
        return ++lastPlayId;
    }
    void stopAudio(const std::string& name) override { playing.erase(name); }
    void setClipVolume(int, float volume) override { lastClipVolume = volume; }
    bool canOpenProgram(const std::string& url) override { return url == installedScheme; }
    std::string readLuaFile(const std::string& path) override {
        reads.push_back(path);
        return GameServices::readLuaFile(path);
    }

    std::vector<std::string> calls;
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> events;
    std::vector<std::string> reads;
    bool gameCenter = false;
    bool audioOutput = false;
    int audioStarts = 0;
    std::map<std::string, float> playing;
    std::vector<std::string> plays;
    int lastPlayId = 0;
    float lastClipVolume = -1.f;
    std::string installedScheme;
};

class GameTest : public ::testing::Test {
protected:
    static constexpr float STEP = 1.f / 30.f;

    void SetUp() override;
    void TearDown() override;

    // Makes the game and runs its first frame, which only builds it.
    void start(int width = 480, int height = 320,
               gr::Context::OrientationType orientation = gr::Context::ORIENTATION_PORTRAIT);
    void frame(float dt = STEP);

    // Runs Lua text with the game table as its environment.
    void run(const std::string& code);
    double number(const std::string& expression);
    bool boolean(const std::string& expression);
    std::string text(const std::string& expression);
    // The error text of running the code, empty when it ran.
    std::string error(const std::string& code);

    GameLua::RenderObjectData* object(const std::string& name) const {
        return game->findObject(name);
    }
    b2Body* body(const std::string& name) const { return object(name)->body; }

    // A wide static floor whose top is at y = 10.
    void createGround();

    FakeOS os;
    RecordingServices services;
    lang::Ptr<gr::RecordingContext> context;
    std::unique_ptr<DallowmereKova> app;
    GameLua* game = nullptr;
};
