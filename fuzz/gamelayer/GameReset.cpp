/*
 * Records what a freshly made game object looks like and brings a used one back to that state. The
 * constructor copies the game table into a registry table, notes the game's settings and runs one
 * reset whose fingerprint becomes the reference. Each reset puts back the settings, the
 * application's zoom and window state, the physics limit and the render state. It then renews the
 * world, restores the changed fields, empties the folders and compares a new fingerprint with the
 * stored one. describe and fingerprint both go through walk; describe sorts the field texts for a
 * readable dump, and fingerprint sums their hashes so that Lua's table order does not matter.
 */
#include "GameReset.h"

#include <gr/RenderState2D.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>

#include <box2d/box2d.h>
#include <lauxlib.h>
#include <lua.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

namespace gamefuzz {

namespace {

namespace fs = std::filesystem;

// Deep enough for every table a native makes; _G, which a bound object
// holds, is cut short.
const int DEPTH = 4;

// Appends the value at index as text. Each table goes into seen before its pairs are walked and is
// never taken out, so a cycle, or a table met twice anywhere, writes {again}; at DEPTH a table's
// contents are cut to {...}.
void describe(lua_State* lua, int index, int depth, std::vector<const void*>& seen,
              std::string& out) {
    // Made absolute because the pushes below would move what a negative index points at; for
    // example, index -2 with a top of 5 becomes 4.
    if (index < 0) index = lua_gettop(lua) + index + 1;
    char number[32];
    switch (lua_type(lua, index)) {
        case LUA_TNIL:
            out += "nil";
            break;
        case LUA_TBOOLEAN:
            out += lua_toboolean(lua, index) ? "true" : "false";
            break;
        case LUA_TNUMBER:
            // Read with lua_tonumber, which leaves a number key unconverted so the caller's
            // lua_next still finds it; %.17g gives every digit of a double, so different numbers
            // never print alike.
            std::snprintf(number, sizeof number, "%.17g",
                          static_cast<double>(lua_tonumber(lua, index)));
            out += number;
            break;
        case LUA_TSTRING: {
            size_t size = 0;
            const char* text = lua_tolstring(lua, index, &size);
            // The length prefix keeps strings that contain quotes, commas or '=' from blending
            // into the text around them; for example, "a=b" writes 3'a=b.
            out += std::to_string(size) + "'";
            out.append(text, size);
            break;
        }
        case LUA_TTABLE: {
            const void* table = lua_topointer(lua, index);
            if (depth >= DEPTH) {
                out += "{...}";
            } else if (std::find(seen.begin(), seen.end(), table) != seen.end()) {
                out += "{again}";
            } else {
                seen.push_back(table);
                lua_checkstack(lua, 4);
                out += '{';
                lua_pushnil(lua);
                while (lua_next(lua, index)) {
                    // Key and value go down one level, so the DEPTH check counts nesting; only the
                    // value is popped, because lua_next needs the key left in place.
                    describe(lua, -2, depth + 1, seen, out);
                    out += '=';
                    describe(lua, -1, depth + 1, seen, out);
                    out += ',';
                    lua_pop(lua, 1);
                }
                out += '}';
            }
            break;
        }
        case LUA_TFUNCTION:
            out += lua_iscfunction(lua, index) ? "native" : "function";
            break;
        default:
            // Userdata and any other kind appear by type name only, with no address, as the header
            // promises.
            out += lua_typename(lua, lua_type(lua, index));
    }
}

// Appends " label=value"; %.9g is enough digits for a float to read back exactly, so a float
// setting that changes always changes the text.
void add(std::string& out, const char* label, double value) {
    char text[48];
    std::snprintf(text, sizeof text, " %s=%.9g", label, value);
    out += text;
}

// FNV-1a: each byte is xored in and the hash is then multiplied by the 64-bit prime.
uint64_t hash(const std::string& text) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return h;
}

// What the natives change outside the game object, as the process started:
// taken when the first game object is, since a later one finds the changes
// of the inputs before it.
struct StartingState {
    float worldScale;
    float prevWorldScale;
    bool fullscreen;
    bool captured;
    float maxTranslation;
    gr::RenderState2D renderState;
};

const StartingState& startingState(Environment& environment) {
    // A function-local static, filled on the first call only; every later call returns those same
    // values, however the application has changed since.
    static const StartingState s_starting{
        environment.app().worldScale(),
        environment.app().prevWorldScale(),
        environment.app().osInterface()->isFullscreen(),
        environment.app().osInterface()->isMouseCaptured(),
        b2_maxTranslation,
        environment.context().getRenderState2D(),
    };
    return s_starting;
}

// The type is checked first, so lua_tostring never converts a number key in place, which would
// break the traversal that holds it.
bool isObjectsKey(lua_State* lua, int index) {
    return lua_type(lua, index) == LUA_TSTRING &&
           std::strcmp(lua_tostring(lua, index), "objects") == 0;
}

}  // namespace

void describeValue(lua_State* lua, int index, std::string& out, const void* leftOut) {
    // seen starts with leftOut, so that table reads {again} wherever it appears; a null leftOut
    // matches no table.
    std::vector<const void*> seen{leftOut};
    describe(lua, index, 0, seen, out);
}

GameReset::GameReset(Environment& environment, GameLua& game)
    : m_environment(environment),
      m_editing(game.isEditing()),
      m_deterministicPhysics(game.deterministicPhysics()),
      m_simulationScale(game.physicsSimulationScale()),
      m_topLeftX(game.topLeftX()),
      m_topLeftY(game.topLeftY()),
      m_worldScale(game.worldScale()) {
    // Fixes the starting state before this game's reset below changes any of it.
    startingState(environment);
    if (!files().empty()) {
        std::fprintf(stderr, "natives fuzz: the folders of a new game object are not empty\n");
        std::abort();
    }
    lua_State* lua = environment.lua().luaState();
    // Copies each pair of the game table into a new table. After lua_next, the key is duplicated
    // and moved below the value, so rawset stores key=value in the copy while the original key
    // stays for the next step. The copy is left on top for luaL_ref.
    lua::LuaStackRestore restore(lua);
    lua_checkstack(lua, 6);
    lua_newtable(lua);
    lua::LuaState::pushTable(lua, &game);
    lua_pushnil(lua);
    while (lua_next(lua, -2)) {
        lua_pushvalue(lua, -2);
        lua_insert(lua, -2);
        lua_rawset(lua, -5);
    }
    lua_pop(lua, 1);
    m_fields = luaL_ref(lua, LUA_REGISTRYINDEX);
    // The first reset runs here too, so the stored fingerprint is that of a game already reset
    // once, the same state that later resets are compared with.
    reset(game);
    m_fingerprint = fingerprint(game);
}

GameReset::~GameReset() {
    // Frees the registry slot that holds the copied table.
    luaL_unref(m_environment.lua().luaState(), LUA_REGISTRYINDEX, m_fields);
}

bool GameReset::reset(GameLua& game) {
    game.setPhysicsEnabled(false);
    game.setEditing(m_editing);
    game.setPhysicsSimulationScale(m_simulationScale);
    game.setTopLeft(m_topLeftX, m_topLeftY);
    game.setWorldScale(m_worldScale);
    const StartingState& starting = startingState(m_environment);
    DallowmereKova& app = m_environment.app();
    app.setWorldScale(starting.worldScale);
    app.setPrevWorldScale(starting.prevWorldScale);
    app.osInterface()->setFullscreen(starting.fullscreen);
    app.osInterface()->captureMouse(starting.captured);
    {
        lua_State* lua = m_environment.lua().luaState();
        lua::LuaStackRestore restore(lua);
        game.pushMember("setGameParameters");
        lua_newtable(lua);
        lua_pushboolean(lua, m_deterministicPhysics);
        lua_setfield(lua, -2, "deterministicPhysics");
        m_environment.lua().call(1, 0);
    }
    game.renewWorld();
    b2_maxTranslation = starting.maxTranslation;
    b2_maxTranslationSquared = starting.maxTranslation * starting.maxTranslation;
    m_environment.context().getRenderState2D() = starting.renderState;
    m_environment.context().clearDraws();
    // Fields are restored after renewWorld, which makes the new objects table that restoreFields
    // then leaves in place.
    restoreFields(game);
    const bool emptied = emptyFolders();
    // Runs a full collection so that whatever the input's calls let go is freed inside this input.
    lua_gc(m_environment.lua().luaState(), LUA_GCCOLLECT, 0);
    // Both must hold; a folder entry that could not be removed, or any difference the fingerprint
    // sees, means the game is not reused.
    return emptied && fingerprint(game) == m_fingerprint;
}

// The fields whose values are not the new game's get those back; new ones
// go. The objects table is the new one renewWorld made.
void GameReset::restoreFields(GameLua& game) const {
    // Collects the keys whose raw values differ between the game table and the copy, walking each
    // against the other so that a key missing on either side also counts. The keys are gathered
    // first because assigning a new key to a table during its own lua_next walk is not allowed.
    // Each changed key then gets the copy's value, which is nil for an added field, so added
    // fields are removed.
    lua_State* lua = m_environment.lua().luaState();
    lua::LuaStackRestore restore(lua);
    lua_checkstack(lua, 8);
    lua::LuaState::pushTable(lua, &game);
    const int fields = lua_gettop(lua);
    lua_rawgeti(lua, LUA_REGISTRYINDEX, m_fields);
    const int fresh = lua_gettop(lua);
    lua_newtable(lua);
    const int changed = lua_gettop(lua);
    for (int walked : {fields, fresh}) {
        const int other = walked == fields ? fresh : fields;
        lua_pushnil(lua);
        while (lua_next(lua, walked)) {
            lua_pushvalue(lua, -2);
            lua_rawget(lua, other);
            // Stack: key at -3, walked value at -2, the other table's value at -1. rawequal
            // compares tables by identity, so a field pointing at an equal but different table
            // still counts as changed.
            if (!lua_rawequal(lua, -1, -2) && !isObjectsKey(lua, -3)) {
                lua_pushvalue(lua, -3);
                lua_pushboolean(lua, 1);
                lua_rawset(lua, changed);
            }
            lua_pop(lua, 2);
        }
    }
    lua_pushnil(lua);
    while (lua_next(lua, changed)) {
        // The value is dropped and the key pushed twice: rawget turns the top copy into
        // fresh[key], and rawset stores that under the second copy, leaving the first for
        // lua_next.
        lua_pop(lua, 1);
        lua_pushvalue(lua, -1);
        lua_pushvalue(lua, -1);
        lua_rawget(lua, fresh);
        lua_rawset(lua, fields);
    }
}

std::vector<std::string> GameReset::files() const {
    std::vector<std::string> found;
    std::error_code error;
    for (const std::string& folder : {m_environment.appData(), m_environment.bundle()}) {
        const std::string name = fs::path(folder).filename().string();
        for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            // The folder's last component plus the path below it keeps the scratch folder's full
            // path out of the text; for example, a 12-byte appdata/x.lua reads "appdata/x.lua 12".
            // An error ends that folder's listing, and the sort makes the order independent of the
            // iterator.
            std::string entry = name + it->path().string().substr(folder.size()) + " ";
            entry += it->is_directory(error) ? "/" : std::to_string(it->file_size(error));
            found.push_back(entry);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Removes every entry of both folders but keeps the folders; a failed listing or removal returns
// false, and the game is then replaced.
bool GameReset::emptyFolders() const {
    bool emptied = true;
    for (const std::string& folder : {m_environment.appData(), m_environment.bundle()}) {
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            std::error_code removal;
            fs::remove_all(it->path(), removal);
            if (removal) emptied = false;
        }
        if (error) emptied = false;
    }
    return emptied;
}

// Hands each field of the game table to take as text, in Lua's order, and
// writes the rest into out.
template <class Take>
void GameReset::walk(GameLua& game, Take take, std::string& out) const {
    lua_State* lua = m_environment.lua().luaState();
    lua::LuaStackRestore restore(lua);
    lua_checkstack(lua, 6);
    lua::LuaState::pushTable(lua, &game);
    // The game table is passed as leftOut, so a field that refers back to the game reads {again}
    // instead of listing the game inside itself.
    const void* self = lua_topointer(lua, -1);
    std::string field;
    lua_pushnil(lua);
    while (lua_next(lua, -2)) {
        field.clear();
        describeValue(lua, -2, field, self);
        field += '=';
        describeValue(lua, -1, field, self);
        take(field);
        lua_pop(lua, 1);
    }
    out.clear();
    out += "blockTable=";
    if (!game.blockTable().isEmpty()) {
        lua::LuaState::pushTable(lua, &game.blockTable());
        describeValue(lua, -1, out);
    }
    const b2World* world = game.world();
    add(out, "records", static_cast<double>(game.renderObjects().size()));
    add(out, "joints", static_cast<double>(game.joints().size()));
    add(out, "links", static_cast<double>(game.links().size()));
    add(out, "zOrders", static_cast<double>(game.zOrderIndex().size()));
    add(out, "circles", static_cast<double>(game.controllableCircles().size()));
    add(out, "animated", static_cast<double>(game.animatedObjects().size()));
    // The Box2D world's own counts are added beside the game's lists, so bodies or joints left in
    // the world show even when the lists are empty.
    add(out, "bodies", world->GetBodyCount());
    add(out, "worldJoints", world->GetJointCount());
    add(out, "contacts", world->GetContactCount());
    add(out, "proxies", world->GetProxyCount());
    add(out, "accumulator", game.timeAccumulator());
    add(out, "simulationScale", game.physicsSimulationScale());
    add(out, "worldScale", game.worldScale());
    add(out, "topLeftX", game.topLeftX());
    add(out, "topLeftY", game.topLeftY());
    add(out, "deterministic", game.deterministicPhysics());
    add(out, "editing", game.isEditing());
    add(out, "physics", game.isPhysicsEnabled());
    add(out, "compiled", game.isCompiled());
    add(out, "loading", game.isLevelLoading());
    add(out, "background", game.getBGColor());
    add(out, "backLayers", static_cast<double>(game.backgroundLayers().size()));
    add(out, "frontLayers", static_cast<double>(game.foregroundLayers().size()));
    // Process-wide and application values are included because reset puts them back, and the
    // comparison must see any value it missed.
    add(out, "maxTranslation", b2_maxTranslation);
    const DallowmereKova& app = m_environment.app();
    add(out, "appWorldScale", app.worldScale());
    add(out, "appPrevWorldScale", app.prevWorldScale());
    add(out, "fullscreen", app.osInterface()->isFullscreen());
    add(out, "captured", app.osInterface()->isMouseCaptured());
    add(out, "width", m_environment.context().width());
    add(out, "height", m_environment.context().height());
    out += "\nfailure=" + game.compileFailure() + "\n";
}

// The game table's own order is left out: only a debug print walks it.
std::string GameReset::describe(GameLua& game) const {
    std::vector<std::string> fields;
    std::string rest;
    walk(
        game, [&fields](const std::string& field) { fields.push_back(field); }, rest);
    // Sorting makes the dump independent of the order lua_next walks the table, which may differ
    // from process to process.
    std::sort(fields.begin(), fields.end());
    std::string out;
    for (const std::string& field : fields) out += field + "\n";
    out += rest;
    for (const std::string& file : files()) out += file + "\n";
    return out;
}

uint64_t GameReset::fingerprint(GameLua& game) const {
    uint64_t fields = 0;
    walk(
        game, [&fields](const std::string& field) { fields += hash(field); }, m_rest);
    // The field hashes are summed, so their order does not matter. The rest, in fixed order, is
    // hashed whole and multiplied by an odd constant before the xor so that it mixes with the sum.
    return fields ^ (hash(m_rest) * 0x9e3779b97f4a7c15ull);
}

}  // namespace gamefuzz
