/*
 * Binds the game's Lua table to the engine. The constructor registers natives, publishes input
 * tables, the objects table and the screen size, builds the Box2D world and loads saves. It then
 * creates particles, platform services and commerce. The destructor saves `bi_data` and
 * `settings`, then releases objects before the world and the services after it. Render objects
 * stay sorted by name in m_renderObjects, so lookups are binary searches, and each body's user
 * data points back to its record. Natives validate script numbers with checked against RANGES and
 * refuse to touch a world that is mid-step.
 */
#include "GameLua.h"

#include "CipherKeys.h"
#include "DallowmereKova.h"
#include "DynamicHandler.h"
#include "MaskedImage.h"
#include "Particles.h"
#include "uniqueid.h"

#include <pf/common/AppSettings.h>
#include <pf/common/Commerce.h>
#include <pf/common/DeviceID.h>
#include <pf/common/LocalNotifications.h>
#include <pf/common/VideoPlayer.h>

#include <framework/OSInterface.h>
#include <gr/Context.h>
#include <io/detail.h>
#include <lang/Debug.h>
#include <lang/Exception.h>
#include <lang/log.h>
#include <lua/LuaException.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>
#include <lua/WebViewLuaInterface.h>

#include <lua.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <new>

namespace {

// Shared by createWorld and remakeWorld, so a renewed world has the same gravity as the first.
const b2Vec2 GRAVITY(0.f, 20.f);

}  // namespace

GameLua::GameLua(DallowmereKova* app, game::Resources* resources, lua::LuaState* lua,
                 gr::Context* context)
    : lua::LuaObject(lua),
      m_app(app),
      m_resources(resources),
      m_context(context),
      m_keyPressed(lua),
      m_keyReleased(lua),
      m_keyHold(lua),
      m_cursor(lua),
      m_multitouchSweep(lua),
      m_multitouchZoom(lua),
      m_objects(lua),
      m_clippedText(lua),
      m_blockTable(lua),
      m_bundleKey(app->cipherKeys().bundle),
      m_saveKey(app->cipherKeys().save),
      m_buildTreeSaveKey(app->cipherKeys().buildTreeSave),
      m_deviceKey(CipherKeys::deviceKey(m_bundleKey, getUniqueID())),
      m_bgColor(0xFFFFFFFF),
      m_timeAccumulator(0.f),
      m_stateIndex(0),
      m_physicsEnabled(false),
      m_editing(false),
      m_compiled(false),
      m_levelLoading(false),
      m_deterministicPhysics(false),
      m_inGameParticlesEnabled(true),
      m_physicsSimulationScale(1.f),
      m_topLeftX(0.f),
      m_topLeftY(0.f),
      m_worldScale(1.f),
      m_levelMinX(0),
      m_levelMaxX(0),
      m_levelMinY(0),
      m_rollingPlayIds{-1, -1, -1},
      m_timerStart(0),
      m_skyColor{0.f, 0.f, 0.f},
      m_groundColor{0.f, 0.f, 0.f},
      m_trajectoryIndex(0),
      m_walking(false),
      m_hasMovingObjects(false),
      m_hasAwakeObjects(false),
      m_hasMovingObjectsZeroTolerance(false),
      m_rollingVolume{0.f, 0.f, 0.f, 0.f} {
    m_maskedImage = new MaskedImage(m_context);
    m_webViews.reset(new lua::WebViewLuaInterface(app, lua));
    registerNatives();
    setString("uniqueDeviceId", pf::DeviceID().getDeviceIDHash());
    setNumber("screenWidth", static_cast<float>(m_context->width()));
    setNumber("screenHeight", static_cast<float>(m_context->height()));
    setTable("keyPressed", m_keyPressed);
    setTable("keyReleased", m_keyReleased);
    setTable("keyHold", m_keyHold);
    setTable("cursor", m_cursor);
    setTable("multitouchSweep", m_multitouchSweep);
    setTable("multitouchZoom", m_multitouchZoom);
    // zoomCoolingTime starts at -1 before the scripts run.
    m_multitouchZoom.setNumber("zoomCoolingTime", -1.f);
    setTable("clippedText", m_clippedText);
    setTable("objects", m_objects);

    createWorld();

    loadSaves();

    m_particles = new Particles(getState(), this, m_resources);
    createPlatformServices();
    createCommerce();
    resetTimer();
}

GameLua::~GameLua() {
    // The online service is stopped and this object's notification listener removed before
    // anything is saved or released.
    m_online.stop();
    m_localNotifications->removeListener(this);
    // The scripts may have replaced the tables; what the game table holds now
    // is what is saved.
    for (const char* name : {"bi_data", "settings"}) {
        // A failure is logged by the save and noted for the exit status; the
        // other table is still saved.
        try {
            if (isTable(name)) saveLuaFile(std::string(name) + ".lua", name, true);
        } catch (const lang::Exception&) {
            io::detail::noteFailedSave();
        } catch (const std::exception& e) {
            lang::log::log("GameLua", __FILE__, __func__, __LINE__, lang::log::ERROR,
                           "Saving %s failed: %s", name, e.what());
            io::detail::noteFailedSave();
        }
    }
    // Objects that hold bodies are cleared before the world is reset, so no record outlives the
    // world its body lived in.
    m_controllableCircles.clear();
    m_animatedObjects.clear();
    m_renderObjects.clear();
    m_retired.clear();
    m_world.reset();
    m_particles.reset();
    m_commerce.reset();
    m_localNotifications.reset();
    m_appSettings.reset();
    m_videoPlayer.reset();
    m_dynamicHandler.reset();
    m_maskedImage.reset();
    m_webViews.reset();
}

void GameLua::createWorld() {
    m_world = std::make_unique<b2World>(GRAVITY);
    configureWorld();
}

void GameLua::remakeWorld() {
    // Made in the old world's memory: a new allocation of its size (the
    // library keeps its stack allocator inside the world) while the old one
    // is held splits the heap a little more with every attempt, and under
    // the sanitizers a harness that renews the world after every input takes
    // half as long again. The address staying also keeps valid what holds
    // the world over a script call, such as the step's clearing of forces.
    // The library's constructor allocates through malloc and throws nothing;
    // were it to, the program ends here rather than keep a destroyed world
    // that its owner would destroy again.
    m_world->~b2World();
    [this]() noexcept { new (m_world.get()) b2World(GRAVITY); }();
    // A freshly built world has default settings, so sleeping, force clearing and both listeners
    // must be set again.
    configureWorld();
}

void GameLua::renewWorld() {
    // Inside a step the library would go on in a world that is gone.
    checkUnlocked("renewWorld");
    // Objects are removed while the old world still exists. Vertices, the time accumulator and the
    // state index are then reset, and the scripts get a new, empty `objects` table.
    removeAllObjects();
    m_vertices.clear();
    m_timeAccumulator = 0.f;
    m_stateIndex = 0;
    remakeWorld();
    m_objects = lua::LuaTable(getState());
    setTable("objects", m_objects);
}

void GameLua::configureWorld() {
    m_world->SetAllowSleeping(true);
    // The update clears forces once per frame.
    m_world->SetAutoClearForces(false);
    // The world keeps pointers to this object as its contact listener and filter, so it is
    // released in the destructor before this object goes.
    m_world->SetContactListener(this);
    m_world->SetContactFilter(this);
}

void GameLua::activate(bool active) {
    // Does nothing until the scripts are compiled. When `notifications` is a boolean false in the
    // app settings, pending notifications are removed on pause and resume alike; a missing setting
    // keeps them.
    if (!m_compiled) return;
    if (m_appSettings->isBoolean("notifications") && !m_appSettings->getBoolean("notifications"))
        removeAllNotifications();
    call(active ? "gameResumed" : "gamePaused");
}

void GameLua::draw() {
    call("draw");
}

// Returns the first record whose name is not less than name, which is also where a new record with
// that name belongs to keep the order.
GameLua::RenderObjects::iterator GameLua::lowerBound(const std::string& name) {
    return std::lower_bound(m_renderObjects.begin(), m_renderObjects.end(), name,
                            [](const std::unique_ptr<RenderObjectData>& r, const std::string& n) {
                                return r->name < n;
                            });
}

GameLua::RenderObjects::const_iterator GameLua::lowerBound(const std::string& name) const {
    return const_cast<GameLua*>(this)->lowerBound(name);
}

// Example: with names {a, c}, "c" finds the second record, while "b" lands on c, fails the
// equality test and gives null.
GameLua::RenderObjectData* GameLua::findObject(const std::string& name) const {
    auto it = lowerBound(name);
    return it != m_renderObjects.end() && (*it)->name == name ? it->get() : nullptr;
}

b2Body* GameLua::getBody(const std::string& name) {
    if (RenderObjectData* record = findObject(name)) return record->body;
    lang::Debug::printf("Body name : %s", name.c_str());
    return nullptr;
}

std::string GameLua::getBodyName(b2Body* body) {
    // The body's user-data pointer holds its record; a body without one gives empty text.
    auto* record = reinterpret_cast<RenderObjectData*>(body->GetUserData().pointer);
    return record ? record->name : std::string();
}

// Like getBody, but a missing name raises a Lua error that names the native, for natives that
// cannot go on without the object.
GameLua::RenderObjectData* GameLua::object(const char* native, const std::string& name) const {
    if (RenderObjectData* record = findObject(name)) return record;
    lang::Debug::printf("Body name : %s", name.c_str());
    throw lua::LuaException(lang::Format("{0}: there is no object named \"{1}\"", native, name));
}

namespace {

// Inclusive limits for one Range; text is the wording put into the error message.
struct Bounds {
    float least;
    float most;
    const char* text;
};

// In the order of GameLua::Range.
const Bounds RANGES[] = {
    {-FLT_MAX, FLT_MAX, "a finite number"},
    {-1e6f, 1e6f, "from -1000000 to 1000000"},
    {0.001f, 1e4f, "from 0.001 to 10000"},
    {-1e4f, 1e4f, "from -10000 to 10000"},
    {-1e4f, 1e4f, "from -10000 to 10000"},
    {-1e6f, 1e6f, "from -1000000 to 1000000"},
    {-1e8f, 1e8f, "from -100000000 to 100000000"},
    {0.001f, 1e4f, "0 or from 0.001 to 10000"},
    {0.f, 1e4f, "from 0 to 10000"},
    {-1e4f, 1e4f, "from -10000 to 10000"},
};
// Ties the table's length to Range, whose last member is taken to be SPRING.
static_assert(sizeof(RANGES) / sizeof(RANGES[0]) == size_t(GameLua::Range::SPRING) + 1,
              "one entry for each range");

}  // namespace

// Non-finite values fail first with their own message, then the inclusive bounds are checked.
// Example: with bounds 0.001 to 10000, 0.0005 and 20000 are refused and 5 is returned unchanged;
// for DENSITY, 0 also passes.
float GameLua::checked(const char* native, const char* what, float value, Range range) {
    if (!std::isfinite(value))
        throw lua::LuaException(lang::Format("{0}: {1} must be a finite number, not {2}", native,
                                             what, numberText(value)));
    const Bounds& bounds = RANGES[static_cast<int>(range)];
    // A density of 0 makes the body static.
    const bool inside = (value >= bounds.least && value <= bounds.most) ||
                        (range == Range::DENSITY && value == 0.f);
    if (!inside)
        throw lua::LuaException(lang::Format("{0}: {1} must be {2}, not {3}", native, what,
                                             bounds.text, numberText(value)));
    return value;
}

lang::Formattable GameLua::numberText(float value) {
    // The sign of a NaN says nothing to the script's author.
    return std::isnan(value) ? lang::Formattable("nan") : lang::Formattable(value);
}

// NaN gives 0 and out-of-range values saturate: 3e9 gives INT_MAX and -3e9 gives INT_MIN. Other
// values truncate toward zero, so -2.7 gives -2.
int GameLua::toInt(float value) {
    if (!(value == value)) return 0;
    if (value >= static_cast<float>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<float>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// The world is locked during a step, while contact callbacks run. Natives that change bodies call
// this first, so the script gets a Lua error instead.
void GameLua::checkUnlocked(const char* native) const {
    if (m_world->IsLocked())
        throw lua::LuaException(lang::Format(
            "{0}: the physics world cannot be changed inside a collision callback", native));
}

lua::LuaTable GameLua::deadBlocks() {
    // A cached m_deadBlocks wins when it is set. Otherwise the table lives at objects.deadBlocks
    // and is created on first use, so a fresh `objects` table from renewWorld gets a new one.
    if (!m_deadBlocks.isEmpty()) return m_deadBlocks;
    if (!m_objects.isTable("deadBlocks"))
        m_objects.setTable("deadBlocks", lua::LuaTable(getState()));
    return m_objects.getTable("deadBlocks");
}

lua::LuaTable GameLua::worldTable() {
    // Created on first use, like the joints table below.
    if (!m_objects.isTable("world")) m_objects.setTable("world", lua::LuaTable(getState()));
    return m_objects.getTable("world");
}

lua::LuaTable GameLua::jointsTable() {
    if (!m_objects.isTable("joints")) m_objects.setTable("joints", lua::LuaTable(getState()));
    return m_objects.getTable("joints");
}

// Natives of the application.

void GameLua::requestExit() {
    m_app->quit(0);
}

void GameLua::print(std::string text) {
    lang::Debug::printf("%s", text.c_str());
}

// What a script tells the player of a problem it plays on through, such as a
// save that failed, belongs among the warnings, not the debug lines.
void GameLua::warn(std::string text) {
    lang::log::log("Game", __FILE__, __func__, __LINE__, lang::log::WARNING, "%s", text.c_str());
}

namespace {

unsigned colorComponent(float value) {
    // Clamps to 0–255 and truncates; NaN fails the test and gives 0. Example: 300 gives 255, and
    // 127.9 gives 127.
    if (!(value > 0.f)) return 0;
    if (value >= 255.f) return 255;
    return static_cast<unsigned>(value);
}

}  // namespace

void GameLua::setBGColor(float r, float g, float b) {
    // Packs the color as 0xRRGGBB with no alpha, replacing the initial 0xFFFFFFFF. Example: r 255,
    // g 128, b 0 gives 0xFF8000.
    m_bgColor = colorComponent(r) * 0x10000 + colorComponent(g) * 0x100 + colorComponent(b);
}

void GameLua::captureMouse(bool capture) {
    m_app->osInterface()->captureMouse(capture);
}

bool GameLua::isMouseCaptured() {
    return m_app->osInterface()->isMouseCaptured();
}

void GameLua::setFullScreenMode(bool fullscreen) {
    m_app->osInterface()->setFullscreen(fullscreen);
}

void GameLua::setResolution(int width, int height) {
    m_app->osInterface()->setResolution(width, height);
}

void GameLua::setRetinaResolution(bool full) {
    // Only for the scripts' deviceModel "iphone4"; other devices, or a missing model, change
    // nothing.
    if (!isString("deviceModel") || getString("deviceModel") != "iphone4") return;
    // The size the switch returns to is the one of start-up: the context's own
    // is already halved after a switch.
    int width = m_app->fullWidth();
    int height = m_app->fullHeight();
    if (full) {
        m_app->osInterface()->setResolution(width, height);
        m_particles->setMenuScale(2.f);
        lang::Debug::printf("Retina resolution\n");
    } else {
        m_app->osInterface()->setResolution(width / 2, height / 2);
        m_particles->setMenuScale(1.f);
        lang::Debug::printf("Half retina resolution\n");
    }
    // The screen size is read back from the context and republished to the scripts after the
    // switch.
    setNumber("screenWidth", static_cast<float>(m_context->width()));
    setNumber("screenHeight", static_cast<float>(m_context->height()));
}

bool GameLua::isInFullScreenMode() {
    return m_app->osInterface()->isFullscreen();
}

void GameLua::setIsMultitouchMouseWheelSimulationEnabled(bool enabled) {
    m_app->setMultitouchWheelSimulation(enabled);
}

bool GameLua::doesMouseClickSetsTouchCount() {
    return false;
}

void GameLua::enableSmoothZooming(bool enabled) {
    m_app->setSmoothZooming(enabled);
}

void GameLua::setPhysicsSimulationScale(float scale) {
    m_physicsSimulationScale = scale;
}

void GameLua::setTopLeft(float x, float y) {
    m_topLeftX = x;
    m_topLeftY = y;
}

void GameLua::setMaxWorldScale(float scale) {
    m_app->setMaxWorldScale(scale);
}

void GameLua::setWorldScale(float scale) {
    m_worldScale = scale;
    // The same scale is handed to the app as both the current and the previous world scale.
    m_app->setWorldScale(scale);
    m_app->setPrevWorldScale(scale);
}

void GameLua::throwException(std::string) {
    lang::throwError(lang::Exception());
}

void GameLua::goToTaskSwitcherLua() {}

void GameLua::setGameOn(bool on) {
    // Sleep is allowed only while the game is not on.
    m_app->osInterface()->allowSleep(!on);
}

// Walks the game table and prints the keys of values that are not functions: number keys as
// numbers, text keys as names. Keys of other types are skipped. No results go back to Lua, and the
// restore object removes the pushed table.
int GameLua::printGlobals(lua::LuaState* state) {
    lua_State* lua = state->luaState();
    lua::LuaStackRestore restore(lua);
    lua_checkstack(lua, 4);
    lua::LuaState::pushTable(lua, this);
    const int table = lua_gettop(lua);
    lua_pushnil(lua);
    while (lua_next(lua, table)) {
        if (lua_type(lua, -1) != LUA_TFUNCTION) {
            if (lua_type(lua, -2) == LUA_TNUMBER)
                lang::Debug::printf("Number: %f\n", static_cast<double>(lua_tonumber(lua, -2)));
            else if (lua_type(lua, -2) == LUA_TSTRING)
                lang::Debug::printf("Name: %s\n", lua_tostring(lua, -2));
        }
        lua_pop(lua, 1);
    }
    return 0;
}

int GameLua::setGameParameters(lua::LuaState* state) {
    // Reads the table on top of the stack; anything else is ignored. Only deterministicPhysics is
    // used, and only when it is a boolean, so a missing key keeps the previous value.
    if (state->isTable(-1)) {
        lua::LuaTable parameters = state->toTable(-1);
        if (parameters.isBoolean("deterministicPhysics"))
            m_deterministicPhysics = parameters.getBoolean("deterministicPhysics");
    }
    return 0;
}
