/*
 * Lets Lua scripts declare named requirement sets of sprite sheets and composite sprite sets, then
 * load and release them by set id. addreq reads a table of sets and turns each listed name into a
 * path through the Lua selector function that setselector stores; pathOf throws if none is stored,
 * so setselector must come before any addreq that lists names. load and queueload make sets
 * current and count references per path, so a sheet shared by several current sets is queued once
 * and released only when no current set uses it. loadqueued drains the resource queue in steps.
 */
#include "DynamicHandler.h"

#include <game/Resources.h>
#include <lang/Debug.h>
#include <lua/LuaException.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>
#include <lua/LuaTableVisitor.h>

#include <lua.h>

#include <algorithm>

namespace {

// The key under which setselector stores the selector in this object's Lua table and under which
// pathOf reads it back.
const char* const SELECTOR = "__selectprofile";

// The keys of a table's top-level entries that hold tables.
class GetKeys : public lua::LuaTableVisitor {
public:
    void visit(std::string_view, std::string_view) override {}
    void visit(std::string_view, double) override {}
    void visit(std::string_view, bool) override {}
    void visit(std::string_view) override {}
    void visit(int, std::string_view) override {}
    void visit(int, double) override {}
    void visit(int, bool) override {}
    void visit(int) override {}
    // Only tables at depth 0 become ids, so the nested "sheets" and "compos" lists add none; the
    // depth still counts every table opened so closeTable keeps it balanced.
    void openTable(std::string_view name) override {
        if (m_depth++ == 0) ids.emplace_back(name);
    }
    // A top-level table under a number key is logged and not recorded, but the depth still rises
    // so the matching closeTable brings it back to 0.
    void openTable(int) override {
        if (m_depth++ == 0)
            lang::Debug::printf(
                "Invalid requirement id in dynamic asset profile, should be a string");
    }
    void closeTable() override { --m_depth; }
    void start() override {}
    void end() override {}

    std::vector<std::string> ids;

private:
    int m_depth = 0;
};

// Used only in error messages; any type other than SPRITESHEET reads as a composite set.
const char* typeName(DynamicHandler::SheetType type) {
    return type == DynamicHandler::SPRITESHEET ? "a sprite sheet" : "a composite sprite set";
}

}  // namespace

DynamicHandler::DynamicHandler(lua::LuaState* lua, game::Resources& resources,
                               const std::string& basePath)
    : lua::LuaObject(lua), m_resources(resources), m_basePath(basePath) {
    registerLuaMethod("setselector", this, &DynamicHandler::setselector);
    registerLuaMethod("addreq", this, &DynamicHandler::addreq);
    registerLuaMethod("load", this, &DynamicHandler::load);
    registerLuaMethod("queueload", this, &DynamicHandler::queueload);
    registerLuaMethod("loadqueued", this, &DynamicHandler::loadqueued);
    registerLuaMethod("release", this, &DynamicHandler::release);
    registerLuaMethod("delayrelease", this, &DynamicHandler::delayrelease);
    registerLuaMethod("reload", this, &DynamicHandler::reload);
    registerLuaMethod("printloaded", this, &DynamicHandler::printloaded);
}

DynamicHandler::~DynamicHandler() = default;

// Stores argument 1 raw in this object's table under SELECTOR, replacing any earlier selector; the
// stack is restored on return.
int DynamicHandler::setselector(lua::LuaState* state) {
    lua_State* lua = state->luaState();
    lua::LuaState::checkType(lua, 1, lua::LuaState::FUNCTION);
    lua::LuaStackRestore restore(lua);
    lua_checkstack(lua, 4);
    lua::LuaState::pushTable(lua, this);
    lua_pushstring(lua, SELECTOR);
    lua_pushvalue(lua, 1);
    lua_rawset(lua, -3);
    return 0;
}

// Calls the selector with the name and takes its string or number result as the folder. Example:
// base path "data", selector gives "hd" for "hero": "data/hd/hero.dat"; for "hero.dat" the result
// is the same, with no second extension. Throws if no function is stored or the result is neither
// a string nor a number.
std::string DynamicHandler::pathOf(const std::string& name) {
    lua::LuaState* state = getState();
    lua_State* lua = state->luaState();
    lua::LuaStackRestore restore(lua);
    lua_checkstack(lua, 4);
    lua::LuaState::pushTable(lua, this);
    lua_pushstring(lua, SELECTOR);
    lua_rawget(lua, -2);
    if (lua_type(lua, -1) != LUA_TFUNCTION)
        throw lua::LuaException(lang::Format(
            "addreq: the profile selector is {0}, not a function (set it with setselector)",
            lua::LuaState::toString(static_cast<lua::LuaState::Type>(lua_type(lua, -1)))));
    lua::LuaState::pushString(lua, name);
    state->call(1, 1);
    if (lua_type(lua, -1) != LUA_TSTRING && lua_type(lua, -1) != LUA_TNUMBER)
        throw lua::LuaException(lang::Format(
            "addreq: the profile selector gave {0} for \"{1}\", not a folder name",
            lua::LuaState::toString(static_cast<lua::LuaState::Type>(lua_type(lua, -1))), name));
    const std::string folder = lua_tostring(lua, -1);
    const std::string extension = ".dat";
    const bool hasExtension =
        name.size() >= extension.size() &&
        name.compare(name.size() - extension.size(), std::string::npos, extension) == 0;
    return m_basePath + "/" + folder + "/" + name + (hasExtension ? "" : extension);
}

int DynamicHandler::addreq(lua::LuaState* state) {
    if (state->top() != 1)
        throw lua::LuaException(lang::Format(
            "addreq takes one table of requirement sets, not {0} arguments", state->top()));
    const lua::LuaTable table = state->toTable(1);
    GetKeys keys;
    table.traverse(keys);

    // Every path is built before anything is kept, so a failing selector
    // or a path listed with two types leaves the requirements as they were.
    std::map<std::string, SheetType> types;
    // Seeds the known types from tracked assets and existing requirements, so a path keeps one
    // type across calls as well as within this one.
    for (const auto& asset : m_assets) types[asset.first] = asset.second.type;
    for (const auto& set : m_requirements)
        for (const Sheet& sheet : set.second) types[sheet.path] = sheet.type;
    std::vector<std::pair<std::string, std::vector<Sheet>>> added;
    for (const std::string& id : keys.ids) {
        if (!table.isTable(id)) continue;
        const lua::LuaTable set = table.getTable(id);
        std::vector<Sheet> entries;
        for (const auto& kind :
             {std::make_pair("sheets", SPRITESHEET), std::make_pair("compos", COMPOSPRITESET)}) {
            if (!set.isTable(kind.first)) continue;
            const lua::LuaTable names = set.getTable(kind.first);
            // Reads string entries from index 1 and stops at the first non-string, so anything
            // after a gap or a non-string is ignored.
            for (int i = 1; names.isString(i); ++i) {
                Sheet sheet{pathOf(names.getString(i)), kind.second};
                auto known = types.emplace(sheet.path, sheet.type).first;
                if (known->second != sheet.type)
                    throw lua::LuaException(
                        lang::Format("addreq: sheet type mismatch: {0} is listed as {1} and as {2}",
                                     sheet.path, typeName(known->second), typeName(sheet.type)));
                entries.push_back(sheet);
            }
        }
        // A set with no sheets still gets an entry, so a later load finds it instead of logging it
        // as missing.
        added.emplace_back(id, std::move(entries));
    }
    // Appends rather than replaces: a second addreq with the same id extends the set, and a path
    // listed twice is counted twice by makeCurrent.
    for (auto& set : added) {
        std::vector<Sheet>& listed = m_requirements[set.first];
        listed.insert(listed.end(), set.second.begin(), set.second.end());
    }
    return 0;
}

// A string argument gives one id; a table gives its string entries from index 1 up to the first
// non-string; anything else throws naming the calling function.
std::vector<std::string> DynamicHandler::setIds(lua::LuaState* state, const char* function) {
    lua_State* lua = state->luaState();
    if (lua::LuaState::type(lua, 1) == lua::LuaState::STRING) return {lua_tostring(lua, 1)};
    if (lua::LuaState::type(lua, 1) != lua::LuaState::TABLE)
        throw lua::LuaException(
            lang::Format("{0} takes a set id or a table of set ids, not {1}", function,
                         lua::LuaState::toString(
                             static_cast<lua::LuaState::Type>(lua::LuaState::type(lua, 1)))));
    std::vector<std::string> ids;
    lua::LuaStackRestore restore(lua);
    lua_checkstack(lua, 2);
    for (int i = 1;; ++i) {
        lua_rawgeti(lua, 1, i);
        if (lua_type(lua, -1) != LUA_TSTRING) break;
        ids.push_back(lua_tostring(lua, -1));
        lua_pop(lua, 1);
    }
    return ids;
}

// An id already current is skipped, so loading it again does not count its sheets twice. Only a
// path's first reference queues its creation.
void DynamicHandler::makeCurrent(const std::vector<std::string>& ids) {
    for (const std::string& id : ids) {
        auto set = m_requirements.find(id);
        if (set == m_requirements.end()) {
            lang::Debug::printf("Asset requirements missing for %s\n", id.c_str());
            continue;
        }
        if (m_current.count(id)) continue;
        for (const Sheet& sheet : set->second) {
            Asset& asset = m_assets[sheet.path];
            // The type is set when the path is first tracked; addreq's type check keeps later
            // listings from disagreeing.
            if (asset.type == Invalid) asset.type = sheet.type;
            if (asset.ref++ != 0) continue;
            if (sheet.type == SPRITESHEET)
                m_resources.queueCreateSpriteSheet(sheet.path);
            else
                m_resources.queueCreateCompoSpriteSet(sheet.path);
        }
        // A copy of the sheets is kept so that release takes back exactly the references added
        // here, even if addreq extends the set afterwards.
        m_current[id] = set->second;
    }
}

// An Invalid type releases nothing.
void DynamicHandler::releaseAsset(const std::string& path, SheetType type) {
    if (type == SPRITESHEET)
        m_resources.releaseSpriteSheet(path);
    else if (type == COMPOSPRITESET)
        m_resources.releaseCompoSpriteSet(path);
}

// Runs after makeCurrent, so a sheet that delayrelease left at 0 but this load took again has a
// count of 1 and stays. Paths stay in m_assets at 0, so each call releases them again.
void DynamicHandler::releaseUnused() {
    for (const auto& asset : m_assets)
        if (asset.second.ref == 0) releaseAsset(asset.first, asset.second.type);
}

// Ids that are known but not current are skipped silently. With delayed set, a sheet reaching 0
// stays loaded until the next load or queueload calls releaseUnused.
void DynamicHandler::makeNotCurrent(const std::vector<std::string>& ids, bool delayed) {
    for (const std::string& id : ids) {
        if (!m_requirements.count(id)) {
            lang::Debug::printf("Asset requirements missing for %s\n", id.c_str());
            continue;
        }
        auto current = m_current.find(id);
        if (current == m_current.end()) continue;
        for (const Sheet& sheet : current->second) {
            Asset& asset = m_assets[sheet.path];
            if (--asset.ref == 0 && !delayed) releaseAsset(sheet.path, sheet.type);
        }
        m_current.erase(current);
    }
}

// Loads everything queued at once, including queued work not made by this call.
int DynamicHandler::load(lua::LuaState* state) {
    makeCurrent(setIds(state, "load"));
    releaseUnused();
    m_resources.loadAllQueued();
    return 0;
}

// Leaves the queue for loadqueued to drain over several calls.
int DynamicHandler::queueload(lua::LuaState* state) {
    makeCurrent(setIds(state, "queueload"));
    releaseUnused();
    return 0;
}

// An optional count caps the loads: missing or nil loads the whole queue, a value that is not
// above 0 (NaN included) loads none. Example: 5 queued, argument 2.7 gives 2 loads; argument 9
// gives 5. The number loaded is returned to Lua.
int DynamicHandler::loadqueued(lua::LuaState* state) {
    const int queued = m_resources.queueSize();
    int count = queued;
    if (state->top() >= 1 && !state->isNil(1)) {
        const float n = state->toNumber(1);
        if (!(n > 0.f))
            count = 0;
        else if (n < static_cast<float>(queued))
            count = static_cast<int>(n);
    }
    for (int i = 0; i < count; ++i) m_resources.loadQueued();
    state->pushNumber(static_cast<float>(count));
    return 1;
}

int DynamicHandler::release(lua::LuaState* state) {
    makeNotCurrent(setIds(state, "release"), false);
    return 0;
}

int DynamicHandler::delayrelease(lua::LuaState* state) {
    makeNotCurrent(setIds(state, "delayrelease"), true);
    return 0;
}

// Releases and then recreates every tracked path, including those at 0 references, without going
// through the queue.
int DynamicHandler::reload(lua::LuaState*) {
    for (const auto& asset : m_assets) releaseAsset(asset.first, asset.second.type);
    // Sheets first: composite sets take their parts from the loaded sprites.
    for (const auto& asset : m_assets)
        if (asset.second.type == SPRITESHEET) m_resources.createSpriteSheet(asset.first, false);
    for (const auto& asset : m_assets)
        if (asset.second.type == COMPOSPRITESET)
            m_resources.createCompoSpriteSet(asset.first, false);
    return 0;
}

// Prints the ids of the current sets, not their sheets.
int DynamicHandler::printloaded(lua::LuaState*) {
    lang::Debug::printf("Currently loaded:\n");
    for (const auto& set : m_current) lang::Debug::printf("  %s\n", set.first.c_str());
    return 0;
}
