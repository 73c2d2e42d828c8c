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
// Making a game object (its physics world above all, a large allocation)
// costs far more than an input's calls, so one serves every input whose
// natives the harness can undo (GameReset): after such an input the game is
// brought back to the state of a new one and compared with it. After an input
// that called any other native (one that changes the game as a whole, a
// level, a handler, a service, a setting the harness cannot set back), or
// whose game still differs, a new game object takes the old one's place
// within the same input. So each input starts from a game equal to a new one
// and replays alone from its file.
//
// With NATIVES_FUZZ_TRACE set to a folder, each input writes there, to a file
// named by the input's hash, what each call returned or raised and what the
// game held after it: the same input must write the same in a fresh process
// as after any other inputs (check-replay.sh compares the two).
#include "FuzzGame.h"
#include "GameReset.h"

#include <io/ByteArrayInputStream.h>
#include <lang/Exception.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaTable.h>

#include <lua.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

const int MAX_CALLS = 64;
const int MAX_ARGUMENTS = 16;
const int MAX_DEPTH = 4;
const int MAX_ELEMENTS = 16;

// The natives whose effects GameReset undoes or sees, each between blanks:
// they keep no state of the game as a whole, or only the world's, the game
// table's, the folders' or what GameReset compares.
const char* const UNDOABLE =
    " createBox createBlock createCircle createPolygon createJoint createJoints destroyJoint "
    "destroyAllJoints setJointParameters clearVertices addVertex applyImpulse applyForce "
    "setPosition setRotation setVelocity setAngularVelocity getAngularVelocity getVelocity "
    "getLinearVelocity setPhysicsEnabled isPhysicsEnabled removeObject removeJointsFromObject "
    "setSprite setMaterial setTexture setTheme setSleeping setObjectParameter setStatic "
    "setCollisionEnabled getAngle getIntersectingObjects getRayCastedObjects checkJointLimits "
    "getWorldPoint getLocalPoint drawGameNative drawLine2D drawRect drawTexturedRect "
    "drawCompoSprite drawBackgroundNative drawForegroundNative drawLayer drawSightLanceNative "
    "addToTrajectory addPuffToTrajectory setRenderState createThemeSprite removeThemeSprite "
    "modifyThemeSprite setThemeSprite rotateThemeSprites "
    "updateBackgroundAndForegroundScrollingNative isInFullScreenMode isMouseCaptured "
    "doesMouseClickSetsTouchCount getOSName getOSVersion getModel getManufacturer "
    "getCurrentTime getTimeDifference getTimeDifferenceInSeconds isMotionEnabled iapIsAllowed "
    "isStoreSupported checkForLuaFile checkDirectory createDirectory saveLuaFile saveLevel "
    "loadLuaFile importJSONToLuaTable exportLuaTableAsJSON throwException resetTimer print "
    "printGlobals setGameParameters setEditing setPhysicsSimulationScale setTopLeft "
    "setMaxTranslation setWorldScale setFullScreenMode captureMouse checkForUpdates "
    "callVersionUpdater showBannerAd hideBannerAd "
    "requestBannerAd showInterstitialAd requestInterstitialAd stopAds showExpandableAd "
    "requestExpandableAd hideExpandableAd enableiAds disableiAds requestInterstitial "
    "showInterstitial step ";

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

// What an input did: whether the reset can undo it, and what it returned.
struct Trace {
    bool undoable = true;
    bool tracing = false;
    std::string text;
};

// Addresses and the harness's folder differ from process to process:
// "table: 0x5571..." reads "table: 0x", the folder "<folder>".
std::string withoutAddresses(const std::string& text) {
    static const std::string folder = gamefuzz::Environment::get().folder();
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, folder.size(), folder) == 0) {
            out += "<folder>";
            i += folder.size() - 1;
            continue;
        }
        out += text[i];
        if (text[i] == '0' && i + 1 < text.size() && text[i + 1] == 'x') {
            out += 'x';
            for (i += 2; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i]));)
                ++i;
            --i;
        }
    }
    return out;
}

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
    const int base = lua_gettop(lua);
    game.pushMember(name.c_str());
    if (!lua_isfunction(lua, -1)) return;
    if (!undoable(name)) trace.undoable = false;
    int count = 0;
    while (count < MAX_ARGUMENTS && line.pushValue(lua, 0)) ++count;
    state.call(count, trace.tracing ? LUA_MULTRET : 0);
    // The clock's own answer differs from run to run.
    if (!trace.tracing || name == "getCurrentTime") return;
    for (int result = base + 1; result <= lua_gettop(lua); ++result) {
        trace.text += ' ';
        gamefuzz::describeValue(lua, result, trace.text);
    }
}

// The objects and joints as the physics world has them.
std::string describeWorld(const GameLua& game) {
    std::string out;
    char line[256];
    for (const auto& record : game.renderObjects()) {
        const b2Body* body = record->body;
        const b2Vec2 at = body->GetPosition();
        const b2Vec2 v = body->GetLinearVelocity();
        std::snprintf(line, sizeof line, " %.9g,%.9g %.9g %.9g,%.9g %.9g %d draw %.9g,%.9g %.9g\n",
                      at.x, at.y, body->GetAngle(), v.x, v.y, body->GetAngularVelocity(),
                      body->IsAwake(), record->drawX, record->drawY, record->drawAngle);
        out += "object " + record->name + line;
    }
    for (const auto& joint : game.joints())
        out += "joint " + joint.name + " " + joint.end1 + " " + joint.end2 + "\n";
    for (const auto& link : game.links())
        out += "link " + link.name + " " + link.end1 + " " + link.end2 + "\n";
    return out;
}

// The folder NATIVES_FUZZ_TRACE names, empty when it is not set.
const std::string& traceFolder() {
    static const std::string folder =
        std::getenv("NATIVES_FUZZ_TRACE") ? std::getenv("NATIVES_FUZZ_TRACE") : "";
    return folder;
}

void writeTrace(const uint8_t* data, size_t size, const std::string& text) {
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
    char name[32];
    std::snprintf(name, sizeof name, "/%016llx.trace", static_cast<unsigned long long>(hash));
    std::ofstream(traceFolder() + name, std::ios::binary) << text;
}

// The game object the inputs share, and the state of a new one.
struct Kept {
    lang::Ptr<GameLua> game;
    std::unique_ptr<gamefuzz::GameReset> reset;

    explicit Kept(gamefuzz::Environment& environment) : m_environment(environment) { renew(); }

    void renew() {
        if (game) {
            // The saves a game makes as it goes are the saves target's concern.
            for (const char* table : {"settings", "bi_data"}) game->remove(table);
            reset.reset();
            game.reset();
            // Its tables and natives go now, within the input that let it go.
            lua_gc(m_environment.lua().luaState(), LUA_GCCOLLECT, 0);
        }
        m_environment.clearFolders();
        game = m_environment.newGame();
        runScript(m_environment.lua(), *game);
        reset = std::make_unique<gamefuzz::GameReset>(m_environment, *game);
        // Every new game object is like the first, or the inputs would not
        // replay alone.
        static const uint64_t s_first = reset->fresh();
        if (reset->fresh() != s_first) {
            std::fprintf(stderr, "natives fuzz: a new game object differs from the first\n");
            std::abort();
        }
    }

private:
    gamefuzz::Environment& m_environment;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gamefuzz::Environment& environment = gamefuzz::Environment::get();
    lua::LuaState& state = environment.lua();
    static const int s_top = state.top();
    static Kept s_kept(environment);

    Trace trace;
    trace.tracing = !traceFolder().empty();
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    for (int calls = 0; calls < MAX_CALLS && start < input.size(); ++calls) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        const std::string line = input.substr(start, end - start);
        if (trace.tracing) trace.text += "call " + withoutAddresses(line) + " ->";
        try {
            callLine(state, *s_kept.game, line, trace);
        } catch (const lang::Exception& e) {
            if (trace.tracing) trace.text += " error " + withoutAddresses(e.what());
        }
        if (trace.tracing) trace.text += "\n";
        if (state.top() != s_top) std::abort();
        start = end + 1;
    }
    if (trace.tracing) {
        trace.text += describeWorld(*s_kept.game) + s_kept.reset->describe(*s_kept.game);
        writeTrace(data, size, trace.text);
    }
    // A new game object within the same input keeps the input's allocations
    // and frees even, so that the fuzzer's leak check, which runs after an
    // input that leaves more allocations than it freed, stays quiet unless
    // something really leaks.
    if (!trace.undoable || !s_kept.reset->reset(*s_kept.game)) s_kept.renew();
    if (state.top() != s_top) std::abort();
    return 0;
}
