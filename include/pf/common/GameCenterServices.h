#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pf {

// What the Game Center bridge needs of the platform's game network: the local
// player, leaderboards, achievements, their two screens and an error alert.
// Calls and their completions happen on the main thread; completions come
// later, never inside the call that asked.

struct GameCenterError {
    // Codes of the game network's own domain mean what the bridge knows them
    // as (2 cancelled, 7 busy, 16 not supported); other domains' codes do not.
    bool gameCenterDomain = true;
    int code = 0;
    // The platform's localised text.
    std::string description;
};

struct LeaderboardScore {
    std::string playerID;
    int rank = 0;
    int64_t value = 0;
};

struct LeaderboardScores {
    // The largest rank the leaderboard has.
    int maxRange = 0;
    // Rank and value 0 when the local player has no score there.
    LeaderboardScore localPlayerScore;
    std::vector<LeaderboardScore> scores;
};

struct AchievementDescription {
    std::string identifier;
    std::string title;
    std::string achievedDescription;
};

struct AchievementState {
    std::string identifier;
    bool completed = false;
    bool hidden = false;
    double percentComplete = 0.;
};

class GameCenterServices {
public:
    enum Screen { LEADERBOARDS, ACHIEVEMENTS };

    // Every completion gets a null error on success.
    using Done = std::function<void(const GameCenterError* error)>;
    using CategoriesLoaded =
        std::function<void(const std::vector<std::string>& ids,
                           const std::vector<std::string>& titles, const GameCenterError* error)>;
    using ScoresLoaded =
        std::function<void(const LeaderboardScores& scores, const GameCenterError* error)>;
    using DescriptionsLoaded = std::function<void(
        const std::vector<AchievementDescription>& descriptions, const GameCenterError* error)>;
    using AchievementsLoaded = std::function<void(const std::vector<AchievementState>& achievements,
                                                  const GameCenterError* error)>;

    virtual ~GameCenterServices() = default;

    // Whether the platform has a game network the bridge can use.
    virtual bool isAvailable() = 0;

    virtual bool isAuthenticated() = 0;
    virtual std::string localPlayerID() = 0;
    virtual std::string localPlayerAlias() = 0;
    virtual void authenticate(Done done) = 0;
    // Runs whenever the local player signs in or out; empty removes it.
    virtual void setAuthenticationObserver(std::function<void()> observer) = 0;

    virtual void loadCategories(CategoriesLoaded loaded) = 0;
    // Global, all-time scores of the ranks location .. location + length - 1.
    virtual void loadScores(const std::string& category, int location, int length,
                            ScoresLoaded loaded) = 0;
    virtual void reportScore(const std::string& category, int64_t value, Done done) = 0;
    virtual void loadAchievementDescriptions(DescriptionsLoaded loaded) = 0;
    // The local player's achievements.
    virtual void loadAchievements(AchievementsLoaded loaded) = 0;
    virtual void reportAchievement(const std::string& identifier, double percent, Done done) = 0;

    // A modal alert with the title and the one button "OK".
    virtual void showAlert(const std::string& title) = 0;
    // Shows the screen modally over the game, animated; `closed` runs once the
    // player closed it and it was dismissed.
    virtual void presentScreen(Screen screen, std::function<void()> closed) = 0;

    // The process's: the platform's unless one was set. Linux has no game
    // network: the one it gets is unavailable and does nothing.
    static GameCenterServices* instance();
    // Null puts the platform's back. For tests: the program never sets one.
    static void setInstance(GameCenterServices* services);
};

}  // namespace pf
