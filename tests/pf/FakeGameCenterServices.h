#pragma once

// A game network in the process for the tests. Requests complete a turn
// later, on the thread that calls run() (the main thread), from what the test
// put in: the local player, categories, scores, achievements and failures.
// While it lives it is the process's game network.

#include <pf/common/GameCenterServices.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace pf {

class FakeGameCenterServices : public GameCenterServices {
public:
    FakeGameCenterServices();
    ~FakeGameCenterServices() override;

    bool isAvailable() override { return available; }
    bool isAuthenticated() override { return m_authenticated; }
    std::string localPlayerID() override { return m_authenticated ? playerID : std::string(); }
    std::string localPlayerAlias() override { return m_authenticated ? alias : std::string(); }
    void authenticate(Done done) override;
    void setAuthenticationObserver(std::function<void()> observer) override;
    void loadCategories(CategoriesLoaded loaded) override;
    void loadScores(const std::string& category, int location, int length,
                    ScoresLoaded loaded) override;
    void reportScore(const std::string& category, int64_t value, Done done) override;
    void loadAchievementDescriptions(DescriptionsLoaded loaded) override;
    void loadAchievements(AchievementsLoaded loaded) override;
    void reportAchievement(const std::string& identifier, double percent, Done done) override;
    void showAlert(const std::string& title) override;
    void presentScreen(Screen screen, std::function<void()> closed) override;

    // Completes everything due, including what the completions asked for.
    void run();
    // The player signs out (or in again) outside the game.
    void setAuthenticated(bool authenticated);
    // The shown screen's player closes it.
    void closeScreen();
    bool observed() const { return static_cast<bool>(m_observer); }

    bool available = true;
    // Whether the next authentication signs the player in.
    bool signsIn = true;
    std::string playerID = "P:1";
    std::string alias = "Kova";
    std::vector<std::pair<std::string, std::string>> categories;
    std::map<std::string, LeaderboardScores> scores;
    std::vector<AchievementDescription> descriptions;
    std::vector<AchievementState> achievements;
    // Requests of these names ("authenticate", "loadCategories", "loadScores",
    // "reportScore", "loadAchievementDescriptions", "loadAchievements",
    // "reportAchievement") fail with the error until it is erased.
    std::map<std::string, GameCenterError> failures;

    // What was asked, in order: "authenticate", "loadCategories",
    // "loadScores <category> <location> <length>", "reportScore <category>
    // <value>", "loadAchievementDescriptions", "loadAchievements",
    // "reportAchievement <id> <percent>", "alert <title>", "present
    // leaderboards|achievements", "dismiss".
    std::vector<std::string> journal;

private:
    const GameCenterError* failure(const std::string& request);
    void later(std::function<void()> completion) { m_due.push_back(std::move(completion)); }

    bool m_authenticated = false;
    std::function<void()> m_observer;
    std::function<void()> m_closed;
    std::deque<std::function<void()>> m_due;
};

}  // namespace pf
