#pragma once

#include <pf/common/GameCenterServices.h>

#include <memory>
#include <string>

class DallowmereKova;
class GameLua;

namespace gr {
class Context;
}

// The game's leaderboards and achievements on the platform's game network:
// signs the local player in, keeps the game table's `gameCenter` table filled
// from the network, posts scores and achievements, shows the two screens, and
// tells the scripts through callbacks of the game table. Everything runs on
// the main thread; completions that arrive after the bridge is gone are
// dropped.
class GameCenter {
public:
    GameCenter(DallowmereKova* app, GameLua* game, gr::Context* context);
    ~GameCenter();
    GameCenter(const GameCenter&) = delete;
    GameCenter& operator=(const GameCenter&) = delete;

    static bool isGameCenterAvailable();

    // Sign-in at start-up, without alerts; init() shows them.
    void firstInit();
    void init();
    // After sign-in: a new `gameCenter` table for the player, loaded from the
    // network.
    void enableGameCenter(const std::string& playerID, const std::string& alias);
    void loadLeaderboardCategories();
    // The player's achievement states, after the descriptions.
    void loadAchievements();
    // The achievement descriptions, then the states.
    void loadAchievementMetaData();
    void postHighscore(const std::string& category, double value);
    void unlockAchievement(const std::string& identifier, float percent);
    // Ranks from location (1 the first) on; location or length below 1 asks
    // nothing.
    void getLeaderboardScoresForRange(const std::string& category, int location, int length);
    void showLeaderboards();
    void showAchievement();
    void setOrientation(int) {}

private:
    using Screen = pf::GameCenterServices::Screen;

    void authenticate(bool alerts);
    void handleError(const pf::GameCenterError& error, bool alerts);
    void authenticationChanged();
    void disableGameCenter(bool unsupported);
    void loadScores(const std::string& category, int location, int length);
    void scoresLoaded(const std::string& category, const pf::LeaderboardScores& scores);
    void descriptionsLoaded(const std::vector<pf::AchievementDescription>& descriptions);
    void achievementsLoaded(const std::vector<pf::AchievementState>& achievements);
    void showScreen(Screen screen);
    void screenClosed(Screen screen);
    bool requestsAllowed();
    template <class... A>
    void callScript(const char* name, const A&... arguments);

    // Wraps a completion so that it does nothing once this bridge is gone.
    template <class F>
    auto guarded(F completion);

    DallowmereKova* m_app;
    GameLua* m_game;
    pf::GameCenterServices* m_services;
    bool m_showingLeaderboard = false;
    bool m_showingAchievements = false;
    bool m_audioWasActive = false;
    std::shared_ptr<GameCenter*> m_self;
};
