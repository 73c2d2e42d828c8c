#pragma once

#include <lua/LuaObject.h>

#include <map>
#include <string>
#include <vector>

namespace game {
class Resources;
}

namespace lua {
class LuaState;
}

// Loads and releases sprite sheets and composite sprite sets as the screens
// need them. The scripts name requirement sets (sheets and composite sets),
// make sets current and not current; each asset file keeps a count of the
// current sets that list it and is queued for loading when it gets its first
// and released when it loses its last. The folder of each asset comes from
// the scripts' profile selector, `__selectprofile` of the handler's table.
class DynamicHandler : public lua::LuaObject {
public:
    enum SheetType : int { Invalid = 0, SPRITESHEET = 1, COMPOSPRITESET = 2 };

    struct Sheet {
        std::string path;
        SheetType type = Invalid;
    };

    struct Asset {
        SheetType type = Invalid;
        int ref = 0;
    };

    // The resources must outlive the handler's use (not its destruction).
    DynamicHandler(lua::LuaState* lua, game::Resources& resources, const std::string& basePath);
    ~DynamicHandler() override;

    // The handler's functions; each reads its arguments from the stack.
    int setselector(lua::LuaState* lua);
    int addreq(lua::LuaState* lua);
    int load(lua::LuaState* lua);
    int queueload(lua::LuaState* lua);
    int loadqueued(lua::LuaState* lua);
    int release(lua::LuaState* lua);
    // The reference count's, which the function above would hide.
    using lua::LuaObject::release;
    int delayrelease(lua::LuaState* lua);
    int reload(lua::LuaState* lua);
    int printloaded(lua::LuaState* lua);

    const std::map<std::string, Asset>& currentAssets() const { return m_assets; }
    bool isCurrent(const std::string& id) const { return m_current.count(id) != 0; }

private:
    // Set ids from argument 1: one text, or the texts of a table from 1 on.
    static std::vector<std::string> setIds(lua::LuaState* lua, const char* function);
    std::string pathOf(const std::string& name);
    void makeCurrent(const std::vector<std::string>& ids);
    void makeNotCurrent(const std::vector<std::string>& ids, bool delayed);
    void releaseUnused();
    void releaseAsset(const std::string& path, SheetType type);

    game::Resources& m_resources;
    std::string m_basePath;
    std::map<std::string, std::vector<Sheet>> m_requirements;
    std::map<std::string, Asset> m_assets;
    // The current sets with the entries each one counted when it became
    // current: a set extended later releases only what it took.
    std::map<std::string, std::vector<Sheet>> m_current;
};
