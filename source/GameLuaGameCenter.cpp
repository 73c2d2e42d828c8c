// The Game Center natives. Each reaches the bridge only when the game class
// made one; without a game network they do nothing.

#include "DallowmereKova.h"
#include "GameCenter.h"
#include "GameLua.h"

#include <lang/Debug.h>

namespace {

// True only when the key holds a boolean true; a missing key, a number such as 1 or a string all
// give false, so a script that stores 1 in gameCenterEnabled does not turn posting on.
bool isTrue(const lua::LuaTable& table, const char* key) {
    return table.isBoolean(key) && table.getBoolean(key);
}

}  // namespace

// May be null when the app made no bridge, which is why every native below checks the pointer
// before using it.
GameCenter* GameLua::gameCenter() const {
    return m_app->gameCenter();
}

void GameLua::initGameCenter() {
    lang::Debug::printf("GameLua initGameCenter \n");
    if (GameCenter* bridge = gameCenter()) bridge->init();
}

// Registered in the native table but has no body, so script calls return with no effect.
void GameLua::getLeaderboardScoresForPlayers() {}

void GameLua::getLeaderboardScoresForRange(std::string category, int location, int length) {
    if (GameCenter* bridge = gameCenter())
        bridge->getLeaderboardScoresForRange(category, location, length);
}

void GameLua::showLeaderboards() {
    lang::Debug::printf("GameLua showLeaderboards \n");
    if (GameCenter* bridge = gameCenter()) bridge->showLeaderboards();
}

void GameLua::showAchievements() {
    lang::Debug::printf("GameLua showAchievements \n");
    if (GameCenter* bridge = gameCenter()) bridge->showAchievement();
}

void GameLua::postHighscore(std::string category, float score) {
    GameCenter* bridge = gameCenter();
    // Posting needs two things: a bridge, and this game table's own gameCenterEnabled field set to
    // boolean true.
    if (!bridge || !isTrue(*this, "gameCenterEnabled")) return;
    bridge->postHighscore(category, score);
}

void GameLua::unlockAchievement(std::string identifier, std::string) {
    GameCenter* bridge = gameCenter();
    // Each step below returns silently on a missing table, so the unlock is sent only when
    // gameCenter.achievements[identifier].completed exists as a boolean.
    if (!bridge || !isTrue(*this, "gameCenterEnabled") || !isTable("gameCenter")) return;
    lua::LuaTable state = getTable("gameCenter");
    if (!state.isTable("achievements")) return;
    lua::LuaTable achievements = state.getTable("achievements");
    if (!achievements.isTable(identifier)) return;
    lua::LuaTable achievement = achievements.getTable(identifier);
    // An achievement already marked completed is not sent again; only an explicit false lets the
    // call through.
    if (!achievement.isBoolean("completed") || achievement.getBoolean("completed")) return;
    bridge->unlockAchievement(identifier, 100.f);
}
