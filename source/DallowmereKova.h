#pragma once

#include "CipherKeys.h"

#include <framework/App.h>
#include <lang/Ptr.h>
#include <lua/LuaState.h>

#include <memory>
#include <string>

class GameCenter;
class GameLua;

namespace game {
class LuaResources;
}

namespace flurry {
class Flurry;
}

namespace gr {
class Context;
}

// The game's application object: builds the game on its first frame, then
// turns touches, the wheel and keys into zoom and Lua key tables, lets the game
// object advance and draws the frame.
class DallowmereKova : public framework::App {
public:
    // The context must outlive the application. Reads the key file: one that is missing or not well
    // formed throws lang::Exception naming the file and the problem, and the game does not start.
    DallowmereKova(framework::OSInterface* os, gr::Context* context);
    ~DallowmereKova() override;

    // The key file of the data cipher (CipherKeys). The configuration names
    // one relative to the bundle root for the data's key, and the save key
    // is the user's (CipherKeys::userSaveKey); a path set here (from the
    // command line, relative to the working folder) gives both keys in their
    // place. Empty: the configured one and the user's.
    static void setKeyFile(const std::string& path);
    // The app-data name of the JSON-lines file the analytics events are
    // appended to; empty (the default): the log only.
    static void setAnalyticsFile(const std::string& name);

    void update(float dt, gr::Context* context, int flags) override;
    void keyDown(KeyType key) override;
    void keyUp(KeyType key) override;
    void orientationChanged() override;
    void mouseMove(int x, int y) override;
    void mouseWheel(int delta) override;
    void activate(bool active) override;
    bool activateAudio(bool active) override;

    GameLua* game() const { return m_game.ptr(); }
    // Made on the first frame, also without a game network.
    GameCenter* gameCenter() const { return m_gameCenter.get(); }
    lua::LuaState* luaState() const { return m_lua.ptr(); }
    // The `res` table and the resource registry behind it.
    game::LuaResources* resources() const { return m_resources.ptr(); }
    flurry::Flurry* flurry() const { return m_flurry.ptr(); }
    const CipherKeys& cipherKeys() const { return m_keys; }
    gr::Context* context() const { return m_context; }
    bool initialized() const { return m_initState != 0; }

    // Zoom and audio state shared with the game object.
    float worldScale() const { return m_worldScale; }
    float prevWorldScale() const { return m_prevWorldScale; }
    void setWorldScale(float scale) { m_worldScale = scale; }
    void setPrevWorldScale(float scale) { m_prevWorldScale = scale; }
    void setMaxWorldScale(float scale) { m_maxWorldScale = scale; }
    void setMultitouchWheelSimulation(bool enabled) { m_multitouchWheelSimulation = enabled; }
    void setSmoothZooming(bool enabled) { m_smoothZooming = enabled; }
    bool audioActive() const { return m_audioActive; }

    // The surface size at start-up in the order that setResolution takes it:
    // what the full resolution goes back to.
    int fullWidth() const { return m_fullWidth; }
    int fullHeight() const { return m_fullHeight; }

private:
    void initialize(gr::Context* context);
    void updateGame(float dt, gr::Context* context);
    void drawGame(gr::Context* context);
    void updateZoom(float dt);
    void updatePinch();
    void exportKeys();
    void updateVolumeKeys();
    void switchResolution(gr::Context* context);
    void logDeviceInfo();

    float m_worldScale = 1.f;
    float m_prevWorldScale = 1.f;
    bool m_audioActive = false;
    bool m_multitouchWheelSimulation = false;
    // Nothing assigns it: 0 keeps the wheel active.
    int m_inputMode = 0;
    float m_maxWorldScale = 100.f;
    float m_zoomStartScale = 1.f;
    float m_zoomTargetScale = 1.f;
    float m_zoomTime = -1.f;
    float m_zoomDuration = -1.f;
    bool m_smoothZooming = false;
    bool m_keyPressedFlags[KEY_COUNT];
    bool m_keyReleasedFlags[KEY_COUNT];
    gr::Context* m_context;
    int m_initState = 0;
    bool m_zooming = false;
    float m_pinchStartDistance = 0.f;
    float m_pinchStartScale = 1.f;
    int m_fullWidth = 0;
    int m_fullHeight = 0;

    CipherKeys m_keys;
    lang::Ptr<flurry::Flurry> m_flurry;
    lang::Ptr<lua::LuaState> m_lua;
    lang::Ptr<game::LuaResources> m_resources;
    lang::Ptr<GameLua> m_game;
    std::unique_ptr<GameCenter> m_gameCenter;
};
