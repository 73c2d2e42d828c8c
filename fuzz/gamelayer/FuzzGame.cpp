/*
 * Builds the single environment that the game-layer fuzz targets share. It makes a scratch folder
 * with an app-data and a bundle folder inside, empties both and points the io layer at them. It
 * also sets the fuzz key file for the game class, writes a game script into the bundle and makes
 * the game class over a recording context. newGame then hands out game objects that use that
 * class's resources and interpreter.
 */
#include "FuzzGame.h"

#include "Packer.h"
#include "ScratchFolder.h"

#include <game/LuaResources.h>
#include <io/detail.h>

#include <filesystem>

namespace gamefuzz {

Environment& Environment::get() {
    static Environment* s_environment = new Environment();
    return *s_environment;
}

Environment::Environment() : m_folder(fuzzfolder::make("gamefuzz")) {
    m_appData = m_folder + "/appdata";
    m_bundle = m_folder + "/bundle";
    // The folders are emptied before the io layer is pointed at them and before the script is
    // written, so the bundle starts with nothing but the script this constructor adds.
    clearFolders();
    io::detail::setBundlePath(m_bundle);
    io::detail::setAppdataPath(m_appData);
    DallowmereKova::setKeyFile(KB_FUZZ_KEYS);
    writeGameScript();
    m_context = new gr::RecordingContext();
    framework::App::Configuration config;
    framework::configure(config, m_os);
    m_app = std::make_unique<DallowmereKova>(&m_os, m_context.ptr());
}

lang::Ptr<GameLua> Environment::newGame() {
    return lang::Ptr<GameLua>(new GameLua(m_app.get(), &m_app->resources()->getResources(),
                                          m_app->luaState(), m_context.ptr()));
}

// The game class refuses to start on a bundle whose script does not read with
// the bundle key; an empty script is all it checks.
void Environment::writeGameScript() const {
    const std::string folder = m_bundle + "/data_iphone/scripts";
    std::filesystem::create_directories(folder);
    const CipherKeys keys = CipherKeys::readFile(KB_FUZZ_KEYS);
    Packer::writeFile(folder + "/gamelogic.lua",
                      Packer::pack({{"gamelogic.lua", ""}}, keys.bundle));
}

void Environment::clearFolders() const {
    std::error_code ignored;
    for (const std::string& folder : {m_appData, m_bundle}) {
        std::filesystem::remove_all(folder, ignored);
        std::filesystem::create_directories(folder, ignored);
    }
}

}  // namespace gamefuzz
