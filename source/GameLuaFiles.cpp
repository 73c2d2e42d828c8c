// Script and table files of the bundle. Where their text comes from is the
// services' business (the enciphered chain); what happens with it is here.

#include "GameLua.h"

#include "DallowmereKova.h"
#include "GameServices.h"

#include <io/ByteArrayInputStream.h>
#include <lang/Debug.h>
#include <lang/Exception.h>
#include <lang/log.h>
#include <lua/LuaState.h>

void GameLua::loadLuaFile(const std::string& path, const std::string& name, bool intoBlockTable,
                          bool merge) {
    try {
        const std::string text = m_resources->readLuaFile(m_app->path(path));
        io::ByteArrayInputStream in(text.data(), static_cast<int>(text.size()));
        if (name.empty()) {
            read(in);
            return;
        }
        lua::LuaTable table(getState());
        table.read(in);
        if (!intoBlockTable)
            setTable(name, table);
        else if (!merge)
            m_blockTable.setTable(name, table);
        else
            addToBlocksTable(table);
    } catch (lang::Exception& e) {
        lang::Debug::printf("Unable to load lua file %s\n", path.c_str());
        lang::log::log("GameLua", __FILE__, __func__, __LINE__, lang::log::ERROR, "%s", e.what());
        e.showExceptionDialog();
    }
}

void GameLua::compile(const std::string& path) {
    try {
        const std::string file = m_app->path(path);
        const std::string text = m_resources->readLuaFile(file);
        io::ByteArrayInputStream in(text.data(), static_cast<int>(text.size()));
        getState()->compile(in, file, this);
        call("updateValues");
        m_compiled = true;
    } catch (lang::Exception& e) {
        lang::log::log("GameLua", __FILE__, __func__, __LINE__, lang::log::ERROR, "%s", e.what());
        e.showExceptionDialog();
        m_resources->logEvent("Loading gamelogic failed", {{"Reason", e.what()}});
    }
}

void GameLua::createAssets() {
    call("createStartUpAssets");
    if (!m_resources->hasAudioOutput()) return;
    const int limits[][2] = {{1, 4}, {2, 6}, {3, 3}, {4, 5}, {5, 5}};
    for (const auto& limit : limits) m_resources->setClipCountLimit(limit[0], limit[1]);
}
