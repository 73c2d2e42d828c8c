/*
 * The game's App: configure sets folder names and the key file's name in file-level statics, the
 * constructor reads and checks the keys before it builds the Lua state and resources, and the
 * first update runs initialize. initialize hands the folders to the scripts, loads and compiles
 * them, starts analytics and Game Center, then clears those statics. Each later frame runs
 * updateGame, which feeds zoom, pinch, key flags, volume keys and the resolution switch into the
 * script's tables before the script's own update, and then drawGame. Input callbacks only set
 * flags or cursor fields that the next frame reads.
 */
#include "DallowmereKova.h"

#include "BundleLuaFile.h"
#include "GameAppirater.h"
#include "GameCenter.h"
#include "GameLua.h"

#include <flurry/Flurry.h>
#include <framework/OSInterface.h>
#include <game/LuaResources.h>
#include <gr/Context.h>
#include <gr/Shader.h>
#include <io/PathName.h>
#include <io/detail.h>
#include <lang/Debug.h>
#include <lang/Exception.h>
#include <lang/Ptr.h>
#include <lang/log.h>
#include <pf/common/DeviceInfo.h>
#include <pf/common/Locale.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>

namespace {

// The start-up folders and device model: the configuration sets them, the
// first frame hands them to the scripts and empties them.
std::string s_dataFolder;
std::string s_imageFolder;
std::string s_fontFolder;
std::string s_audioFolder;
std::string s_localizationFolder;
std::string s_levelFolder;
std::string s_scriptFolder;
std::string s_deviceModel;
std::string s_shaderFolder;
// The key file the configuration names (bundle-relative) and the one given
// in its place.
std::string s_keyFile;
std::string s_keyFileOverride;
std::string s_analyticsFile;

// The folder of the user's key file in the user's configuration folder.
const char* const USER_KEY_FOLDER = "dallowmere";

// Says where the new key of this user is; saves that only the old key
// reads are set aside as they load, so the player learns here how to get
// them back.
void announceUserKey(const CipherKeys& keys) {
    // The saves that do not read with the new key; with none, only the new file's place is logged.
    const std::vector<std::string> saves = GameLua::savesOfAnotherKey(keys);
    if (saves.empty()) {
        lang::log::log("CipherKeys", __FILE__, __func__, __LINE__, lang::log::INFO,
                       "Made the save key of this user in %s", keys.saveFile.c_str());
        return;
    }
    std::string names;
    // Joined with ", " between names.
    for (const std::string& name : saves) names += (names.empty() ? "" : ", ") + name;
    lang::log::log("CipherKeys", __FILE__, __func__, __LINE__, lang::log::WARNING,
                   "Made a new save key of this user in %s, but the saves %s in %s were made "
                   "with another: they are kept aside as <name>.unreadable-<UTC time>, and can "
                   "be read again only with the old key file put back as %s and each renamed "
                   "back to its name",
                   keys.saveFile.c_str(), names.c_str(), io::detail::appdataPath().c_str(),
                   keys.saveFile.c_str());
}

// A program copied away from its data would miss the key file and then each
// script: the folder it looked for is named once, before those.
void checkDataFolder() {
    // The data folder is resolved against the bundle path and must be a directory; stat follows a
    // symbolic link to one.
    const std::string folder = io::PathName(io::detail::bundlePath(), s_dataFolder).path();
    struct stat st;
    if (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
    throw lang::Exception(
        lang::Format("There is no data folder beside the program: expected {0}; give the game's "
                     "data folder with --data DIR",
                     folder));
}

CipherKeys readKeys() {
    checkDataFolder();
    try {
        // A key file given in its place supplies both keys as they stand: no user key file is read
        // or made, and buildTreeSave stays empty.
        if (!s_keyFileOverride.empty()) {
            CipherKeys keys = CipherKeys::readFile(s_keyFileOverride);
            keys.saveFile = s_keyFileOverride;
            return keys;
        }
        // Without a configured name and without an override there is nothing to read.
        if (s_keyFile.empty())
            throw lang::Exception(
                lang::Format("No key file is configured: the game's data cannot be read"));
        // The configuration's own name, under the bundle root, holds the
        // data's key; the saves' key is the user's, so that the saves of one
        // build tree still load in the next. Those made before that, with the
        // build tree's own save key, still load too.
        const std::string treeFile = io::PathName(io::detail::bundlePath(), s_keyFile).path();
        // The build tree's file must hold both a bundle and a save key, since it is read without
        // saveOnly.
        CipherKeys keys = CipherKeys::readFile(treeFile);
        keys.buildTreeFile = treeFile;
        keys.saveFile = CipherKeys::userKeyFile(USER_KEY_FOLDER);
        bool made = false;
        const std::vector<unsigned char> userKey = CipherKeys::userSaveKey(keys.saveFile, &made);
        // Set only when the keys differ, so when the user's key equals the tree's there is no
        // second key to try.
        if (userKey != keys.save) keys.buildTreeSave = keys.save;
        keys.save = userKey;
        // Announced only by the start that made the file, not on later starts.
        if (made) announceUserKey(keys);
        return keys;
    } catch (const lang::Exception& e) {
        // Every lang::Exception from the steps above comes out under one prefix.
        throw lang::Exception(lang::Format("Cannot read the key file: {0}", e.what()));
    }
}

// The game script must read with the bundle key before anything of the game
// is built: a data folder that is missing or packed under another key stops
// start-up here, before a save is read (and set aside as unreadable).
void checkDataKey(const CipherKeys& keys) {
    // The path is bundle-relative, as BundleLuaFile::open expects; the opened stream is dropped,
    // since only reaching it matters.
    const std::string script = s_dataFolder + "/" + s_scriptFolder + "/gamelogic.lua";
    try {
        BundleLuaFile::open(script, keys.bundle);
    } catch (const lang::Exception& e) {
        throw lang::Exception(lang::Format("The game's data cannot be read: {0}", e.what()));
    }
}

const float MIN_SCALE = 0.01f;
const float MAX_SCALE = 100.f;

// Keeps a scale in [0.01, 100]; a NaN comes out as MIN_SCALE, because both comparisons are false
// for it.
float clampScale(float scale) {
    return std::min(MAX_SCALE, std::max(MIN_SCALE, scale));
}

// Only the two landscape orientations count; any other is taken as portrait.
bool isLandscape(gr::Context::OrientationType orientation) {
    return orientation == gr::Context::ORIENTATION_LANDSCAPE_HOME_RIGHT ||
           orientation == gr::Context::ORIENTATION_LANDSCAPE_HOME_LEFT;
}

// The keys whose one-frame flags reach the scripts every frame.
const framework::App::KeyType EXPORTED_KEYS[] = {
    framework::App::KEY_LBUTTON, framework::App::KEY_BACK, framework::App::KEY_MENU,
    framework::App::KEY_VOLUME_UP, framework::App::KEY_VOLUME_DOWN};

}  // namespace

namespace framework {

void configure(App::Configuration& config, OSInterface&) {
    // Only landscape orientations are allowed, and the GLES1 renderer is asked for.
    config.autoOrientations.push_back(gr::Context::ORIENTATION_LANDSCAPE_HOME_RIGHT);
    config.autoOrientations.push_back(gr::Context::ORIENTATION_LANDSCAPE_HOME_LEFT);
    config.renderer.push_back(gr::Context::PLATFORM_GLES1);
    s_dataFolder = "data_iphone";
    s_imageFolder = "images";
    s_fontFolder = "fonts";
    s_audioFolder = "audio";
    s_localizationFolder = "localization";
    s_levelFolder = "levels";
    s_scriptFolder = "scripts";
    s_deviceModel = "iphone";
    s_shaderFolder = "shaders";
    s_keyFile = "keys.txt";
}

App* init(OSInterface* os, gr::Context* context) {
    return new DallowmereKova(os, context);
}

}  // namespace framework

DallowmereKova::DallowmereKova(framework::OSInterface* os, gr::Context* context)
    : framework::App(os), m_context(context), m_keys(readKeys()) {
    // Runs before the analytics, Lua state and resources are made, so bad data stops start-up
    // before any of them exists.
    checkDataKey(m_keys);
    m_flurry = new flurry::Flurry(s_analyticsFile);
    std::fill(std::begin(m_keyPressedFlags), std::end(m_keyPressedFlags), false);
    std::fill(std::begin(m_keyReleasedFlags), std::end(m_keyReleasedFlags), false);
    m_lua = new lua::LuaState();
    m_resources = new game::LuaResources(m_lua.ptr(), context);
}

void DallowmereKova::setKeyFile(const std::string& path) {
    s_keyFileOverride = path;
}

void DallowmereKova::setAnalyticsFile(const std::string& name) {
    s_analyticsFile = name;
}

DallowmereKova::~DallowmereKova() {
    // m_initState is set only by the first update, so a context that never drew a frame ends no
    // session.
    if (m_initState) m_flurry->endSession();
    // The bridge, which writes into the game's table, goes first. The game
    // object's records hold what they draw, so the resources may go before it;
    // both go before the Lua state their tables live in.
    m_gameCenter.reset();
    m_resources.reset();
    m_game.reset();
    m_lua.reset();
}

void DallowmereKova::update(float dt, gr::Context* context, int) {
    if (m_initState == 0) {
        // Set before initialize, so a throw from it is not retried on the next frame; the first
        // frame only initializes, with no update or draw.
        m_initState = 1;
        initialize(context);
        return;
    }
    updateGame(dt, context);
    drawGame(context);
}

void DallowmereKova::initialize(gr::Context* context) {
    setDataPath(s_dataFolder);
    m_resources->setPath(s_dataFolder);
    lang::Debug::printf("Setting shader path to: %s\n", s_shaderFolder.c_str());
    context->setShaderPath(path(s_shaderFolder) + "/");
    // A 640×960 context makes the model iphone4, the only one switchResolution acts on.
    if (context->width() == 640 && context->height() == 960) s_deviceModel = "iphone4";
    // What the resolution switch returns to, in the order setResolution takes.
    m_fullWidth = isLandscape(context->orientation()) ? context->height() : context->width();
    m_fullHeight = isLandscape(context->orientation()) ? context->width() : context->height();

    // Built on the resources and Lua state made in the constructor, which therefore must outlive
    // it (see the destructor's order).
    m_game = new GameLua(this, &m_resources->getResources(), m_lua.ptr(), context);
    GameLua& game = *m_game;
    game.setTable("res", *m_resources);
    game.setString("imagePath", s_imageFolder);
    game.setString("fontPath", s_fontFolder);
    game.setString("audioPath", s_audioFolder);
    game.setString("localizationPath", s_localizationFolder);
    game.setString("levelPath", s_levelFolder);
    game.setString("scriptPath", s_scriptFolder);
    game.setString("deviceModel", s_deviceModel);
    game.setBoolean("isLiteVersion", false);
    game.setBoolean("isHDVersion", false);
    game.setBoolean("showCursor", false);

    lang::Debug::printf("Loading starLimits...\n");
    game.loadLuaFile(s_scriptFolder + "/starLimits.lua", "starTable", false, false);
    lang::Debug::printf("Loading particles...\n");
    game.loadLuaFile(s_scriptFolder + "/particles.lua", "particleTable", false, false);
    game.loadLuaFile(s_scriptFolder + "/gamecenter/iphone/leaderboards.lua", "leaderboards", false,
                     false);
    game.loadLuaFile(s_scriptFolder + "/gamecenter/iphone/achievements.lua", "", false, false);
    const std::string script = s_scriptFolder + "/gamelogic.lua";
    game.compile(script);
    // Nothing of the game can run without its script; say why here rather
    // than at the first call into it.
    if (!game.isCompiled())
        throw lang::Exception(lang::Format("The game script {0} could not be run: {1}",
                                           path(script), game.compileFailure()));

    if (context->platform() == 1 || context->platform() == 3) {
        lang::Debug::printf("Pre-Loading some shaders from: %s", s_shaderFolder.c_str());
        for (const char* shader : {"/2d-sprite-alpha-masked", "/2d-sprite", "/2d-sprite-alpha",
                                   "/2d-vertexcolor-alpha", "/2d-vertexcolor"}) {
            // A name loaded before comes back as a clone, which is not kept.
            const lang::Ptr<gr::Shader> loaded =
                context->createShader(path(s_shaderFolder) + shader, 0);
        }
    }

    // The folders are cleared after they are handed over; s_keyFile is not among them.
    for (std::string* folder :
         {&s_dataFolder, &s_imageFolder, &s_fontFolder, &s_audioFolder, &s_localizationFolder,
          &s_levelFolder, &s_scriptFolder, &s_deviceModel, &s_shaderFolder})
        folder->clear();

    std::fill(std::begin(m_keyPressedFlags), std::end(m_keyPressedFlags), false);
    std::fill(std::begin(m_keyReleasedFlags), std::end(m_keyReleasedFlags), false);
    // Every key from 0 to KEY_COUNT starts false in all three tables, so a script finds each name
    // even for keys that exportKeys never sends.
    for (int key = 0; key < KEY_COUNT; ++key) {
        const char* name = toString(static_cast<KeyType>(key));
        game.keyPressed().setBoolean(name, false);
        game.keyReleased().setBoolean(name, false);
        game.keyHold().setBoolean(name, false);
    }

    // The analytics key may be empty when the key file has no analytics line.
    m_flurry->startSession(m_keys.analytics);
    game.call("updateDailyActiveEvent");
    if (game.isString("customerString")) {
        const std::string customer = game.getString("customerString");
        lang::Debug::printf("Customer string: %s", customer.c_str());
        // Logged only when the script left a string in customerString after
        // updateDailyActiveEvent.
        m_flurry->logEvent("Customer std::string", {{"ID", customer}});
    }
    logDeviceInfo();

    // Made once the game object exists; before this, orientationChanged does nothing.
    m_gameCenter = std::make_unique<GameCenter>(this, m_game.ptr(), context);
    if (GameCenter::isGameCenterAvailable()) {
        game.setBoolean("gameCenterSupported", true);
        m_gameCenter->firstInit();
    } else {
        lang::Debug::printf("GameCenter support not available.");
        game.setBoolean("gameCenterSupported", false);
    }

    game.createAssets();
    // Its result is not used: the texts are always loaded and used in en_EN.
    pf::Locale().getPreferedLanguages();
    m_resources->getResources().loadLocale("TEXTS_BASIC", "en_EN");
    m_resources->getResources().useLocale("en_EN");
    // Full volume unless the script's settings table holds a number under volume.
    float volume = 1.f;
    if (game.isTable("settings")) {
        lua::LuaTable settings = game.getTable("settings");
        if (settings.isNumber("volume")) volume = settings.getNumber("volume");
    }
    m_resources->getResources().setMasterVolume(volume);
    GameAppirater::appStarted();

    m_zoomTime = m_zoomDuration = -1.f;
    m_smoothZooming = true;
}

// Sends the model and OS version to the scripts and to analytics every start; the unique event is
// sent once per settings table, which keeps the uniqueDeviceInfoCollected flag.
void DallowmereKova::logDeviceInfo() {
    GameLua& game = *m_game;
    pf::DeviceInfo device;
    const std::map<std::string, std::string> info = {{"Hardware Model", device.getModel()},
                                                     {"OS Version", device.getOSVersion()}};
    game.setString("iosHardwareModel", info.at("Hardware Model"));
    game.setString("iosVersion", info.at("OS Version"));
    m_flurry->logEvent("Device Info", info);
    if (!game.isTable("settings")) return;
    lua::LuaTable settings = game.getTable("settings");
    if (settings.isBoolean("uniqueDeviceInfoCollected") &&
        settings.getBoolean("uniqueDeviceInfoCollected"))
        return;
    lang::Debug::printf("Flurry Event: uniqueDeviceInfoCollected\n");
    // The flag is set before the event goes, so it is never sent twice even within this start.
    settings.setBoolean("uniqueDeviceInfoCollected", true);
    m_flurry->logEvent("Unique Device Info", info);
}

void DallowmereKova::updateGame(float dt, gr::Context* context) {
    // Four or more touches call the base class's activate only; this class's override, which tells
    // the game and the rating prompt, is not run.
    if (m_touches.size() >= 4) framework::App::activate(true);
    // The order counts: a pinch runs after the smooth zoom and sets the scale over it, and the
    // volume keys read the flags that exportKeys writes.
    updateZoom(dt);
    updatePinch();
    exportKeys();
    updateVolumeKeys();
    switchResolution(context);
    m_game->update(dt);
    context->statistics().reset();
    m_game->cursor().setBoolean("wheelTriggered", false);
}

void DallowmereKova::updateZoom(float dt) {
    // m_zoomTime is -1 while no zoom runs; the negated comparison also stops on a NaN.
    if (!m_smoothZooming || !(m_zoomTime > -1.f)) return;
    m_zoomTime += dt;
    const float p = m_zoomTime / m_zoomDuration - 1.f;
    // An ease-out cubic: p runs from -1 to 0, so the factor p³+1 runs from 0 to 1. With a 0.5 s
    // zoom at 0.25 s, p is -0.5 and the scale is 87.5% of the way to the target.
    m_worldScale = m_zoomStartScale + (m_zoomTargetScale - m_zoomStartScale) * (p * p * p + 1.f);
    // At the end the scale lands on the target exactly and the zoom goes idle.
    if (m_zoomTime >= m_zoomDuration) {
        m_zoomTime = -1.f;
        m_worldScale = m_zoomTargetScale;
    }
    m_worldScale = clampScale(m_worldScale);
}

void DallowmereKova::updatePinch() {
    // Any number of touches but two ends a pinch; the next two-touch frame starts again from the
    // scale of that moment.
    if (m_touches.size() != 2) {
        m_zooming = false;
        return;
    }
    const float dx = static_cast<float>(m_touches[0].x) - static_cast<float>(m_touches[1].x);
    const float dy = static_cast<float>(m_touches[0].y) - static_cast<float>(m_touches[1].y);
    const float distance = std::sqrt(dx * dx + dy * dy);
    if (!m_zooming) {
        m_zooming = true;
        m_pinchStartDistance = distance;
        m_pinchStartScale = m_worldScale;
    }
    // The start distance must be a positive, finite float: two touches on one point give 0, and
    // the scale then stays as it is.
    if (m_pinchStartDistance > std::numeric_limits<float>::min() &&
        m_pinchStartDistance < std::numeric_limits<float>::max())
        m_worldScale = m_pinchStartScale * distance / m_pinchStartDistance;
}

// Flags that keyDown and keyUp set between frames reach the scripts for exactly one frame and are
// cleared after; keyHold follows isKeyDown. Only the five keys of EXPORTED_KEYS are sent each
// frame.
void DallowmereKova::exportKeys() {
    GameLua& game = *m_game;
    for (KeyType key : EXPORTED_KEYS) {
        const char* name = toString(key);
        game.keyPressed().setBoolean(name, m_keyPressedFlags[key]);
        game.keyReleased().setBoolean(name, m_keyReleasedFlags[key]);
        game.keyHold().setBoolean(name, isKeyDown(key));
        m_keyPressedFlags[key] = false;
        m_keyReleasedFlags[key] = false;
    }
}

void DallowmereKova::updateVolumeKeys() {
    GameLua& game = *m_game;
    lua::LuaTable& pressed = game.keyPressed();
    const struct {
        const char* key;
        const char* alternative;
        float change;
    } steps[] = {{"VOLUME_UP", "ADD", 0.1f}, {"VOLUME_DOWN", "SUBTRACT", -0.1f}};
    for (const auto& step : steps) {
        // Reads the flags exportKeys wrote this frame, under either name; both steps can apply in
        // the same frame.
        if (!pressed.getBoolean(step.key) && !pressed.getBoolean(step.alternative)) continue;
        // An output not started yet and never set plays at full volume, which
        // its volume reads as -1.
        float current = m_resources->getMasterVolume();
        if (current < 0.f) current = 1.f;
        // Steps of 0.1 held to [0, 1]: 0.95 up gives 1.0, and an output still at -1 counts as 1
        // before the step.
        const float volume = std::min(1.f, std::max(0.f, current + step.change));
        m_resources->setMasterVolume(volume);
        // Stored under the same settings field that initialize reads for the starting volume.
        if (game.isTable("settings")) game.getTable("settings").setNumber("volume", volume);
    }
}

void DallowmereKova::switchResolution(gr::Context*) {
    GameLua& game = *m_game;
    if (!game.isString("deviceModel") || game.getString("deviceModel") != "iphone4") return;
    // Acts only for the iphone4 model and only while the script asks; the flag is cleared
    // afterwards, so each request switches once.
    if (!game.isBoolean("changeResolution") || !game.getBoolean("changeResolution")) return;
    // Back to the size of start-up: the context's own is halved after a switch.
    if (game.isString("wantedResolution") && game.getString("wantedResolution") == "FULL") {
        m_osInterface->setResolution(m_fullWidth, m_fullHeight);
        lang::Debug::printf("Retina resolution\n");
    } else {
        // Half of the start-up size: 960×640 becomes 480×320.
        m_osInterface->setResolution(m_fullWidth / 2, m_fullHeight / 2);
        lang::Debug::printf("Half resolution\n");
    }
    game.setBoolean("changeResolution", false);
}

void DallowmereKova::drawGame(gr::Context* context) {
    {
        // The scene ends when this block closes, before the frame is presented.
        gr::Context::RenderScene scene(context);
        // The script's colour is opaque: its packed form has no alpha.
        context->clear(m_game->getBGColor() | 0xFF000000u, true, true, true);
        m_game->draw();
    }
    context->present();
}

void DallowmereKova::mouseWheel(int delta) {
    // Input modes 1 to 3 ignore the wheel unless multitouch wheel simulation is on.
    if (m_inputMode >= 1 && m_inputMode <= 3 && !m_multitouchWheelSimulation) return;
    GameLua* game = m_game.ptr();
    const bool animating =
        game && game->isBoolean("g_animLevel") && game->getBoolean("g_animLevel");
    if (!animating) {
        m_prevWorldScale = m_worldScale;
        // 0.1 below scale 1, 0.2 from 1 up; with Shift held, 0.005 or 0.01.
        float step = m_worldScale < 1.f ? 0.1f : 0.2f;
        if (isKeyDown(KEY_SHIFT)) step *= 0.05f;
        if (m_smoothZooming) {
            // A new zoom starts when none runs, at a scale of 0.6 or less, or at or above
            // m_maxWorldScale. Otherwise the running zoom's target moves by half a step and it
            // restarts from the current scale: 0.2 s into a 0.5 s zoom, the new duration is 0.3 +
            // 0.5 = 0.8 s.
            if (m_zoomTime <= -1.f || m_worldScale <= 0.6f || !(m_worldScale < m_maxWorldScale)) {
                m_zoomTargetScale = clampScale(m_worldScale + step * delta);
                m_zoomStartScale = m_worldScale;
                m_zoomTime = 0.f;
                m_zoomDuration = 0.5f;
            } else {
                m_zoomTargetScale = clampScale(m_zoomTargetScale + step * 0.5f * delta);
                m_zoomStartScale = m_worldScale;
                m_zoomDuration = (0.5f - m_zoomTime) + 0.5f;
                m_zoomTime = 0.f;
            }
        } else if (!isKeyDown(KEY_CONTROL)) {
            // Without smooth zooming the scale moves at once, and not at all while Control is
            // held.
            if ((delta < 0 && m_worldScale > MIN_SCALE) || (delta > 0 && m_worldScale < MAX_SCALE))
                m_worldScale += step * delta;
            m_worldScale = clampScale(m_worldScale);
        }
    }
    // The wheel reaches the script even while a level animates or the zoom is refused; updateGame
    // clears wheelTriggered after the script's update.
    if (game) {
        game->cursor().setNumber("wheel", static_cast<float>(delta));
        game->cursor().setBoolean("wheelTriggered", true);
    }
}

void DallowmereKova::keyDown(KeyType key) {
    // Keys outside 0 to KEY_COUNT are dropped, so the flag arrays are never indexed out of range.
    if (key >= 0 && key < KEY_COUNT) m_keyPressedFlags[key] = true;
}

void DallowmereKova::keyUp(KeyType key) {
    if (key >= 0 && key < KEY_COUNT) m_keyReleasedFlags[key] = true;
}

void DallowmereKova::orientationChanged() {
    if (m_gameCenter) m_gameCenter->setOrientation(m_context->orientation());
}

void DallowmereKova::mouseMove(int x, int y) {
    // Moves before the first frame are dropped, since the game object does not exist yet.
    if (!m_game) return;
    m_game->cursor().setNumber("x", static_cast<float>(x));
    m_game->cursor().setNumber("y", static_cast<float>(y));
}

void DallowmereKova::activate(bool active) {
    framework::App::activate(active);
    // The rating prompt hears of each activation, the first frame's too.
    if (m_game) m_game->activate(active);
    if (active) GameAppirater::appBecameActive();
}

bool DallowmereKova::activateAudio(bool active) {
    m_audioActive = active;
    bool audioEnabled = true;
    if (m_game && m_game->isTable("settings")) {
        lua::LuaTable settings = m_game->getTable("settings");
        // A missing or non-boolean audioEnabled counts as enabled.
        if (settings.isBoolean("audioEnabled")) audioEnabled = settings.getBoolean("audioEnabled");
    }
    game::Resources& resources = m_resources->getResources();
    if (!active) {
        resources.stopAudioInput();
        resources.stopAudioOutput();
    } else {
        // audioEnabled gates only the output: audio input starts whenever there is one. The call
        // always returns true.
        if (audioEnabled && resources.getAudioOutput()) resources.startAudioOutput();
        if (resources.getAudioInput()) resources.startAudioInput();
    }
    return true;
}
