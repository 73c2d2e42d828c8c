// The game table's natives called with odd arguments, in odd orders. The
// input is text, one call a line: the
// native's name, then its arguments separated by blanks:
//   nil, true, false; a number as strtod reads it (1e30, -inf, nan, 0x10);
//   'text' up to the next quote; {...} a table of such values, with name=value
//   fields; any other word as a string.
// The line "step" runs one frame of the game object. A native may refuse its
// arguments with a Lua error; anything else (a crash, a sanitizer report, a
// Lua stack left unbalanced) is a fault.
//
// Making a game object (its physics world, its natives, the saves it writes
// as it goes) costs far more than an input's calls, so one serves every input
// whose natives the harness can undo: the bodies an input made are removed
// after it, and its joints and vertices cleared. After an input that called
// any other native (one that changes the game as a whole, a level, a handler,
// a theme, a setting), and after every RENEW_AFTER inputs, a new game object
// takes the old one's place, so that nothing piles up and each input starts
// from a game like a new one.
#include "FuzzGame.h"

#include <io/ByteArrayInputStream.h>
#include <lang/Exception.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaTable.h>

#include <lua.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int MAX_CALLS = 64;
const int MAX_ARGUMENTS = 16;
const int MAX_DEPTH = 4;
const int MAX_ELEMENTS = 16;
const int RENEW_AFTER = 256;

// The natives that keep no state of the game as a whole, or only bodies and
// joints that the harness removes, each between blanks.
const char* const UNDOABLE =
    " createBox createBlock createCircle createPolygon createJoint createJoints destroyJoint "
    "destroyAllJoints setJointParameters clearVertices addVertex applyImpulse applyForce "
    "setPosition setRotation setVelocity setAngularVelocity getAngularVelocity getVelocity "
    "getLinearVelocity setPhysicsEnabled isPhysicsEnabled removeObject removeJointsFromObject "
    "setSprite setMaterial setTexture setTheme setSleeping setObjectParameter setStatic "
    "setCollisionEnabled getAngle getIntersectingObjects getRayCastedObjects checkJointLimits "
    "getWorldPoint getLocalPoint drawGameNative drawLine2D drawRect isInFullScreenMode "
    "getOSName getOSVersion getModel getManufacturer getCurrentTime getTimeDifference "
    "getTimeDifferenceInSeconds isMotionEnabled iapIsAllowed isStoreSupported checkForLuaFile "
    "checkDirectory saveLuaFile saveLevel exportLuaTableAsJSON throwException resetTimer "
    "printGlobals step ";

bool undoable(const std::string& native) {
    return std::strstr(UNDOABLE, (" " + native + " ").c_str()) != nullptr;
}

// What the game's script provides and the natives call back: nothing but the
// removal of destroyed blocks, as every game script does it.
const char* const SCRIPT =
    "function update() end\n"
    "function removeBlocks()\n"
    "    for name in _G.pairs(objects.deadBlocks or {}) do\n"
    "        removeObject(name)\n"
    "        objects.deadBlocks[name] = nil\n"
    "    end\n"
    "end\n"
    "function blockCollision() end\n"
    "function characterCollision() end\n"
    "function setAnimationByName() end\n"
    "function selectObjectAnimation() end\n";

class Line {
public:
    explicit Line(const std::string& text) : m_text(text) {}

    // The next word, "" at the end.
    std::string word() {
        skipBlanks();
        const size_t start = m_at;
        while (m_at < m_text.size() && !isDelimiter(m_text[m_at])) ++m_at;
        return m_text.substr(start, m_at - start);
    }

    bool atEnd() {
        skipBlanks();
        return m_at >= m_text.size();
    }

    // Pushes the next value; false at the end of the line or of a table.
    bool pushValue(lua_State* lua, int depth) {
        skipBlanks();
        if (m_at >= m_text.size() || m_text[m_at] == '}') return false;
        const char c = m_text[m_at];
        if (c == '\'') {
            const size_t end = m_text.find('\'', m_at + 1);
            const size_t stop = end == std::string::npos ? m_text.size() : end;
            lua_pushlstring(lua, m_text.data() + m_at + 1, stop - m_at - 1);
            m_at = end == std::string::npos ? stop : end + 1;
        } else if (c == '{') {
            ++m_at;
            pushTable(lua, depth + 1);
        } else if (c == '=') {
            ++m_at;
            lua_pushstring(lua, "=");
        } else {
            pushWord(lua, word());
        }
        return true;
    }

private:
    static bool isDelimiter(char c) {
        return std::isspace(static_cast<unsigned char>(c)) || c == '{' || c == '}' || c == '\'' ||
               c == '=';
    }

    void skipBlanks() {
        while (m_at < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_at])))
            ++m_at;
    }

    static void pushWord(lua_State* lua, const std::string& word) {
        if (word == "nil") {
            lua_pushnil(lua);
        } else if (word == "true" || word == "false") {
            lua_pushboolean(lua, word == "true");
        } else {
            char* end = nullptr;
            const double number = std::strtod(word.c_str(), &end);
            if (!word.empty() && end == word.c_str() + word.size())
                lua_pushnumber(lua, static_cast<lua_Number>(number));
            else
                lua_pushlstring(lua, word.data(), word.size());
        }
    }

    void pushTable(lua_State* lua, int depth) {
        lua_checkstack(lua, 4);
        lua_newtable(lua);
        int index = 1;
        for (int n = 0; n < MAX_ELEMENTS && depth <= MAX_DEPTH; ++n) {
            skipBlanks();
            const size_t before = m_at;
            const std::string key = word();
            skipBlanks();
            if (!key.empty() && m_at < m_text.size() && m_text[m_at] == '=') {
                ++m_at;
                lua_pushlstring(lua, key.data(), key.size());
                if (!pushValue(lua, depth)) lua_pushboolean(lua, true);
                lua_rawset(lua, -3);
                continue;
            }
            m_at = before;
            if (!pushValue(lua, depth)) break;
            lua_rawseti(lua, -2, index++);
        }
        // Whatever is left of the table, to its closing brace.
        for (int open = 1; m_at < m_text.size() && open > 0; ++m_at)
            open += m_text[m_at] == '{' ? 1 : m_text[m_at] == '}' ? -1 : 0;
    }

    std::string m_text;
    size_t m_at = 0;
};

void runScript(lua::LuaState& state, GameLua& game) {
    const std::string script = SCRIPT;
    io::ByteArrayInputStream in(script.data(), static_cast<int>(script.size()));
    state.compile(in, "fuzz-script.lua", &game);
}

// What an input left in the game object.
struct Trace {
    std::vector<std::string> bodies;
    bool undoable = true;
};

void callLine(lua::LuaState& state, GameLua& game, const std::string& text, Trace& trace) {
    Line line(text);
    const std::string name = line.word();
    if (name.empty()) return;
    if (name == "step") {
        game.update(1.f / 30.f);
        return;
    }
    // Natives that reach servers or start a media pipeline: a fuzz run opens
    // no connections and plays no videos.
    for (const char* outside :
         {"requestLatestVersionNumber", "checkMainMenuAd", "checkInstalledAppsOnline", "playVideo"})
        if (name == outside) return;
    lua_State* lua = state.luaState();
    lua::LuaStackRestore restore(lua);
    lua_checkstack(lua, MAX_ARGUMENTS + 8);
    game.pushMember(name.c_str());
    if (!lua_isfunction(lua, -1)) return;
    if (!undoable(name)) trace.undoable = false;
    const int first = lua_gettop(lua) + 1;
    int count = 0;
    while (count < MAX_ARGUMENTS && line.pushValue(lua, 0)) ++count;
    // The body a create native may make is named by its first argument,
    // or by the name field of a block's table.
    if (count > 0 && name.compare(0, 6, "create") == 0) {
        if (lua_type(lua, first) == LUA_TSTRING) {
            trace.bodies.push_back(lua_tostring(lua, first));
        } else if (lua_istable(lua, first)) {
            lua_getfield(lua, first, "name");
            if (lua_type(lua, -1) == LUA_TSTRING) trace.bodies.push_back(lua_tostring(lua, -1));
            lua_pop(lua, 1);
        }
    }
    state.call(count, 0);
}

// Calls a native of the game with one text, or none.
void callNative(lua::LuaState& state, GameLua& game, const char* native,
                const std::string* argument) {
    lua_State* lua = state.luaState();
    lua::LuaStackRestore restore(lua);
    lua_checkstack(lua, 4);
    game.pushMember(native);
    if (argument) lua_pushlstring(lua, argument->data(), argument->size());
    try {
        state.call(argument ? 1 : 0, 0);
    } catch (const lang::Exception&) {
    }
}

// Brings the game back to where the input found it.
void undo(lua::LuaState& state, GameLua& game, const Trace& trace) {
    for (const std::string& body : trace.bodies) callNative(state, game, "removeObject", &body);
    callNative(state, game, "destroyAllJoints", nullptr);
    callNative(state, game, "clearVertices", nullptr);
    lua_State* lua = state.luaState();
    lua::LuaStackRestore restore(lua);
    game.pushMember("setPhysicsEnabled");
    lua_pushboolean(lua, 0);
    try {
        state.call(1, 0);
    } catch (const lang::Exception&) {
    }
}

lang::Ptr<GameLua> newGame(gamefuzz::Environment& environment) {
    environment.clearFolders();
    lang::Ptr<GameLua> game = environment.newGame();
    runScript(environment.lua(), *game);
    return game;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gamefuzz::Environment& environment = gamefuzz::Environment::get();
    lua::LuaState& state = environment.lua();
    static const int s_top = state.top();
    static lang::Ptr<GameLua> s_game;
    static int s_served = 0;
    if (!s_game) s_game = newGame(environment);

    Trace trace;
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    for (int calls = 0; calls < MAX_CALLS && start < input.size(); ++calls) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        try {
            callLine(state, *s_game, input.substr(start, end - start), trace);
        } catch (const lang::Exception&) {
        }
        if (state.top() != s_top) std::abort();
        start = end + 1;
    }
    environment.context().clearDraws();
    if (trace.undoable && ++s_served < RENEW_AFTER) {
        undo(state, *s_game, trace);
    } else {
        // The saves a game makes as it goes are the saves target's concern.
        for (const char* table : {"settings", "bi_data"}) s_game->remove(table);
        s_game.reset();
        s_served = 0;
    }
    // What the input made is freed within it, so that the fuzzer's leak
    // check, which runs when an input leaves more allocations than it freed,
    // stays quiet unless something really leaks.
    lua_gc(state.luaState(), LUA_GCCOLLECT, 0);
    if (state.top() != s_top) std::abort();
    return 0;
}
