/*
 * Connects the game's scripts to the platform's game network service. Sign-in starts with
 * firstInit or init, and the service's observer reports changes to authenticationChanged. On
 * sign-in it builds a new `gameCenter` table and starts a chain of loads: categories, then rank 1
 * of each category, then achievement descriptions, then achievement states. Every request first
 * passes requestsAllowed, and every completion is wrapped by guarded. Replies write into whatever
 * Lua tables they find when they arrive and skip missing ones. They report back through named
 * script functions called by callScript. showScreen keeps at most one network screen up and pauses
 * the frame loop, and for achievements the audio, until screenClosed.
 */
#include "GameCenter.h"

#include "DallowmereKova.h"
#include "GameLua.h"

#include <framework/OSInterface.h>
#include <lang/Debug.h>
#include <lang/log.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>

#include <lua.h>

#include <cstdint>
#include <exception>
#include <map>
#include <utility>

namespace {

// Error codes of the game network's own domain.
const int CODE_CANCELLED = 2;
// handleError drops this code and CODE_CANCELLED without an alert. CODE_NOT_SUPPORTED removes the
// observer and marks the feature unsupported in the game table.
const int CODE_AUTHENTICATION_IN_PROGRESS = 7;
const int CODE_NOT_SUPPORTED = 16;

// table[key] when it is a table, else an empty handle.
lua::LuaTable subTable(const lua::LuaTable& table, const char* key) {
    // An empty handle passes through nesting: subTable(subTable(t, a), b) is empty as soon as any
    // level is missing or not a table, so callers test only the final result.
    if (table.isEmpty() || !table.isTable(key)) return lua::LuaTable();
    return table.getTable(key);
}

// The same rule for keys held as std::string, such as category names and achievement identifiers.
lua::LuaTable subTable(const lua::LuaTable& table, const std::string& key) {
    if (table.isEmpty() || !table.isTable(key)) return lua::LuaTable();
    return table.getTable(key);
}

// False when the key is missing or not a boolean as well as when it is false, so an absent
// `safeToRefresh` counts as false.
bool isTrue(const lua::LuaTable& table, const char* key) {
    return table.isBoolean(key) && table.getBoolean(key);
}

// The `icon` of the first entry of the scripts' achievement list whose
// `id` is the identifier and whose `icon` is text; false when there is none.
bool findIcon(const lua::LuaTable& list, const std::string& identifier, std::string* icon) {
    if (list.isEmpty()) return false;
    lua_State* lua = list.getState()->luaState();
    // The restore object puts the stack back to this height on every return, including the match
    // inside the loop that leaves the key, the entry and both fields pushed.
    lua::LuaStackRestore restore(lua);
    if (!lua_checkstack(lua, 4)) return false;
    lua::LuaState::pushTable(lua, &list);
    const int table = lua_gettop(lua);
    lua_pushnil(lua);
    // lua_next needs the previous key on top, so after each entry the value and any fields are
    // popped and only the key remains. Entries that are not tables are skipped. Visiting order is
    // whatever lua_next gives, so "first" means first visited.
    while (lua_next(lua, table)) {
        if (lua_type(lua, -1) == LUA_TTABLE) {
            // After `id` is pushed the entry sits at -2, which is why the second lookup uses -2;
            // then `id` is at -2 and `icon` at -1.
            lua_getfield(lua, -1, "id");
            lua_getfield(lua, -2, "icon");
            // An entry whose `id` matches but whose `icon` is not text is passed over, and the
            // search goes on to later entries.
            const bool match = lua_type(lua, -2) == LUA_TSTRING &&
                               identifier == lua_tostring(lua, -2) &&
                               lua_type(lua, -1) == LUA_TSTRING;
            if (match) {
                *icon = lua_tostring(lua, -1);
                return true;
            }
            // Pops `id` and `icon`; the pop below removes the entry and leaves the key.
            lua_pop(lua, 2);
        }
        lua_pop(lua, 1);
    }
    return false;
}

// Whether a value of the scripts' leaderboard list is the category.
bool listsCategory(const lua::LuaTable& list, const std::string& category) {
    // Only values are compared, never keys: both {"a"} and {x = "a"} list "a". Non-text values are
    // skipped, and an empty handle lists nothing.
    if (list.isEmpty()) return false;
    lua_State* lua = list.getState()->luaState();
    lua::LuaStackRestore restore(lua);
    if (!lua_checkstack(lua, 3)) return false;
    lua::LuaState::pushTable(lua, &list);
    const int table = lua_gettop(lua);
    lua_pushnil(lua);
    while (lua_next(lua, table)) {
        if (lua_type(lua, -1) == LUA_TSTRING && category == lua_tostring(lua, -1)) return true;
        lua_pop(lua, 1);
    }
    return false;
}

}  // namespace

// The wrapper holds only a weak reference to m_self, which this object alone owns. Once the
// destructor releases m_self the reference expires, and the wrapper returns before the completion
// can touch its captured raw this. It forwards any argument list, so one helper serves every
// completion signature.
template <class F>
auto GameCenter::guarded(F completion) {
    std::weak_ptr<GameCenter*> self = m_self;
    return [self, completion](auto&&... arguments) {
        if (self.expired()) return;
        completion(std::forward<decltype(arguments)>(arguments)...);
    };
}

template <class... A>
void GameCenter::callScript(const char* name, const A&... arguments) {
    // The platform runs the completions: a script's error ends here.
    try {
        m_game->call(name, arguments...);
    } catch (const std::exception& e) {
        lang::log::log("GameCenter", __FILE__, __func__, __LINE__, lang::log::ERROR,
                       "The script's %s failed: %s", name, e.what());
    }
}

// m_self is made in the initializer list because the body already calls guarded. The observer is
// registered only when the service is available; otherwise no sign-in changes ever arrive.
GameCenter::GameCenter(DallowmereKova* app, GameLua* game, gr::Context* /*context*/)
    : m_app(app),
      m_game(game),
      m_services(pf::GameCenterServices::instance()),
      m_self(std::make_shared<GameCenter*>(this)) {
    if (isGameCenterAvailable())
        m_services->setAuthenticationObserver(guarded([this] { authenticationChanged(); }));
}

// Clears the observer under the same availability test that set it. m_self is released after this
// body, so completions still queued find their weak reference expired.
GameCenter::~GameCenter() {
    if (isGameCenterAvailable()) m_services->setAuthenticationObserver(nullptr);
}

// Static and asking the singleton directly, so callers can test availability without an instance.
bool GameCenter::isGameCenterAvailable() {
    return pf::GameCenterServices::instance()->isAvailable();
}

// Every load, post and screen checks this first, so nothing is asked of the network before sign-in
// or where it is unavailable.
bool GameCenter::requestsAllowed() {
    return isGameCenterAvailable() && m_services->isAuthenticated();
}

void GameCenter::firstInit() {
    authenticate(false);
}

void GameCenter::init() {
    authenticate(true);
}

// The completion only handles failure. On success the table is filled later through the observer's
// authenticationChanged, not here.
void GameCenter::authenticate(bool alerts) {
    if (!isGameCenterAvailable()) return;
    m_services->authenticate(guarded([this, alerts](const pf::GameCenterError* error) {
        if (error) {
            lang::Debug::printf("authenticateWithCompletionHandler failed!\n");
            handleError(*error, alerts);
        } else {
            lang::Debug::printf("authenticateWithCompletionHandler succeeded!\n");
        }
    }));
}

// Network-domain codes are sorted first: not supported disables the feature for good, while
// cancelled and in-progress end quietly. Every other error, including every error outside that
// domain, shows its description only when alerts is true, as for init and the screens.
void GameCenter::handleError(const pf::GameCenterError& error, bool alerts) {
    if (error.gameCenterDomain) {
        if (error.code == CODE_NOT_SUPPORTED) {
            m_services->setAuthenticationObserver(nullptr);
            disableGameCenter(true);
            return;
        }
        if (error.code == CODE_CANCELLED || error.code == CODE_AUTHENTICATION_IN_PROGRESS) return;
    }
    if (alerts) m_services->showAlert(error.description);
}

void GameCenter::authenticationChanged() {
    if (m_services->isAuthenticated()) {
        lang::Debug::printf("authentication changed to enabled!\n");
        enableGameCenter(m_services->localPlayerID(), m_services->localPlayerAlias());
    } else {
        lang::Debug::printf("authentication changed to disabled!\n");
        disableGameCenter(false);
    }
    // Runs on both outcomes, after enable or disable has already called its own script callback.
    callScript("hideLoadingInitGameCenter");
}

// Replaces any earlier `gameCenter` table whole, so boards and achievements of a previous player
// disappear. Each `loading` flag is set before its request goes out, and only the matching reply
// clears it; on an error reply it stays true. The enableGameCenter callback runs before any reply
// can arrive.
void GameCenter::enableGameCenter(const std::string& playerID, const std::string& alias) {
    lua::LuaState* state = m_game->getState();
    m_game->setBoolean("gameCenterEnabled", true);
    lua::LuaTable gameCenter(state);
    lua::LuaTable leaderboards(state);
    lua::LuaTable achievements(state);
    gameCenter.setTable("achievements", achievements);
    gameCenter.setTable("leaderboards", leaderboards);
    gameCenter.setString("localPlayerID", playerID);
    gameCenter.setString("localPlayerAlias", alias);
    m_game->setTable("gameCenter", gameCenter);
    leaderboards.setBoolean("loading", true);
    loadLeaderboardCategories();
    achievements.setBoolean("loading", true);
    loadAchievementMetaData();
    callScript("enableGameCenter");
}

// localPlayerID is set to the number 0 at the game table's top level, not inside `gameCenter`. The
// `gameCenter` table itself is left as it was.
void GameCenter::disableGameCenter(bool unsupported) {
    m_game->setBoolean("gameCenterEnabled", false);
    m_game->setNumber("localPlayerID", 0.f);
    if (unsupported) m_game->setBoolean("gameCenterSupported", false);
    callScript("disableGameCenter");
}

void GameCenter::loadLeaderboardCategories() {
    if (!requestsAllowed()) return;
    m_services->loadCategories(
        guarded([this](const std::vector<std::string>& ids, const std::vector<std::string>& titles,
                       const pf::GameCenterError* error) {
            if (error) {
                lang::Debug::printf("Error in loading leaderboardCategories.\n");
                return;
            }
            // The map sorts by id and keeps the first title of a repeated id. A missing title
            // becomes empty text. Example: ids {b, a, b} with titles {B, A, C} give a → A and b →
            // B.
            std::map<std::string, std::string> categories;
            for (size_t i = 0; i < ids.size(); ++i)
                categories.emplace(ids[i], i < titles.size() ? titles[i] : std::string());
            // Looked up when the reply arrives, not captured. If the table was replaced meanwhile
            // the new one is filled; if it is gone, the reply is dropped.
            lua::LuaTable leaderboards = subTable(subTable(*m_game, "gameCenter"), "leaderboards");
            if (leaderboards.isEmpty()) return;
            leaderboards.setBoolean("loading", false);
            for (const auto& category : categories) {
                lua::LuaTable board(m_game->getState());
                board.setString("title", category.second);
                board.setBoolean("posted", false);
                leaderboards.setTable(category.first, board);
                // Each new board starts with `posted` false and asks for rank 1 only, which brings
                // back the board's range and the player's rank and score.
                loadScores(category.first, 1, 1);
            }
        }));
}

void GameCenter::getLeaderboardScoresForRange(const std::string& category, int location,
                                              int length) {
    lua::LuaTable board =
        subTable(subTable(subTable(*m_game, "gameCenter"), "leaderboards"), category);
    // Marked loading only when a request will answer.
    if (board.isEmpty() || !requestsAllowed()) return;
    // location 0 or length 0 logs a warning and asks nothing, so `loading` is never left set by a
    // request that was not sent.
    if (location < 1 || length < 1) {
        lang::log::log("GameCenter", __FILE__, __func__, __LINE__, lang::log::WARNING,
                       "No scores of %s asked for: the range %d, %d is empty", category.c_str(),
                       location, length);
        return;
    }
    board.setBoolean("loading", true);
    loadScores(category, location, length);
}

void GameCenter::loadScores(const std::string& category, int location, int length) {
    if (!requestsAllowed()) return;
    m_services->loadScores(category, location, length,
                           guarded([this, category](const pf::LeaderboardScores& scores,
                                                    const pf::GameCenterError* error) {
                               // An error or an empty score list drops the reply without touching
                               // the board, so its `loading` flag stays as it was.
                               if (error || scores.scores.empty()) return;
                               scoresLoaded(category, scores);
                           }));
}

// Scores are numbers in the table, converted to float. alias, formattedValue and category are
// filled with empty text.
void GameCenter::scoresLoaded(const std::string& category, const pf::LeaderboardScores& scores) {
    lua::LuaTable gameCenter = subTable(*m_game, "gameCenter");
    lua::LuaTable board = subTable(subTable(gameCenter, "leaderboards"), category);
    if (!board.isEmpty()) {
        board.setNumber("range", static_cast<float>(scores.maxRange));
        board.setNumber("localRank", static_cast<float>(scores.localPlayerScore.rank));
        board.setNumber("localScore", static_cast<float>(scores.localPlayerScore.value));
        board.setBoolean("loading", false);
        for (const pf::LeaderboardScore& score : scores.scores) {
            lua::LuaTable entry(m_game->getState());
            entry.setString("playerID", score.playerID);
            entry.setString("alias", "");
            entry.setNumber("rank", static_cast<float>(score.rank));
            entry.setNumber("score", static_cast<float>(score.value));
            entry.setString("formattedValue", "");
            entry.setString("category", "");
            // Keyed by the numeric rank, so a later range overwrites only the ranks it returns and
            // earlier ranks stay.
            board.setTable(score.rank, entry);
        }
    }
    // Runs even when the board is missing, as long as `gameCenter` exists with `safeToRefresh`
    // true.
    if (!gameCenter.isEmpty() && isTrue(gameCenter, "safeToRefresh"))
        callScript("setIndicatorPositions");
}

void GameCenter::loadAchievementMetaData() {
    if (!requestsAllowed()) return;
    m_services->loadAchievementDescriptions(
        guarded([this](const std::vector<pf::AchievementDescription>& descriptions,
                       const pf::GameCenterError* error) {
            // States are requested only after descriptions succeed, because achievementsLoaded
            // updates only entries the descriptions created. An error stops both and leaves
            // `loading` true.
            if (error) return;
            descriptionsLoaded(descriptions);
            loadAchievements();
        }));
}

void GameCenter::descriptionsLoaded(const std::vector<pf::AchievementDescription>& descriptions) {
    lua::LuaTable achievements = subTable(subTable(*m_game, "gameCenter"), "achievements");
    if (achievements.isEmpty()) return;
    // Icons come from the scripts' own top-level `achievements` list. Without it findIcon finds
    // nothing and no entry gets an icon.
    const lua::LuaTable list = subTable(*m_game, "achievements");
    for (const pf::AchievementDescription& description : descriptions) {
        lua::LuaTable entry(m_game->getState());
        entry.setString("title", description.title);
        entry.setString("achievedText", description.achievedDescription);
        entry.setBoolean("completed", false);
        std::string icon;
        if (findIcon(list, description.identifier, &icon)) entry.setString("icon", icon);
        // Keyed by identifier, so a repeated description replaces the earlier entry and resets
        // `completed` to false.
        achievements.setTable(description.identifier, entry);
    }
}

void GameCenter::loadAchievements() {
    if (!requestsAllowed()) return;
    m_services->loadAchievements(guarded(
        [this](const std::vector<pf::AchievementState>& states, const pf::GameCenterError* error) {
            if (error) return;
            achievementsLoaded(states);
        }));
}

void GameCenter::achievementsLoaded(const std::vector<pf::AchievementState>& states) {
    lua::LuaTable achievements = subTable(subTable(*m_game, "gameCenter"), "achievements");
    if (achievements.isEmpty()) return;
    // A state whose identifier has no description entry is skipped; `hidden` and `percentComplete`
    // appear only on entries that received a state.
    for (const pf::AchievementState& state : states) {
        lua::LuaTable entry = subTable(achievements, state.identifier);
        if (entry.isEmpty()) continue;
        entry.setBoolean("completed", state.completed);
        entry.setBoolean("hidden", state.hidden);
        entry.setNumber("percentComplete", static_cast<float>(state.percentComplete));
    }
    // Cleared even when no states came back.
    achievements.setBoolean("loading", false);
}

void GameCenter::postHighscore(const std::string& category, double value) {
    lang::Debug::printf("GameCenter : postHighscore: %s, value: %f\n", category.c_str(), value);
    if (!requestsAllowed()) return;
    // Truncated; a value outside the 64-bit range would be undefined.
    const double limit = 9.2233720368547748e18;
    // NaN is the only value unequal to itself and posts 0. limit is 2^63 as a double, so 1e19
    // posts INT64_MAX, -1e19 posts INT64_MIN, and 12.9 truncates to 12.
    const int64_t score = !(value == value) ? 0
                          : value >= limit  ? INT64_MAX
                          : value <= -limit ? INT64_MIN
                                            : static_cast<int64_t>(value);
    m_services->reportScore(
        category, score, guarded([this, category](const pf::GameCenterError* error) {
            if (error) {
                lang::Debug::printf("reportScoreWithCompletionHandler failed for %s!\n",
                                    category.c_str());
                return;
            }
            lang::Debug::printf("reportScoreWithCompletionHandler succeeded for %s!\n",
                                category.c_str());
            // On success the board is marked posted. When the scripts' top-level `leaderboards`
            // list names the category, rank 1 is reloaded to refresh the range and the player's
            // rank and score. That reload does not set `loading`.
            lua::LuaTable board =
                subTable(subTable(subTable(*m_game, "gameCenter"), "leaderboards"), category);
            if (!board.isEmpty()) board.setBoolean("posted", true);
            if (listsCategory(subTable(*m_game, "leaderboards"), category))
                loadScores(category, 1, 1);
        }));
}

void GameCenter::unlockAchievement(const std::string& identifier, float percent) {
    lang::Debug::printf("unlockAchievement: %s\n", identifier.c_str());
    if (!requestsAllowed()) return;
    m_services->reportAchievement(
        identifier, percent, guarded([this, identifier](const pf::GameCenterError* error) {
            if (error) {
                lang::Debug::printf("reportAchievementWithCompletionHandler failed for %s!\n",
                                    identifier.c_str());
                return;
            }
            lang::Debug::printf("reportAchievementWithCompletionHandler succeeded for %s!\n",
                                identifier.c_str());
            lua::LuaTable entry =
                subTable(subTable(subTable(*m_game, "gameCenter"), "achievements"), identifier);
            if (!entry.isEmpty()) entry.setBoolean("completed", true);
            callScript("achievementRegisteredCallback", identifier);
        }));
}

void GameCenter::showLeaderboards() {
    showScreen(pf::GameCenterServices::LEADERBOARDS);
}

void GameCenter::showAchievement() {
    showScreen(pf::GameCenterServices::ACHIEVEMENTS);
}

void GameCenter::showScreen(Screen screen) {
    if (!requestsAllowed()) return;
    // One screen at a time: a second would stop the frame loop once more than
    // its closing starts it.
    if (m_showingLeaderboard || m_showingAchievements) return;
    // Loading the categories serves only as a round trip before presenting: the lists are ignored,
    // and an error ends in an alert instead of a screen. The hide-loading callback runs first
    // either way.
    m_services->loadCategories(
        guarded([this, screen](const std::vector<std::string>&, const std::vector<std::string>&,
                               const pf::GameCenterError* error) {
            const bool leaderboards = screen == pf::GameCenterServices::LEADERBOARDS;
            callScript(leaderboards ? "hideLoadingLeaderboards" : "hideLoadingAchievements");
            if (error) {
                handleError(*error, true);
                return;
            }
            // Tested again because another request may have presented a screen while this one was
            // waiting.
            if (m_showingLeaderboard || m_showingAchievements) return;
            // The frame loop stays stopped until screenClosed restarts it. Achievements also turn
            // audio off, after recording whether it was on.
            m_app->osInterface()->stopUpdate();
            if (leaderboards) {
                m_showingLeaderboard = true;
            } else {
                m_showingAchievements = true;
                m_audioWasActive = m_app->audioActive();
                m_app->activateAudio(false);
            }
            m_services->presentScreen(screen, guarded([this, screen] { screenClosed(screen); }));
        }));
}

// Leaderboards never change the audio, so only the achievements path restores it, and only when it
// was on before the screen.
void GameCenter::screenClosed(Screen screen) {
    m_app->osInterface()->startUpdate();
    if (screen == pf::GameCenterServices::LEADERBOARDS) {
        m_showingLeaderboard = false;
        return;
    }
    m_showingAchievements = false;
    // The screen took the sound away; it gives it back.
    if (m_audioWasActive) m_app->activateAudio(true);
}
