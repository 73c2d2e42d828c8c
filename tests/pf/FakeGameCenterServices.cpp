/*
 * Fake GameCenterServices that installs itself as the instance for its lifetime. Each request
 * appends a line to journal and hands its answer to later(); run() calls what m_due holds, front
 * first. Tests therefore decide when callbacks fire and can check the order of requests. An entry
 * in failures under a request's name makes that request answer with the stored error and no data.
 * categories, scores, descriptions and achievements hold the data answered otherwise.
 */
#include "FakeGameCenterServices.h"

namespace pf {

FakeGameCenterServices::FakeGameCenterServices() {
    GameCenterServices::setInstance(this);
}

FakeGameCenterServices::~FakeGameCenterServices() {
    GameCenterServices::setInstance(nullptr);
}

// The pointer points into failures and stays valid only while that entry is neither erased nor
// replaced.
const GameCenterError* FakeGameCenterServices::failure(const std::string& request) {
    auto found = failures.find(request);
    return found == failures.end() ? nullptr : &found->second;
}

void FakeGameCenterServices::authenticate(Done done) {
    journal.push_back("authenticate");
    later([this, done] {
        if (const GameCenterError* error = failure("authenticate")) {
            // The callback gets a copy on the stack, so it stays valid even if the callback
            // changes failures.
            const GameCenterError copy = *error;
            done(&copy);
            return;
        }
        // Signing in happens only with signsIn set and only once, so the observer hears a change
        // and not a repeat.
        if (signsIn && !m_authenticated) setAuthenticated(true);
        done(nullptr);
    });
}

void FakeGameCenterServices::setAuthenticated(bool authenticated) {
    m_authenticated = authenticated;
    if (m_observer) {
        // Copied first so the observer may replace itself through setAuthenticationObserver while
        // it runs.
        std::function<void()> observer = m_observer;
        observer();
    }
}

void FakeGameCenterServices::setAuthenticationObserver(std::function<void()> observer) {
    m_observer = std::move(observer);
}

void FakeGameCenterServices::loadCategories(CategoriesLoaded loaded) {
    journal.push_back("loadCategories");
    later([this, loaded] {
        std::vector<std::string> ids, titles;
        const GameCenterError* error = failure("loadCategories");
        if (!error)
            for (const auto& category : categories) {
                ids.push_back(category.first);
                titles.push_back(category.second);
            }
        loaded(ids, titles, error);
    });
}

void FakeGameCenterServices::loadScores(const std::string& category, int location, int length,
                                        ScoresLoaded loaded) {
    journal.push_back("loadScores " + category + " " + std::to_string(location) + " " +
                      std::to_string(length));
    later([this, category, loaded] {
        LeaderboardScores result;
        const GameCenterError* error = failure("loadScores");
        auto found = scores.find(category);
        if (!error && found != scores.end()) result = found->second;
        loaded(result, error);
    });
}

void FakeGameCenterServices::reportScore(const std::string& category, int64_t value, Done done) {
    journal.push_back("reportScore " + category + " " + std::to_string(value));
    later([this, done] { done(failure("reportScore")); });
}

void FakeGameCenterServices::loadAchievementDescriptions(DescriptionsLoaded loaded) {
    journal.push_back("loadAchievementDescriptions");
    later([this, loaded] {
        const GameCenterError* error = failure("loadAchievementDescriptions");
        loaded(error ? std::vector<AchievementDescription>() : descriptions, error);
    });
}

void FakeGameCenterServices::loadAchievements(AchievementsLoaded loaded) {
    journal.push_back("loadAchievements");
    later([this, loaded] {
        const GameCenterError* error = failure("loadAchievements");
        loaded(error ? std::vector<AchievementState>() : achievements, error);
    });
}

void FakeGameCenterServices::reportAchievement(const std::string& identifier, double percent,
                                               Done done) {
    journal.push_back("reportAchievement " + identifier + " " +
                      std::to_string(static_cast<int>(percent)));
    later([this, done] { done(failure("reportAchievement")); });
}

void FakeGameCenterServices::showAlert(const std::string& title) {
    journal.push_back("alert " + title);
}

void FakeGameCenterServices::presentScreen(Screen screen, std::function<void()> closed) {
    journal.push_back(screen == LEADERBOARDS ? "present leaderboards" : "present achievements");
    m_closed = std::move(closed);
}

void FakeGameCenterServices::closeScreen() {
    // Taken and cleared before the call, so closed() may present another screen without its new
    // callback being lost.
    std::function<void()> closed = std::move(m_closed);
    m_closed = nullptr;
    journal.push_back("dismiss");
    if (closed) closed();
}

void FakeGameCenterServices::run() {
    // Checks emptiness on each pass, so tasks queued by a running task also run within this call.
    while (!m_due.empty()) {
        std::function<void()> next = std::move(m_due.front());
        m_due.pop_front();
        next();
    }
}

}  // namespace pf
