// The natives of the platform services and utilities, called from Lua, and
// the game object as the listener of notifications and the store sheet.

#include "FakeStoreSheet.h"
#include "GameTest.h"
#include "ScriptedStore.h"
#include "VideoFakeMovie.h"

#include <framework/linux/Overlay.h>

#include <pf/common/DeviceInfo.h>
#include <pf/common/LocalNotifications.h>
#include <pf/common/Store.h>
#include <pf/linux/LocalNotificationsImpl.h>
#include <pf/linux/NotificationCenter.h>
#include <pf/linux/UserDefaults.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Keeps the alert body of each notification the center presents, in order, so a test can see what
// reached the user whether or not any script heard it.
class RecordingPresenter : public pf::NotificationPresenter {
public:
    void present(const pf::ScheduledNotification& notification) override {
        shown.push_back(notification.alertBody);
    }
    std::vector<std::string> shown;
};

// SetUp makes the member center current and installs a scripted store before start(), so the game
// started there finds both. TearDown runs the base teardown first and only then clears the two
// globals. Clearing center's pointer is needed because it points into this fixture and would
// dangle once the fixture is destroyed.
class PlatformNativesTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        pf::NotificationCenter::setCurrent(&center);
        store = new pf::ScriptedStore;
        pf::CommerceStore::setInstance(store);
        start();
    }
    void TearDown() override {
        GameTest::TearDown();
        pf::CommerceStore::setInstance(nullptr);
        pf::NotificationCenter::setCurrent(nullptr);
    }

    // As the shell hands over the notifications that came due.
    void deliverDue() {
        using Impl = pf::LocalNotifications::LocalNotificationsImpl;
        // Only notifications that come due by the center's clock are taken. Those for which
        // getEventName gives no name are skipped, and the rest go by name to every registered
        // listener.
        for (const pf::ScheduledNotification& n : center.takeDue())
            if (const char* name = Impl::getEventName(&n)) Impl::notifyListeners(name);
    }

    // The ofstream is a temporary, so it is flushed and closed at the end of this statement; the
    // file is complete before the next line, such as game->activate, reads it.
    void settings(const std::string& json) {
        std::ofstream(appData() + "/" + pf::UserDefaults::FILE_NAME) << json;
    }

    // The center's clock: a delay of 60 given to addNotificationAfter comes due once 60000 is
    // added here.
    int64_t now = 1000000;
    RecordingPresenter presenter;
    // The lambda reads now through this, so changing now moves the center's time. now and
    // presenter are declared above center, so both exist before center is built with them.
    pf::NotificationCenter center{[this] { return now; }, &presenter};
    lang::Ptr<pf::ScriptedStore> store;
};

// The ad natives take no arguments and raise nothing. enableMotion accepts only a boolean, yet
// motion stays off. toggleNFC needs an argument, logs that NFC is absent and sets the script's
// nfcEnabled back to false.
TEST_F(PlatformNativesTest, WhatThePlatformDoesNotHaveDoesNothing) {
    for (const char* name :
         {"showBannerAd", "hideBannerAd", "requestBannerAd", "showInterstitialAd",
          "requestInterstitialAd", "stopAds", "showExpandableAd", "requestExpandableAd",
          "hideExpandableAd", "enableiAds", "disableiAds", "requestInterstitial",
          "showInterstitial"})
        EXPECT_EQ(error(std::string(name) + "()"), "") << name;
    EXPECT_EQ(error("enableMotion(true)"), "");
    EXPECT_NE(error("enableMotion(1)"), "");
    EXPECT_FALSE(boolean("isMotionEnabled()"));
    run("nfcEnabled = true; toggleNFC(true)");
    EXPECT_FALSE(boolean("nfcEnabled"));
    EXPECT_TRUE(log.has("toggleNFC called, but NFC not in build "));
    EXPECT_NE(error("toggleNFC()"), "");
}

// Before the store sends its list, the item count is 0, lookups give an empty table, and setting a
// description does nothing and raises no error.
TEST_F(PlatformNativesTest, PurchaseItemsByIndex) {
    run(R"(purchases = {}
           function onPurchase(id, status, err) purchases[#purchases + 1] = id .. status .. err end)");
    // Before the list arrives.
    EXPECT_EQ(number("iapGetItemCount()"), 0);
    EXPECT_TRUE(boolean("_G.next(iapGetItemAt(0)) == nil"));
    EXPECT_EQ(error("iapSetItemDescription(0, 'x')"), "");

    const std::string& first = GameLua::sm_purchaseItemIds[0];
    const std::string& second = GameLua::sm_purchaseItemIds[1];
    store->addProduct(first, "Beacon", "0.99");
    store->addProduct(second, "Mote", "1.99");
    EXPECT_TRUE(boolean("iapInitItemPurchase('onPurchase')"));
    EXPECT_TRUE(log.has("GameLua::initItemPurchase(): callback: onPurchase"));
    store->run();
    // The ids the store does not know make the list's report a failure.
    EXPECT_EQ(text("purchases[1]"), "25");
    ASSERT_EQ(number("iapGetItemCount()"), 2);
    run("item = iapGetItemAt(1)");
    EXPECT_EQ(text("item.id"), second);
    EXPECT_EQ(text("item.name"), "Mote");
    EXPECT_EQ(text("item.description"), "Mote description");
    EXPECT_EQ(text("item.price"), "$1.99");
    EXPECT_EQ(number("item.type"), 1);
    EXPECT_EQ(number("item.quantity"), 0);
    const struct {
        const char* index;
        const char* id;
    } cases[] = {{"0", first.c_str()},     {"1.9", second.c_str()}, {"-1", nullptr},
                 {"-2147483648", nullptr}, {"2", nullptr},          {"1e12", nullptr}};
    for (const auto& c : cases) {
        run(std::string("item = iapGetItemAt(") + c.index + ")");
        if (c.id)
            EXPECT_EQ(text("item.id"), c.id) << c.index;
        else
            EXPECT_TRUE(boolean("_G.next(item) == nil")) << c.index;
    }
    // Out-of-range indexes are ignored; only item 0 takes the new description.
    run("iapSetItemDescription(-1, 'below'); iapSetItemDescription(2, 'above');"
        "iapSetItemDescription(0, 'new')");
    EXPECT_EQ(text("iapGetItemAt(0).description"), "new");
    EXPECT_EQ(text("iapGetItemAt(1).description"), "Mote description");
    EXPECT_NE(error("iapGetItemAt('0')"), "");

    EXPECT_TRUE(boolean("iapIsAllowed()"));
    // A completed purchase reaches the callback with status 1 and error 0. The restore below
    // reports the same item with status 3.
    EXPECT_TRUE(boolean("iapBuyItem('" + first + "', 'onPurchase')"));
    EXPECT_TRUE(log.has("GameLua::buyItem(" + first + "): callback: onPurchase"));
    store->run();
    EXPECT_EQ(text("purchases[2]"), first + "10");
    run("restored = {}; function onRestore(id, status) restored[#restored + 1] = id .. status end;"
        "iapRestoreItems('onRestore')");
    store->run();
    EXPECT_EQ(text("restored[1]"), first + "3");
    store->paymentsAllowed = false;
    EXPECT_FALSE(boolean("iapIsAllowed()"));
    // With payments no longer allowed, this only checks that number arguments raise an error.
    EXPECT_NE(error("iapBuyItem(1, 2)"), "");
}

// A delay that is not a number is an error. removeNotification returns false for a name never
// scheduled and true for one that was.
TEST_F(PlatformNativesTest, NotificationsReachTheStoredCallback) {
    EXPECT_NE(error("addNotificationAfter('a', 'soon', 'x')"), "");
    EXPECT_FALSE(boolean("removeNotification('nothing')"));
    EXPECT_TRUE(boolean("addNotificationAfter('gone', 10, 'Gone')"));
    EXPECT_TRUE(boolean("removeNotification('gone')"));

    // No name stored yet: the notification is heard by no script.
    EXPECT_TRUE(boolean("addNotificationAfter('early', 0, 'Early')"));
    // 'early' is due at once but no callback name is stored yet, so heard later holds only
    // 'lives'. The presenter still shows both alert bodies.
    deliverDue();
    run("heard = {}; function onNotification(name) heard[#heard + 1] = name end;"
        "setNotificationCallback('onNotification')");
    EXPECT_TRUE(boolean("addNotificationAfter('lives', 60, 'Your lives are back')"));
    now += 60000;
    deliverDue();
    EXPECT_EQ(text("heard[1]"), "lives");
    EXPECT_TRUE(boolean("heard[2] == nil"));
    EXPECT_EQ(presenter.shown, (std::vector<std::string>{"Early", "Your lives are back"}));

    // A callback's error stays with the callback.
    run("function onNotification(name) error('broken ' .. name) end");
    run("addNotificationAfter('bad', 0, 'x')");
    // The callback's Lua error must not escape delivery back into the shell.
    EXPECT_NO_THROW(deliverDue());

    run("addNotificationAfter('a', 100, 'x'); addNotificationAfter('b', 100, 'x')");
    run("removeAllNotifications()");
    EXPECT_TRUE(center.scheduledNotifications().empty());
}

// The notifications flag is read from the user defaults file at activation. When it is false,
// every scheduled notification is removed and new ones are refused.
TEST_F(PlatformNativesTest, ActivationRemovesNotificationsTheUserSwitchedOff) {
    run("addNotificationAfter('a', 100, 'x')");
    settings(R"({"notifications": true})");
    game->activate(false);
    EXPECT_EQ(center.scheduledNotifications().size(), 1u);
    settings(R"({"notifications": false})");
    game->activate(true);
    EXPECT_TRUE(center.scheduledNotifications().empty());
    EXPECT_FALSE(boolean("addNotificationAfter('b', 100, 'x')"));
}

// After start the game is the only listener. Destroying it unregisters it, so 'late', delivered
// afterwards, reaches nothing and throws nothing.
TEST_F(PlatformNativesTest, TheGameStopsListeningWhenItGoes) {
    using Impl = pf::LocalNotifications::LocalNotificationsImpl;
    ASSERT_EQ(Impl::sm_listeners.size(), 1u);
    run("addNotificationAfter('late', 0, 'x')");
    app.reset();
    EXPECT_TRUE(Impl::sm_listeners.empty());
    EXPECT_NO_THROW(deliverDue());
}

TEST_F(PlatformNativesTest, AVideoPlaysOverTheGameWhoseLoopComesBackAfterIt) {
    pf::FakeMovies movies;
    // The script's path is resolved under the data_iphone folder. Starting the video stops the
    // game's update loop, and it stays stopped while the movie plays.
    run("playVideo('videos/intro.ogv')");
    ASSERT_EQ(movies.made.size(), 1u);
    const std::string& url = movies.last().url;
    EXPECT_EQ(url.substr(url.size() - std::string("data_iphone/videos/intro.ogv").size()),
              "data_iphone/videos/intro.ogv")
        << url;
    EXPECT_GT(os.updateStops, 0);
    EXPECT_EQ(os.updateStarts, 0);

    // The player's own loop turns, while the game's is held.
    int64_t micros = 0;
    // Each call to the overlay passes a time 16667 microseconds later, about 60 refreshes a
    // second. Overlay::current() is checked every time because the overlay can be gone once the
    // player ends.
    auto refresh = [&micros](int times) {
        for (int i = 0; i < times; ++i)
            if (framework::Overlay* overlay = framework::Overlay::current())
                overlay->overlayRefresh(micros += 16667);
    };
    movies.last().postLoadState(pf::VideoPlayerMovie::LOAD_PLAYABLE);
    refresh(2);
    // A movie that cannot be played ends the playlist all the same.
    movies.last().postFinished(pf::VideoPlayerMovie::FINISH_ERROR);
    // About a second of refreshes lets the player wind down after the error, and then the game's
    // loop starts again.
    refresh(60);
    EXPECT_GT(os.updateStarts, 0);

    // A path that climbs out of the data folder is refused before any movie is made, so the count
    // stays at 1.
    const std::string message = error("playVideo('../../secret.ogv')");
    EXPECT_NE(message.find("playVideo: the video ../../secret.ogv leads outside the data folder"),
              std::string::npos)
        << message;
    EXPECT_EQ(movies.made.size(), 1u);
    EXPECT_NE(error("playVideo(1)"), "");
}

TEST_F(PlatformNativesTest, AnalyticsEvents) {
    log.events.clear();
    run("logFlurryEvent('plain')");
    run("logFlurryEventWithParam('one', 'level', '3')");
    // Only string keys with string values reach the parameters: level (a number value) and [1] (a
    // number key) are dropped. A global table that does not exist gives empty parameters.
    run("params = {world = 'ice', level = 3, [1] = 'x', score = '100'};"
        "logFlurryEventWithParams('many', 'params')");
    run("logFlurryEventWithParams('none', 'missing')");
    EXPECT_EQ(log.events, (std::vector<std::string>{
                              R"({"event":"plain","parameters":{}})",
                              R"({"event":"one","parameters":{"level":"3"}})",
                              R"({"event":"many","parameters":{"score":"100","world":"ice"}})",
                              R"({"event":"none","parameters":{}})"}));
    EXPECT_TRUE(log.has("Logging flurry event: name=plain"));
    EXPECT_TRUE(log.has("Logging flurry event: name=one paramname=level paramvalue=3"));
    EXPECT_TRUE(log.has("Logging flurry event with params: event=many"));
    EXPECT_TRUE(log.has("Param: world = ice"));
    EXPECT_FALSE(log.has("Param: level = 3"));
    EXPECT_NE(error("logFlurryEvent()"), "");

    run("resetTimer(); logFlurryTimerEvent('round')");
    EXPECT_TRUE(log.has("resetTimer called"));
    ASSERT_FALSE(log.events.empty());
    EXPECT_EQ(log.events.back().rfind(R"({"event":"round","parameters":{"seconds":")", 0), 0u)
        << log.events.back();
    const struct {
        int64_t elapsed;
        const char* seconds;
    } rounding[] = {{0, "0"}, {499, "0"}, {500, "1"}, {1499, "1"}, {1500, "2"}, {61499, "61"}};
    // Elapsed milliseconds round half up to whole seconds: 499 gives 0, 500 gives 1, 1499 gives 1,
    // 1500 gives 2 and 61499 gives 61.
    for (const auto& c : rounding) EXPECT_EQ(GameLua::timerSeconds(c.elapsed), c.seconds);
}

TEST_F(PlatformNativesTest, DeviceInformation) {
    pf::DeviceInfo device;
    EXPECT_EQ(text("getOSName()"), device.getOSName());
    EXPECT_EQ(text("getOSVersion()"), device.getOSVersion());
    EXPECT_EQ(text("getModel()"), device.getModel());
    EXPECT_EQ(text("getManufacturer()"), device.getManufacturer());
}

// Sets TZ for one scope and calls tzset so the C library rereads it. The destructor puts back the
// old value, or unsets TZ when there was none, so later tests see the original zone.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        const char* old = std::getenv("TZ");
        // A flag is kept apart from m_old so an unset TZ is not restored as an empty one.
        m_had = old != nullptr;
        if (old) m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone() {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_had;
    std::string m_old;
};

TEST_F(PlatformNativesTest, TimeDifferences) {
    // Berlin's clocks went forward in the night to 31 March 2024.
    TimeZone berlin("Europe/Berlin");
    // seconds is signed and direction carries the sign, while days to secs are magnitudes: 90061 =
    // 86400 + 3600 + 60 + 1, which is 1 day, 1 hour, 1 minute and 1 second either way round.
    const struct {
        const char* a;
        const char* b;
        double seconds;
        int direction, days, hours, minutes, secs;
    } cases[] = {
        {"{year=2024, month=1, day=1, hour=12, minutes=30, seconds=15}",
         "{year=2024, month=1, day=1, hour=12, minutes=30, seconds=15}", 0, 0, 0, 0, 0, 0},
        {"{year=2024, month=1, day=2, hour=1, minutes=1, seconds=1}", "{year=2024, month=1, day=1}",
         90061, 1, 1, 1, 1, 1},
        {"{year=2024, month=1, day=1}", "{year=2024, month=1, day=2, hour=1, minutes=1, seconds=1}",
         -90061, -1, 1, 1, 1, 1},
        // Standard time on both sides: a calendar day, whatever the clocks did.
        {"{year=2024, month=3, day=31}", "{year=2024, month=3, day=30}", 86400, 1, 1, 0, 0, 0},
        {"{year=2024, month=3, day=31, hour=12}", "{year=2024, month=3, day=31, hour=1}", 39600, 1,
         0, 11, 0, 0},
        // Fields that are not numbers count as 0; months and days carry over.
        {"{year=2024, month=13, day=1, hour='x', minutes={}}", "{year=2025, month=1, day=1}", 0, 0,
         0, 0, 0, 0},
        {"{year=2024, month=2, day=30}", "{year=2024, month=3, day=1}", 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const std::string args = std::string(c.a) + ", " + c.b;
        EXPECT_EQ(number("getTimeDifferenceInSeconds(" + args + ")"), c.seconds) << args;
        run("d = getTimeDifference(" + args + ")");
        EXPECT_EQ(number("d.direction"), c.direction) << args;
        EXPECT_EQ(number("d.days"), c.days) << args;
        EXPECT_EQ(number("d.hours"), c.hours) << args;
        EXPECT_EQ(number("d.minutes"), c.minutes) << args;
        EXPECT_EQ(number("d.seconds"), c.secs) << args;
    }
    // An argument that is missing or is not a table raises the same message.
    for (const char* bad : {"getTimeDifference({}, 1)", "getTimeDifference()",
                            "getTimeDifferenceInSeconds('2024', {})"}) {
        const std::string message = error(bad);
        EXPECT_NE(message.find("must be a table of a time"), std::string::npos) << message;
    }
}

TEST_F(PlatformNativesTest, TheCurrentTimeIsLocal) {
    TimeZone tokyo("Asia/Tokyo");
    const std::time_t before = std::time(nullptr);
    run("t = getCurrentTime()");
    std::tm local = {};
    localtime_r(&before, &local);
    // The script's year has four digits and its month starts at 1, unlike struct tm's fields.
    EXPECT_EQ(number("t.year"), local.tm_year + 1900);
    EXPECT_EQ(number("t.month"), local.tm_mon + 1);
    for (const char* field : {"day", "hour", "minutes", "seconds"})
        EXPECT_TRUE(boolean(std::string("_G.type(t.") + field + ") == 'number'")) << field;
    EXPECT_EQ(number("t.hour"), local.tm_hour);
    // Two readings taken back to back must lie within 2 seconds of each other.
    EXPECT_LE(number("_G.math.abs(getTimeDifferenceInSeconds(getCurrentTime(), t))"), 2);
}

// Only tables export; any other value gives an empty string. A table with keys 1 to n becomes a
// JSON array, and nested tables nest.
TEST_F(PlatformNativesTest, TablesAsJSON) {
    const struct {
        const char* table;
        const char* json;
    } exports[] = {
        {"nil", ""},
        {"5", ""},
        {"'text'", ""},
        {"{}", "{}"},
        {"{1, 2, 3}", "[1,2,3]"},
        {"{a = 'x'}", R"({"a":"x"})"},
        {"{a = {b = true}}", R"({"a":{"b":true}})"},
        {"{list = {'x', 'y'}}", R"({"list":["x","y"]})"},
    };
    for (const auto& c : exports) {
        run(std::string("exported = ") + c.table);
        EXPECT_EQ(text("exportLuaTableAsJSON('exported')"), c.json) << c.table;
    }
    // A table that contains itself cannot be exported: the result is empty and the exception is
    // logged.
    run("exported = {}; exported.self = exported");
    EXPECT_EQ(text("exportLuaTableAsJSON('exported')"), "");
    EXPECT_TRUE(log.has("AN EXCEPTION WAS THROWN"));
    EXPECT_NE(error("exportLuaTableAsJSON(5)"), "");

    // Import merges into the named table, and a JSON null removes the key it names (kept).
    run(R"(imported = {kept = 1}
           importJSONToLuaTable('{"a": 1.5, "b": [1, "two"], "c": {"d": "e"}, "kept": null}',
                                'imported'))");
    EXPECT_EQ(number("imported.a"), 1.5);
    EXPECT_EQ(text("imported.b[2]"), "two");
    EXPECT_EQ(text("imported.c.d"), "e");
    EXPECT_TRUE(boolean("imported.kept == nil"));
    // A global that is not a table is left as it is, and no failure is logged. Malformed JSON logs
    // a failure. A missing second argument is an error.
    run("notATable = 3; importJSONToLuaTable('{\"a\": 1}', 'notATable')");
    EXPECT_EQ(number("notATable"), 3);
    EXPECT_FALSE(log.has("JSON import to lua table failed!"));
    run("importJSONToLuaTable('{\"a\": ', 'imported')");
    EXPECT_TRUE(log.has("JSON import to lua table failed!"));
    EXPECT_NE(error("importJSONToLuaTable('{}')"), "");
}

TEST_F(PlatformNativesTest, TheStoreSheetCallsTheScriptsFunctions) {
    run("sheet = {}; function onOpeningTheStoreFailed() sheet[#sheet + 1] = 'failed' end;"
        "function onStoreModalUIWillBeShown() sheet[#sheet + 1] = 'shown' end;"
        "function onStoreModalUIWasHidden() sheet[#sheet + 1] = 'hidden' end");
    // Without a store sheet, showing a product fails at once through onOpeningTheStoreFailed.
    EXPECT_FALSE(boolean("isStoreSupported()"));
    run("showProductInStore('123')");
    EXPECT_EQ(text("sheet[1]"), "failed");

    pf::FakeStoreSheets sheets;
    EXPECT_TRUE(boolean("isStoreSupported()"));
    // The product id is taken from the id segment of the store link (id77 loads 77). A sheet's
    // answer of true calls the shown function, and closing it calls the hidden one.
    run("sheet = {}; showProductInStore('" + std::string(pf::Store::STORE_LINK_PREFIX) +
        "app/name/id77?mt=8')");
    ASSERT_EQ(sheets.made.size(), 1u);
    EXPECT_EQ(sheets.made[0]->journal, std::vector<std::string>{"load 77"});
    sheets.made[0]->answer(true);
    sheets.made[0]->close();
    EXPECT_EQ(text("sheet[1] .. sheet[2]"), "shownhidden");

    // Functions the scripts did not define are reported, and the game goes on.
    run("onOpeningTheStoreFailed = nil; sheet = {}");
    // When the failure function is undefined, the call still succeeds and a false answer records
    // nothing; only a missing argument raises an error.
    EXPECT_EQ(error("showProductInStore('1')"), "");
    sheets.made[1]->answer(false);
    EXPECT_TRUE(boolean("sheet[1] == nil"));
    EXPECT_NE(error("showProductInStore()"), "");
}

}  // namespace
