// The Game Center bridge and its natives, against a game network in the
// process, and without one as on Linux.

#include "GameTest.h"

#include "FakeGameCenterServices.h"

#include <algorithm>

namespace {

// Each callback the bridge invokes appends a tag to events, so tests check which callbacks ran and
// in what order. achievements maps script names to ids and icons, and 'other' has a non-text icon.
// leaderboards lists only lb.a.
const char* const CALLBACKS = R"(
events = {}
local function note(text) events[#events + 1] = text end
function enableGameCenter() note("enable") end
function disableGameCenter() note("disable") end
function hideLoadingInitGameCenter() note("hideInit") end
function hideLoadingLeaderboards() note("hideLeaderboards") end
function hideLoadingAchievements() note("hideAchievements") end
function setIndicatorPositions() note("indicators") end
function achievementRegisteredCallback(id) note("registered " .. id) end
achievements = {first = {id = "ach.1", icon = "first.png"}, other = {id = "ach.9", icon = 3}}
leaderboards = {main = "lb.a"}
)";

// The fake network has two categories, scores only for lb.a, descriptions for ach.1 and ach.2, and
// progress for ach.1 and for ach.missing, an id with no description.
class GameCenterTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        network.categories = {{"lb.b", "Second board"}, {"lb.a", "First board"}};
        pf::LeaderboardScores scores;
        scores.maxRange = 250;
        // localRank 7 and localScore 900 in the table come from this entry.
        scores.localPlayerScore = {"P:1", 7, 900};
        scores.scores = {{"P:9", 1, 5000}, {"P:1", 7, 900}};
        network.scores["lb.a"] = scores;
        network.descriptions = {{"ach.1", "First", "Done first"}, {"ach.2", "Second", "Done 2"}};
        network.achievements = {{"ach.1", true, true, 100.}, {"ach.missing", true, false, 50.}};
    }

    // Starts the game and signs the player in.
    void startSignedIn() {
        // Callbacks must be defined before network.run delivers the sign-in. Clearing the journal
        // and events afterwards leaves each test with only its own calls.
        start();
        run(CALLBACKS);
        network.run();
        network.journal.clear();
        run("events = {}");
    }

    std::vector<std::string> events() {
        // Reads the array up to the first non-text entry, then empties it so the next call sees
        // only new events.
        std::vector<std::string> list;
        lua::LuaTable table = game->getTable("events");
        for (int i = 1; table.isString(i); ++i) list.push_back(table.getString(i));
        run("events = {}");
        return list;
    }

    std::vector<std::string> journal() {
        // The swap hands over the recorded calls and leaves the fake's journal empty.
        std::vector<std::string> lines;
        lines.swap(network.journal);
        return lines;
    }

    pf::FakeGameCenterServices network;
};

TEST_F(GameCenterTest, SigningInBuildsTheGameCenterTable) {
    start();
    run(CALLBACKS);
    EXPECT_TRUE(boolean("gameCenterSupported"));
    EXPECT_TRUE(boolean("gameCenterEnabled == nil"));
    // Nothing is delivered until network.run, so gameCenterEnabled is still nil just before.
    network.run();
    // Scores are requested for both categories, each for the range 1 to 1.
    EXPECT_EQ(journal(), (std::vector<std::string>{
                             "authenticate", "loadCategories", "loadAchievementDescriptions",
                             "loadScores lb.a 1 1", "loadScores lb.b 1 1", "loadAchievements"}));
    EXPECT_EQ(events(), (std::vector<std::string>{"enable", "hideInit"}));
    EXPECT_TRUE(log.has("authentication changed to enabled!"));
    EXPECT_TRUE(log.has("authenticateWithCompletionHandler succeeded!"));

    EXPECT_TRUE(boolean("gameCenterEnabled"));
    EXPECT_EQ(text("gameCenter.localPlayerID"), "P:1");
    EXPECT_EQ(text("gameCenter.localPlayerAlias"), "Kova");
    EXPECT_FALSE(boolean("gameCenter.leaderboards.loading"));
    EXPECT_EQ(text("gameCenter.leaderboards['lb.a'].title"), "First board");
    EXPECT_FALSE(boolean("gameCenter.leaderboards['lb.a'].posted"));
    EXPECT_FALSE(boolean("gameCenter.leaderboards['lb.a'].loading"));
    EXPECT_EQ(number("gameCenter.leaderboards['lb.a'].range"), 250);
    EXPECT_EQ(number("gameCenter.leaderboards['lb.a'].localRank"), 7);
    EXPECT_EQ(number("gameCenter.leaderboards['lb.a'].localScore"), 900);
    // Keyed by rank.
    EXPECT_EQ(text("gameCenter.leaderboards['lb.a'][1].playerID"), "P:9");
    EXPECT_EQ(number("gameCenter.leaderboards['lb.a'][1].score"), 5000);
    EXPECT_EQ(number("gameCenter.leaderboards['lb.a'][7].rank"), 7);
    EXPECT_EQ(text("gameCenter.leaderboards['lb.a'][7].alias"), "");
    // Scores exist only at ranks 1 and 7, so rank 2 has no entry.
    EXPECT_TRUE(boolean("gameCenter.leaderboards['lb.a'][2] == nil"));
    // No scores: nothing changes.
    EXPECT_TRUE(boolean("gameCenter.leaderboards['lb.b'].range == nil"));

    EXPECT_FALSE(boolean("gameCenter.achievements.loading"));
    EXPECT_EQ(text("gameCenter.achievements['ach.1'].title"), "First");
    EXPECT_EQ(text("gameCenter.achievements['ach.1'].achievedText"), "Done first");
    EXPECT_TRUE(boolean("gameCenter.achievements['ach.1'].completed"));
    EXPECT_TRUE(boolean("gameCenter.achievements['ach.1'].hidden"));
    EXPECT_EQ(number("gameCenter.achievements['ach.1'].percentComplete"), 100);
    EXPECT_EQ(text("gameCenter.achievements['ach.1'].icon"), "first.png");
    EXPECT_FALSE(boolean("gameCenter.achievements['ach.2'].completed"));
    // The icon comes from the scripts' achievements table by id. ach.1 is listed there and ach.2
    // is not.
    EXPECT_TRUE(boolean("gameCenter.achievements['ach.2'].icon == nil"));
    // ach.missing has progress but no description, so it gets no entry.
    EXPECT_TRUE(boolean("gameCenter.achievements['ach.missing'] == nil"));
}

TEST_F(GameCenterTest, EachSignInRebuildsTheTable) {
    startSignedIn();
    run("gameCenter.marker = 1; gameCenter.safeToRefresh = true");
    // The notice is handled without network.run: disable and hideInit are already in events.
    network.setAuthenticated(false);
    EXPECT_EQ(events(), (std::vector<std::string>{"disable", "hideInit"}));
    EXPECT_FALSE(boolean("gameCenterEnabled"));
    // The global localPlayerID falls back to 0 while signed out.
    EXPECT_EQ(number("localPlayerID"), 0);
    EXPECT_TRUE(log.has("authentication changed to disabled!"));

    // Signing in again replaces the gameCenter table: the marker is gone and both loading flags
    // are set until the loads finish.
    network.setAuthenticated(true);
    EXPECT_TRUE(boolean("gameCenterEnabled"));
    EXPECT_TRUE(boolean("gameCenter.marker == nil"));
    EXPECT_TRUE(boolean("gameCenter.leaderboards.loading"));
    EXPECT_TRUE(boolean("gameCenter.achievements.loading"));
    // With safeToRefresh set by the scripts, loaded scores move the indicators.
    network.run();
    // Set again because the rebuilt table dropped the earlier value.
    run("gameCenter.safeToRefresh = true");
    run("getLeaderboardScoresForRange('lb.a', 1, 10)");
    EXPECT_TRUE(boolean("gameCenter.leaderboards['lb.a'].loading"));
    // Discards the events from the sign-in so only the refresh's callback is checked.
    events();
    network.run();
    EXPECT_EQ(events(), std::vector<std::string>{"indicators"});
}

// Each case gives whether the error is in the game network's domain, its code, and whether an
// alert is expected. Only domain code 3 and the non-domain code 2 alert.
TEST_F(GameCenterTest, AuthenticationErrors) {
    const struct {
        bool domain;
        int code;
        bool alert;
    } cases[] = {{true, 2, false}, {true, 7, false}, {true, 3, true}, {false, 2, true}};
    startSignedIn();
    network.signsIn = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        network.failures["authenticate"] = {c.domain, c.code, "No way " + std::to_string(c.code)};
        run("initGameCenter()");
        network.run();
        std::vector<std::string> expected = {"authenticate"};
        if (c.alert) expected.push_back("alert No way " + std::to_string(c.code));
        EXPECT_EQ(journal(), expected);
        // log.has searches the whole log, so after the first case this line alone cannot tell the
        // cases apart.
        EXPECT_TRUE(log.has("authenticateWithCompletionHandler failed!"));
    }
    EXPECT_TRUE(log.has("GameLua initGameCenter "));
    EXPECT_TRUE(boolean("gameCenterSupported"));
    // Failed retries leave the earlier signed-in state as it was.
    EXPECT_TRUE(boolean("gameCenterEnabled"));

    // Not supported: the notices stop and Game Center is off for good.
    network.failures["authenticate"] = {true, 16, "Not supported"};
    run("initGameCenter()");
    network.run();
    EXPECT_EQ(journal(), std::vector<std::string>{"authenticate"});
    EXPECT_FALSE(network.observed());
    EXPECT_FALSE(boolean("gameCenterSupported"));
    EXPECT_FALSE(boolean("gameCenterEnabled"));
    EXPECT_EQ(number("localPlayerID"), 0);
    EXPECT_EQ(events(), std::vector<std::string>{"disable"});
}

// Code 3 alerts on a later sign-in but not on the first one at start.
TEST_F(GameCenterTest, TheFirstSignInShowsNoAlert) {
    network.failures["authenticate"] = {true, 3, "Offline"};
    start();
    network.run();
    EXPECT_EQ(journal(), std::vector<std::string>{"authenticate"});
}

TEST_F(GameCenterTest, UnlockingSendsOnlyWhatIsOpen) {
    startSignedIn();
    // Completed already, unknown, and not enabled: nothing is sent.
    run("unlockAchievement('ach.1', '')");
    run("unlockAchievement('ach.unknown', '')");
    // Only true enables sending; the text 'yes' does not.
    run("gameCenterEnabled = 'yes'; unlockAchievement('ach.2', '')");
    EXPECT_TRUE(journal().empty());

    // The text argument plays no part; the report is always for 100 percent.
    run("gameCenterEnabled = true; unlockAchievement('ach.2', 'ignored')");
    EXPECT_EQ(journal(), std::vector<std::string>{"reportAchievement ach.2 100"});
    network.run();
    EXPECT_TRUE(boolean("gameCenter.achievements['ach.2'].completed"));
    EXPECT_EQ(events(), std::vector<std::string>{"registered ach.2"});
    EXPECT_TRUE(log.has("unlockAchievement: ach.2"));
    EXPECT_TRUE(log.has("reportAchievementWithCompletionHandler succeeded for ach.2!"));

    network.failures["reportAchievement"] = {true, 3, "Offline"};
    // A failed report leaves completed false and calls no callback.
    run("gameCenter.achievements['ach.2'].completed = false; unlockAchievement('ach.2', '')");
    network.run();
    EXPECT_FALSE(boolean("gameCenter.achievements['ach.2'].completed"));
    EXPECT_TRUE(events().empty());
    EXPECT_TRUE(log.has("reportAchievementWithCompletionHandler failed for ach.2!"));
}

TEST_F(GameCenterTest, PostingNeedsGameCenterEnabledTrue) {
    startSignedIn();
    // Each value, including the text 'true' and the number 1, blocks posting.
    for (const char* value : {"false", "1", "'true'", "nil"}) {
        run(std::string("gameCenterEnabled = ") + value + "; postHighscore('lb.a', 10)");
        EXPECT_TRUE(journal().empty()) << value;
    }
    // The score is truncated toward zero, 1234.9 to 1234. The log line shows the value at float
    // precision.
    run("gameCenterEnabled = true; postHighscore('lb.a', 1234.9)");
    EXPECT_EQ(journal(), std::vector<std::string>{"reportScore lb.a 1234"});
    network.run();
    EXPECT_TRUE(log.has("GameCenter : postHighscore: lb.a, value: 1234.900024"));
    EXPECT_TRUE(log.has("reportScoreWithCompletionHandler succeeded for lb.a!"));
    EXPECT_TRUE(boolean("gameCenter.leaderboards['lb.a'].posted"));
    // The scripts list lb.a: its scores are asked for again; lb.b they do not.
    EXPECT_EQ(journal(), std::vector<std::string>{"loadScores lb.a 1 1"});
    run("postHighscore('lb.b', 5)");
    network.run();
    EXPECT_TRUE(boolean("gameCenter.leaderboards['lb.b'].posted"));
    EXPECT_EQ(journal(), std::vector<std::string>{"reportScore lb.b 5"});
    // Values no score can be are cut to the 64-bit range.
    run("postHighscore('lb.b', 1e30); postHighscore('lb.b', -1e30); postHighscore('lb.b', 0/0)");
    EXPECT_EQ(journal(), (std::vector<std::string>{"reportScore lb.b 9223372036854775807",
                                                   "reportScore lb.b -9223372036854775808",
                                                   "reportScore lb.b 0"}));
}

TEST_F(GameCenterTest, ScoreRangesFromScripts) {
    startSignedIn();
    // Both bounds are truncated: 2.9 becomes 2 and 10.5 becomes 10.
    run("getLeaderboardScoresForRange('lb.b', 2.9, 10.5)");
    EXPECT_EQ(journal(), std::vector<std::string>{"loadScores lb.b 2 10"});
    network.run();
    // No scores: still loading.
    EXPECT_TRUE(boolean("gameCenter.leaderboards['lb.b'].loading"));
    // Unknown categories and empty ranges ask nothing.
    run("getLeaderboardScoresForRange('lb.zzz', 1, 1)");
    // A start of 0 or an end below the start sends no request and sets no loading flag.
    run("getLeaderboardScoresForRange('lb.a', 0, 10)");
    run("getLeaderboardScoresForRange('lb.a', 1, -5)");
    run("getLeaderboardScoresForPlayers()");
    EXPECT_TRUE(journal().empty());
    EXPECT_FALSE(boolean("gameCenter.leaderboards['lb.a'].loading"));
}

TEST_F(GameCenterTest, ScreensHoldTheFrameLoopWhileShown) {
    startSignedIn();
    app->activateAudio(true);
    run("showLeaderboards()");
    // Categories load before the screen is shown; the frame loop stops only once it is presented.
    EXPECT_EQ(journal(), std::vector<std::string>{"loadCategories"});
    EXPECT_EQ(os.updateStops, 0);
    network.run();
    EXPECT_EQ(events(), std::vector<std::string>{"hideLeaderboards"});
    EXPECT_EQ(journal(), std::vector<std::string>{"present leaderboards"});
    EXPECT_EQ(os.updateStops, 1);
    // The leaderboards screen leaves sound on; the achievements screen below turns it off until
    // closed.
    EXPECT_TRUE(app->audioActive());
    // One screen at a time.
    run("showAchievements()");
    // A second screen request while one is shown sends nothing.
    EXPECT_TRUE(journal().empty());
    network.closeScreen();
    EXPECT_EQ(os.updateStarts, 1);

    run("showAchievements()");
    network.run();
    EXPECT_EQ(events(), std::vector<std::string>{"hideAchievements"});
    EXPECT_EQ(os.updateStops, 2);
    EXPECT_FALSE(app->audioActive());
    network.closeScreen();
    EXPECT_EQ(os.updateStarts, 2);
    // The sound the screen took comes back with the game.
    EXPECT_TRUE(app->audioActive());
    EXPECT_TRUE(log.has("GameLua showLeaderboards "));
    EXPECT_TRUE(log.has("GameLua showAchievements "));

    // Sound that was off stays off.
    app->activateAudio(false);
    run("showAchievements()");
    network.run();
    network.closeScreen();
    EXPECT_FALSE(app->audioActive());
}

TEST_F(GameCenterTest, AScreenThatCannotLoadShowsTheAlert) {
    startSignedIn();
    network.failures["loadCategories"] = {true, 3, "Offline"};
    run("showLeaderboards()");
    network.run();
    // The hide callback runs even on failure, but no screen is presented and the frame loop keeps
    // running.
    EXPECT_EQ(events(), std::vector<std::string>{"hideLeaderboards"});
    EXPECT_EQ(journal(), (std::vector<std::string>{"loadCategories", "alert Offline"}));
    EXPECT_EQ(os.updateStops, 0);
}

TEST_F(GameCenterTest, CompletionsAfterTheGameEndAreDropped) {
    start();
    // Destroys the game while completions are still pending; delivering them afterwards must find
    // no observer left.
    app.reset();
    network.run();
    EXPECT_FALSE(network.observed());
}

// Without a game network, as on Linux: every native is a no-op.
class NoGameCenterTest : public GameTest {};

TEST_F(NoGameCenterTest, NativesDoNothing) {
    start();
    EXPECT_FALSE(boolean("gameCenterSupported"));
    EXPECT_TRUE(log.has("GameCenter support not available."));
    run(CALLBACKS);
    run("gameCenterEnabled = true");
    // The script builds its own gameCenter table so the natives have an achievement and a board
    // they could act on.
    run("gameCenter = {achievements = {a = {completed = false}}, leaderboards = {b = {}}}");
    run("initGameCenter(); showLeaderboards(); showAchievements(); postHighscore('b', 3)");
    run("unlockAchievement('a', ''); getLeaderboardScoresForRange('b', 1, 1)");
    run("getLeaderboardScoresForPlayers()");
    // No callback ran, so events stayed empty.
    EXPECT_EQ(number("#events"), 0);
    EXPECT_EQ(os.updateStops, 0);
    // No loading flag was set on the script's board.
    EXPECT_TRUE(boolean("gameCenter.leaderboards.b.loading == nil"));
}

}  // namespace
