// Script, table and level files of the bundle. Every one is read through the
// same chain: cipher text, a 7z archive, entry 0 as Lua text.

#include "GameLua.h"

#include "BundleLuaFile.h"
#include "DallowmereKova.h"
#include "Particles.h"

#include <audio/AudioOutput.h>
#include <flurry/Flurry.h>
#include <game/Resources.h>
#include <io/BundleInputStream.h>
#include <io/ByteArrayOutputStream.h>
#include <io/IOException.h>
#include <io/PathName.h>
#include <io/ZipEntryInputStream.h>
#include <io/detail.h>
#include <lang/Debug.h>
#include <lang/Exception.h>
#include <lang/log.h>
#include <lang/string.h>
#include <lua/LuaDataReader.h>
#include <lua/LuaException.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>

#include <lua.h>

namespace {

// One definition file read by loadLevel: the line it logs, its path under scriptPath and the
// block-table field it fills.
struct DefinitionFile {
    const char* line;
    const char* file;
    // Empty: merged into the blocks of the block table.
    const char* table;
};

// The files are read in this order; those with an empty table name are merged into the same blocks
// table one after another.
const DefinitionFile DEFINITION_FILES[] = {
    {"Loading materials...\n", "/materials.lua", "materials"},
    {"Loading damageFactors...\n", "/damagefactors.lua", "damageFactors"},
    {"Loading targets...\n", "/targets.lua", ""},
    {"Loading levelgoals...\n", "/levelgoals.lua", ""},
    {"Loading scoreobjects...\n", "/scoreobjects.lua", ""},
    {"Loading characters...\n", "/characters.lua", ""},
    {"Loading hazard blocks...\n", "/blocks_hazard.lua", ""},
    {"Loading wood blocks...\n", "/blocks_wood.lua", ""},
    {"Loading steel blocks...\n", "/blocks_stone.lua", ""},
    {"Loading glass blocks...\n", "/blocks_glass.lua", ""},
    {"Loading misc blocks...\n", "/blocks_misc.lua", ""},
    {"Loading static blocks...\n", "/blocks_static.lua", ""},
    {"Loading static fragile blocks...\n", "/blocks_staticfragile.lua", ""},
    {"Loading decoration blocks...\n", "/blocks_decorations.lua", ""},
    {"Loading themes...\n", "/themes.lua", "themes"},
    {"Loading groups...\n", "/groups.lua", "groups"},
};

// Clears the flag however the load ends: contacts are skipped while it is set.
struct LevelLoading {
    bool& flag;
    // Set for the guard's whole lifetime and cleared by the destructor, even when loadLevel
    // throws.
    explicit LevelLoading(bool& f) : flag(f) { flag = true; }
    LevelLoading(const LevelLoading&) = delete;
    LevelLoading& operator=(const LevelLoading&) = delete;
    ~LevelLoading() { flag = false; }
};

// Copies source[key] to destination[key] when it has the Lua type; both
// tables are on the stack.
void copyField(lua_State* lua, int source, int destination, const char* key, int type) {
    // The stack ends as it began: on a match the key is pushed again and moved under the value so
    // that rawset takes both. Both indices must be absolute, since the pushes would shift relative
    // ones.
    lua_pushstring(lua, key);
    lua_rawget(lua, source);
    if (lua_type(lua, -1) == type) {
        lua_pushstring(lua, key);
        lua_insert(lua, -2);
        lua_rawset(lua, destination);
    } else {
        lua_pop(lua, 1);
    }
}

// Sets destination[key] to source[key] as a number (0 when it is none) or as
// a string ("" when it is none); both tables are on the stack.
void copyWorldNumber(lua_State* lua, int source, int destination, const char* key) {
    lua_pushstring(lua, key);
    lua_rawget(lua, source);
    // lua_isnumber also accepts strings that convert to numbers; anything else, a missing key
    // included, is written as 0.
    const lua_Number n = lua_isnumber(lua, -1) ? lua_tonumber(lua, -1) : 0;
    lua_pop(lua, 1);
    lua_pushstring(lua, key);
    lua_pushnumber(lua, n);
    lua_rawset(lua, destination);
}

void copyWorldString(lua_State* lua, int source, int destination, const char* key) {
    lua_pushstring(lua, key);
    lua_rawget(lua, source);
    std::string text;
    // lua_isstring also accepts numbers, which are written as their text; anything else is written
    // as an empty string.
    if (lua_isstring(lua, -1)) {
        size_t length = 0;
        const char* chars = lua_tolstring(lua, -1, &length);
        text.assign(chars, length);
    }
    lua_pop(lua, 1);
    lua_pushstring(lua, key);
    lua_pushlstring(lua, text.data(), text.size());
    lua_rawset(lua, destination);
}

}  // namespace

lang::Ptr<io::ZipEntryInputStream> GameLua::openLuaFile(const std::string& path) {
    // Every script and data file of the bundle is opened this way, with the bundle key, as the
    // stream of its archive entry.
    return BundleLuaFile::open(m_app->path(path), m_bundleKey);
}

void GameLua::runTable(io::InputStream& in, const std::string& name, lua::LuaTable& table) {
    lua::LuaDataReader::read(in, name, table);
}

// With an empty name the file is compiled as code into the game. Otherwise it is read as data and
// stored as a game field, as a block-table field, or merged into blocks. Any failure is logged and
// shown, and the caller goes on.
void GameLua::loadLuaFile(const std::string& path, const std::string& name, bool intoBlockTable,
                          bool merge) {
    try {
        lang::Ptr<io::ZipEntryInputStream> entry = openLuaFile(path);
        const std::string chunk = m_app->path(path);
        if (name.empty()) {
            // Code, not data: it may define functions of the game table.
            getState()->compile(*entry, chunk, this, lua::LuaTable::READ_INSTRUCTION_LIMIT);
            return;
        }
        lua::LuaTable table(getState());
        runTable(*entry, chunk, table);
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

void GameLua::loadLuaFileFromScript(const std::string& path, const std::string& name) {
    loadLuaFile(path, name, false, false);
}

void GameLua::compile(const std::string& path) {
    try {
        const std::string file = m_app->path(path);
        lang::Ptr<io::ZipEntryInputStream> entry = openLuaFile(path);
        getState()->compile(*entry, file, this);
        // m_compiled is set only when both the compile and updateValues succeed.
        call("updateValues");
        m_compiled = true;
    } catch (lang::Exception& e) {
        // The game class stops the start with it: logged there, once.
        m_compileFailure = e.what();
        e.showExceptionDialog();
        m_app->flurry()->logEvent("Loading gamelogic failed", "Reason", e.what());
    }
}

void GameLua::createAssets() {
    call("createStartUpAssets");
    audio::AudioOutput* output = m_resources->getAudioOutput();
    if (!output) {
        lang::log::log("GameLua", __FILE__, __func__, __LINE__, lang::log::WARNING, "%s",
                       "createStartUpAssets made no audio output: no clip limits are set");
        return;
    }
    // Five fixed clip-count limits, set only when the startup assets have made an audio output.
    const int limits[][2] = {{1, 4}, {2, 6}, {3, 3}, {4, 5}, {5, 5}};
    for (const auto& limit : limits) output->setClipCountLimit(limit[0], limit[1]);
}

int GameLua::loadLuaFileToObject(lua::LuaState* lua) {
    // Lua native: reads the file into a new object table and stores it as target[name]. Failures
    // are shown rather than raised to the script.
    if (lua->top() != 3)
        throw lua::LuaException(lang::Format(
            "loadLuaFileToObject takes three arguments (path, table, name), not {0}", lua->top()));
    const std::string path = lua->toString(1);
    lua::LuaTable target = lua->toTable(2);
    const std::string name = lua->toString(3);
    try {
        lang::Ptr<io::ZipEntryInputStream> entry = openLuaFile(path);
        // What a bound object's table has, so that the file can reach the
        // globals and itself, and the game.
        lua::LuaTable object(getState());
        object.setTable("_G", getState()->globals());
        object.setTable("this", object);
        object.setTable("gamelua", *this);
        // The file is compiled against the new table instead of the game.
        getState()->compile(*entry, m_app->path(path), &object);
        target.setTable(name, object);
    } catch (lang::Exception& e) {
        lang::Debug::printf("Unable to load lua file %s\n", path.c_str());
        lang::log::log("GameLua", __FILE__, __func__, __LINE__, lang::log::ERROR, "%s", e.what());
        e.showExceptionDialog();
    }
    // Nothing is returned to Lua.
    return 0;
}

void GameLua::loadLevel(const std::string& levelName) {
    // Bodies cannot go while the world steps.
    checkUnlocked("loadLevel");
    LevelLoading loading(m_levelLoading);
    m_timeAccumulator = 0.f;
    m_hasMovingObjects = m_hasAwakeObjects = m_hasMovingObjectsZeroTolerance = false;

    lua::LuaState* state = getState();
    lua::LuaTable blocks(state);
    lua::LuaTable ground(state);
    ground.setString("type", "box");
    ground.setString("sprite", "");
    ground.setString("texture", "");
    ground.setString("theme", "");
    ground.setString("material", "immovable");
    // Ground is in the blocks table before the definition files merge their blocks into it.
    blocks.setTable("Ground", ground);
    setTable("blockTable", m_blockTable);
    m_blockTable.setTable("blocks", blocks);

    // Falls back to an empty table when the game has no deadBlocks table.
    setDeadBlocks(isTable("deadBlocks") ? getTable("deadBlocks") : lua::LuaTable());

    const std::string scriptPath = isString("scriptPath") ? getString("scriptPath") : "";
    for (const DefinitionFile& definitions : DEFINITION_FILES) {
        lang::Debug::printf("%s", definitions.line);
        // An empty table name merges the file into blocks.
        const bool merge = definitions.table[0] == '\0';
        loadLuaFile(scriptPath + definitions.file, merge ? "blocks" : definitions.table, true,
                    merge);
    }

    // These are Box2D globals shared by every world, set again on each load; the squared value is
    // kept equal to the square of the first.
    b2_maxTranslation = 2.0f;
    b2_maxTranslationSquared = 4.0f;

    // The level file is read and checked before the previous level is torn
    // down, so that a level that fails to load leaves that one playable.
    lang::Debug::printf("Loading level from file...\n");
    const std::string file = levelName + ".lua";
    const std::string fullPath = m_app->path(file);
    lua::LuaTable level(state);
    {
        lang::Ptr<io::ZipEntryInputStream> entry = openLuaFile(file);
        runTable(*entry, fullPath, level);
    }
    // The level must name its own file: a path ending in "castle.lua" expects "castle.lua".
    const std::string expected = io::PathName(fullPath).filename();
    if (!level.isString("filename"))
        throw lang::Exception(lang::Format(
            "The level file {0} does not set filename: it must be \"{1}\"", fullPath, expected));
    if (level.getString("filename") != expected)
        throw lang::Exception(
            lang::Format("The level file {0} is named \"{1}\" inside, not \"{2}\"", fullPath,
                         lang::string::shown(level.getString("filename")), expected));

    lang::Debug::printf("Removing physics objects...\n");
    removeAllObjects();
    // The world is only remade under deterministic physics, after every body of the old one is
    // gone.
    if (m_deterministicPhysics) remakeWorld();
    setTable("loadedObjects", level);
}

void GameLua::removeAllObjects() {
    // Each record loses its body before being handed to retire, so no record kept by retire points
    // into the world.
    for (std::unique_ptr<RenderObjectData>& record : m_renderObjects) {
        // The body takes its fixtures and joints with it.
        if (record->body) m_world->DestroyBody(record->body);
        record->body = nullptr;
        retire(std::move(record));
    }
    // Every index of the objects is cleared as well, so none keeps names of removed records.
    m_renderObjects.clear();
    m_zOrderIndex.clear();
    m_controllableCircles.clear();
    m_animatedObjects.clear();
    m_joints.clear();
    m_links.clear();
    m_retouchingPairs.clear();
    m_particles->clearGameParticles();
    m_particles->clearMenuParticles();
    clearTrajectories();
}

// Builds a new level table from the game's objects table, with only the listed keys and a reduced
// copy of each world object, names its file, and writes it.
void GameLua::saveLevel(const std::string& levelName) {
    lua::LuaState* state = getState();
    lua::LuaTable level(state);
    lua::LuaTable objects = isTable("objects") ? getTable("objects") : lua::LuaTable(state);
    const std::string fileName = levelName + ".lua";
    {
        lua_State* lua = state->luaState();
        lua::LuaStackRestore restore(lua);
        // Room for the tables, keys and values pushed below at the deepest point.
        lua_checkstack(lua, 12);
        lua::LuaState::pushTable(lua, &objects);
        const int source = lua_gettop(lua);
        lua::LuaState::pushTable(lua, &level);
        const int destination = lua_gettop(lua);
        const struct {
            const char* key;
            int type;
        } fields[] = {{"trainCarts", LUA_TTABLE},
                      {"theme", LUA_TSTRING},
                      {"characterCameraData", LUA_TTABLE},
                      {"castleCameraData", LUA_TTABLE},
                      {"levelTNTCrateSpawnBox", LUA_TTABLE},
                      {"physicsToWorld", LUA_TNUMBER},
                      {"joints", LUA_TTABLE},
                      {"counts", LUA_TTABLE},
                      {"doNotWaitForMovingObjects", LUA_TBOOLEAN},
                      {"themeSprites", LUA_TTABLE},
                      {"particlesBG", LUA_TTABLE}};
        // Keys whose value has another type are left out of the level.
        for (const auto& field : fields) copyField(lua, source, destination, field.key, field.type);

        // Each table entry of objects.world is copied under the same key. Angle, x, y, name and
        // definition are always written, defaulting to 0 or "", while startNumber and respawn
        // appear only with their own types. Entries that are not tables are left out.
        lua_newtable(lua);
        const int world = lua_gettop(lua);
        lua_pushstring(lua, "world");
        lua_rawget(lua, source);
        if (lua_type(lua, -1) == LUA_TTABLE) {
            const int objectsOfWorld = lua_gettop(lua);
            lua_pushnil(lua);
            // lua_next leaves the key at -2 and the value at -1; popping the value leaves the key
            // for the next round.
            while (lua_next(lua, objectsOfWorld)) {
                if (lua_type(lua, -1) == LUA_TTABLE) {
                    const int object = lua_gettop(lua);
                    // The key is pushed first so that rawset can take the key and the finished
                    // copy together.
                    lua_pushvalue(lua, -2);
                    lua_newtable(lua);
                    const int copy = lua_gettop(lua);
                    copyWorldNumber(lua, object, copy, "angle");
                    copyWorldNumber(lua, object, copy, "x");
                    copyWorldNumber(lua, object, copy, "y");
                    copyWorldString(lua, object, copy, "name");
                    copyWorldString(lua, object, copy, "definition");
                    copyField(lua, object, copy, "startNumber", LUA_TNUMBER);
                    copyField(lua, object, copy, "respawn", LUA_TBOOLEAN);
                    // rawset pops the key and the copy, leaving the object, which the pop below
                    // removes.
                    lua_rawset(lua, world);
                }
                lua_pop(lua, 1);
            }
        }
        // Pops objects.world or the nil in its place; the key is then moved under the new world
        // table for rawset.
        lua_pop(lua, 1);
        lua_pushstring(lua, "world");
        lua_insert(lua, -2);
        lua_rawset(lua, destination);
    }
    // The loader takes only a level that names its own file.
    level.setString("filename", io::PathName(fileName).filename());

    try {
        // The whole text is made before the file is touched: a table that
        // cannot be written leaves the earlier file as it was.
        io::ByteArrayOutputStream text;
        level.write(text, 0);
        writeBundleFile(fileName, text.data());
    } catch (const lang::Exception& e) {
        lang::log::log("GameLua", __FILE__, __func__, __LINE__, lang::log::ERROR,
                       "Saving the level %s failed: %s", fileName.c_str(), e.what());
        // A Lua error is raised again with the file name in its message; any other exception is
        // rethrown as it was.
        if (dynamic_cast<const lua::LuaException*>(&e))
            throw lua::LuaException(
                lang::Format("Saving the level {0} failed: {1}", fileName, e.what()));
        throw;
    }
}

std::string GameLua::bundleFilePath(const std::string& name) {
    // Measured from the data folder, so that a script can never reach the
    // key file or anything else beside it in the bundle.
    const std::string root = io::detail::bundlePath();
    // An empty bundle path falls back to the current folder.
    const std::string data =
        io::PathName(root.empty() ? std::string(".") : root, m_app->path(std::string())).path();
    return io::detail::rootPath(data, name);
}

void GameLua::writeBundleFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    io::detail::replaceFile(bundleFilePath(name), bytes.data(), bytes.size());
}

bool GameLua::checkForLuaFile(const std::string& path) {
    // The same root as the loader's, so that the answer is about that file.
    try {
        // True as soon as the file opens; any exception, whatever its cause, gives false.
        io::BundleInputStream in(m_app->path(path));
        return true;
    } catch (const lang::Exception&) {
        return false;
    }
}

// The directory natives do nothing, and checkDirectory always answers false.
void GameLua::createDirectory(const std::string&) {}

bool GameLua::checkDirectory(const std::string&) {
    return false;
}
