#pragma once

// What the game layer's fuzz targets share: the game class over a recording
// context, with the keys of the key file made at build time and a bundle and
// an app-data folder of its own. No script runs and no frame is drawn; the
// targets make game objects on the game class's interpreter themselves.

#include "CipherKeys.h"
#include "DallowmereKova.h"
#include "GameLua.h"
#include "NullOS.h"
#include "RecordingContext.h"

#include <lang/Ptr.h>

#include <memory>
#include <string>

namespace gamefuzz {

class Environment {
public:
    // One per process, made on first use and never destroyed.
    static Environment& get();

    const CipherKeys& keys() const { return m_app->cipherKeys(); }
    lua::LuaState& lua() const { return *m_app->luaState(); }
    // The folder of the two below.
    const std::string& folder() const { return m_folder; }
    const std::string& appData() const { return m_appData; }
    const std::string& bundle() const { return m_bundle; }
    gr::RecordingContext& context() const { return *m_context; }
    DallowmereKova& app() const { return *m_app; }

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
    NullOS m_os;
    lang::Ptr<gr::RecordingContext> m_context;
    std::unique_ptr<DallowmereKova> m_app;
};

}  // namespace gamefuzz
