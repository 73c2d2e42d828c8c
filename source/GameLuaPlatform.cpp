// The natives of the platform services, and the game object as the listener
// of the local notifications and the store sheet: each outcome goes to a Lua
// function by name.

#include "DallowmereKova.h"
#include "GameLua.h"

#include <flurry/Flurry.h>
#include <framework/OSInterface.h>
#include <io/detail.h>
#include <lang/Debug.h>
#include <lang/Format.h>
#include <lang/System.h>
#include <lang/log.h>
#include <lua/LuaException.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>
#include <pf/common/AppSettings.h>
#include <pf/common/DeviceInfo.h>
#include <pf/common/LocalNotifications.h>
#include <pf/common/Store.h>
#include <pf/common/VideoPlayer.h>

#include <lua.h>

#include <cinttypes>
#include <cstdio>
#include <exception>
#include <map>

// The game object is registered as the notifications' listener, which is how notificationReceived
// gets called. The notification natives, and requestLatestVersionNumber through m_appSettings,
// need these objects to exist first.
void GameLua::createPlatformServices() {
    m_videoPlayer = new pf::VideoPlayer();
    m_appSettings = new pf::AppSettings();
    m_localNotifications = new pf::LocalNotifications();
    m_localNotifications->addListener(this);
}

// Runs a Lua function by name, with one string argument or none. Any std::exception is logged
// under the "what" label instead of escaping into the platform listener that called in.
void GameLua::callBack(const char* what, const std::string& function, const std::string* argument) {
    try {
        if (argument)
            call(function.c_str(), *argument);
        else
            call(function.c_str());
    } catch (const std::exception& e) {
        lang::log::log("GameLua", __FILE__, __func__, __LINE__, lang::log::ERROR,
                       "The %s callback %s failed: %s", what, function.c_str(), e.what());
    }
}

// Analytics.

void GameLua::logFlurryEvent(std::string name) {
    lang::Debug::printf("Logging flurry event: name=%s\n", name.c_str());
    m_app->flurry()->logEvent(name);
}

void GameLua::logFlurryEventWithParam(std::string name, std::string key, std::string value) {
    lang::Debug::printf("Logging flurry event: name=%s paramname=%s paramvalue=%s\n", name.c_str(),
                        key.c_str(), value.c_str());
    m_app->flurry()->logEvent(name, key, value);
}

void GameLua::logFlurryEventWithParams(std::string name, std::string tableName) {
    lang::Debug::printf("Logging flurry event with params: event=%s\n", name.c_str());
    std::map<std::string, std::string> parameters;
    // When the name is not a table, the event is logged with no parameters.
    if (isTable(tableName)) {
        lua::LuaTable table = getTable(tableName);
        lua_State* lua = getState()->luaState();
        // The Lua stack is put back as it was when this scope ends, even if an exception leaves it
        // early.
        lua::LuaStackRestore restore(lua);
        // Three slots are needed: the table, a key and its value.
        lua_checkstack(lua, 3);
        lua::LuaState::pushTable(lua, &table);
        lua_pushnil(lua);
        // lua_next replaces the key on top with the next key and its value. Popping only the value
        // leaves that key in place for the following turn.
        while (lua_next(lua, -2)) {
            // Numbers are not texts here: lua_tostring would turn a key into one.
            if (lua_type(lua, -2) == LUA_TSTRING && lua_type(lua, -1) == LUA_TSTRING) {
                // The length comes from lua_objlen, so texts containing zero bytes are kept whole.
                const std::string key(lua_tostring(lua, -2), lua_objlen(lua, -2));
                const std::string value(lua_tostring(lua, -1), lua_objlen(lua, -1));
                lang::Debug::printf("Param: %s = %s\n", key.c_str(), value.c_str());
                parameters[key] = value;
            }
            lua_pop(lua, 1);
        }
    }
    m_app->flurry()->logEvent(name, parameters);
}

void GameLua::resetTimer() {
    lang::Debug::printf("resetTimer called\n");
    m_timerStart = lang::System::currentTimeMillis();
}

std::string GameLua::timerSeconds(int64_t elapsed) {
    char text[24];
    // Milliseconds are rounded to the nearest second: 1499 gives "1" and 1500 gives "2". 24 chars
    // fit any int64 and its sign.
    std::snprintf(text, sizeof(text), "%" PRId64, (elapsed + 500) / 1000);
    return text;
}

void GameLua::logFlurryTimerEvent(std::string name) {
    // The time is measured from the last resetTimer call.
    const int64_t elapsed = lang::System::currentTimeMillis() - m_timerStart;
    const std::string seconds = timerSeconds(elapsed);
    lang::Debug::printf("logFlurryTimerEvent: %s, %ss, (%llims)\n", name.c_str(), seconds.c_str(),
                        static_cast<long long>(elapsed));
    m_app->flurry()->logEvent(name, "seconds", seconds);
}

// Local notifications.

bool GameLua::addNotificationAfter(std::string eventName, float seconds, std::string text) {
    return m_localNotifications->addNotificationAfter(eventName, seconds, text);
}

bool GameLua::removeNotification(std::string eventName) {
    return m_localNotifications->removeNotification(eventName);
}

void GameLua::removeAllNotifications() {
    m_localNotifications->removeAllNotifications();
}

void GameLua::setNotificationCallback(std::string name) {
    m_notificationCallback = name;
}

void GameLua::notificationReceived(const std::string& eventName) {
    // While no callback name has been set, received notifications are dropped.
    if (!m_notificationCallback.empty())
        callBack("notification", m_notificationCallback, &eventName);
}

// Device information.

std::string GameLua::getOSName() {
    return pf::DeviceInfo().getOSName();
}

std::string GameLua::getOSVersion() {
    return pf::DeviceInfo().getOSVersion();
}

std::string GameLua::getModel() {
    return pf::DeviceInfo().getModel();
}

std::string GameLua::getManufacturer() {
    return pf::DeviceInfo().getManufacturer();
}

// The store sheet.

bool GameLua::isStoreSupported() {
    return pf::Store::isSupported();
}

void GameLua::showProductInStore(std::string product) {
    // Passing the game object makes the three on… methods below run the Lua functions of the same
    // names.
    pf::Store::showProductInStore(product, this);
}

void GameLua::onOpeningTheStoreFailed() {
    callBack("store sheet", "onOpeningTheStoreFailed", nullptr);
}

void GameLua::onStoreModalUIWillBeShown() {
    callBack("store sheet", "onStoreModalUIWillBeShown", nullptr);
}

void GameLua::onStoreModalUIWasHidden() {
    callBack("store sheet", "onStoreModalUIWasHidden", nullptr);
}

// Video.

void GameLua::playVideo(std::string path) {
    // Where video is not supported, the call does nothing and does not raise an error.
    if (!pf::VideoPlayer::isSupported()) return;
    // The path is checked before m_app->path resolves it, so a path flagged by climbsOut raises an
    // error into the script.
    if (io::detail::climbsOut(path))
        throw lua::LuaException(
            lang::Format("playVideo: the video {0} leads outside the data folder", path));
    m_videoPlayer->addListener(this);
    m_videoPlayer->setSource(m_app->path(path));
    m_videoPlayer->play();
    m_videoPlayer->show();
    // The OS interface's updates are halted once the video is showing.
    m_app->osInterface()->stopUpdate();
}

// What the platform does not have.

void GameLua::toggleNFC(bool) {
    // Scripts always see nfcEnabled as false, whatever the argument was.
    setBoolean("nfcEnabled", false);
    lang::Debug::printf("toggleNFC called, but NFC not in build \n");
}
