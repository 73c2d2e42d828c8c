/*
 * Supplies the game network used where the platform has none: a single static object that reports
 * itself unavailable and signed out, gives an empty player id and alias, and ignores every
 * request. Callbacks passed to it are dropped without being called, so code waiting on a
 * completion, a loaded list or a closed screen hears nothing.
 */
#include <pf/common/GameCenterServices.h>

namespace pf {

namespace {

// No game network: nothing is available, nobody signs in, and requests are
// dropped without completing.
class NoGameCenterServices : public GameCenterServices {
public:
    bool isAvailable() override { return false; }
    bool isAuthenticated() override { return false; }
    std::string localPlayerID() override { return std::string(); }
    std::string localPlayerAlias() override { return std::string(); }
    void authenticate(Done) override {}
    void setAuthenticationObserver(std::function<void()>) override {}
    void loadCategories(CategoriesLoaded) override {}
    void loadScores(const std::string&, int, int, ScoresLoaded) override {}
    void reportScore(const std::string&, int64_t, Done) override {}
    void loadAchievementDescriptions(DescriptionsLoaded) override {}
    void loadAchievements(AchievementsLoaded) override {}
    void reportAchievement(const std::string&, double, Done) override {}
    void showAlert(const std::string&) override {}
    void presentScreen(Screen, std::function<void()>) override {}
};

}  // namespace

// Every call returns the same object.
GameCenterServices* platformGameCenterServices() {
    static NoGameCenterServices services;
    return &services;
}

}  // namespace pf
