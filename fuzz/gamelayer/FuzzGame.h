#pragma once

// What the game layer's fuzz targets share: the game class over a recording
// context, with the keys of the key file made at build time and a bundle and
// an app-data folder of its own. No script runs and no frame is drawn; the
// targets make game objects on the game class's interpreter themselves.

#include "CipherKeys.h"
#include "DallowmereKova.h"
#include "GameLua.h"
#include "RecordingContext.h"

#include <framework/OSInterface.h>
#include <lang/Ptr.h>

#include <memory>
#include <string>

namespace gamefuzz {

class FuzzOS : public framework::OSInterface {
public:
    void loadShaders(const std::string&, bool) override {}
    std::string getDefaultDataPath() override { return std::string(); }
    void setResolution(int, int) override {}
    void setOrientation(gr::Context::OrientationType) override {}
    void allowSleep(bool) override {}
    bool isSilentProfile() override { return false; }
    void startUpdate() override {}
    void stopUpdate() override {}
    void setFullscreen(bool value) override { m_fullscreen = value; }
    bool isFullscreen() const override { return m_fullscreen; }
    bool captureMouse(bool capture) override { return m_captured = capture; }
    bool isMouseCaptured() const override { return m_captured; }
    bool setMousePosition(int, int) override { return false; }
    void setCursor(const std::string&) override {}

private:
    bool m_fullscreen = false;
    bool m_captured = false;
};

class Environment {
public:
    // One per process, made on first use and never destroyed.
    static Environment& get();

    const CipherKeys& keys() const { return m_app->cipherKeys(); }
    lua::LuaState& lua() const { return *m_app->luaState(); }
    const std::string& appData() const { return m_appData; }
    const std::string& bundle() const { return m_bundle; }

    // A new game object; when it goes it saves into the app-data folder.
    lang::Ptr<GameLua> newGame();
    // Empties both folders, so that what a run wrote does not pile up.
    void clearFolders() const;

private:
    Environment();
    void writeGameScript() const;

    std::string m_folder;
    std::string m_appData;
    std::string m_bundle;
    FuzzOS m_os;
    lang::Ptr<gr::RecordingContext> m_context;
    std::unique_ptr<DallowmereKova> m_app;
};

}  // namespace gamefuzz
