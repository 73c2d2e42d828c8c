/*
 * Tests local notifications on Linux. pf::LocalNotifications schedules through the current
 * pf::NotificationCenter, whose clock is the fixture's now in milliseconds and whose presenter
 * records what is shown. deliver() plays the shell's part: it takes the due notifications and
 * passes each event name to the listeners in LocalNotificationsImpl's shared list. Each test runs
 * over its own TempAppData folder. That folder holds the user settings, which decide whether
 * notifications are scheduled and sounded, and the schedule file, which a new center reads back
 * and sets aside or trims when it does not read.
 */
#include "TempAppData.h"

#include <pf/common/LocalNotifications.h>
#include <pf/common/LocalNotificationsListener.h>
#include <pf/common/RemoteNotifications.h>
#include <pf/common/RemoteNotificationsListener.h>
#include <pf/linux/LocalNotificationsImpl.h>
#include <pf/linux/NotificationCenter.h>
#include <pf/linux/UserDefaults.h>

#include <lang/log.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Impl = pf::LocalNotifications::LocalNotificationsImpl;

class RecordingPresenter : public pf::NotificationPresenter {
public:
    // Records the body, plus the sound name in parentheses when there is one, so a sounded default
    // reads "text (default)".
    void present(const pf::ScheduledNotification& notification) override {
        shown.push_back(notification.alertBody + (notification.soundName.empty()
                                                      ? ""
                                                      : " (" + notification.soundName + ")"));
    }
    std::vector<std::string> shown;
};

class RecordingListener : public pf::LocalNotificationsListener {
public:
    // The log is not owned and must outlive the listener; the name prefixes each event so several
    // listeners can share one log.
    explicit RecordingListener(std::vector<std::string>* log, std::string name = "")
        : m_log(log), m_name(std::move(name)) {}
    void notificationReceived(const std::string& eventName) override {
        m_log->push_back(m_name + eventName);
    }

private:
    std::vector<std::string>* m_log;
    std::string m_name;
};

// The log's lines of one priority.
class Log : public lang::log::Listener {
public:
    // Registered for its whole life, so it sees only lines logged while it exists.
    Log() { lang::log::addListener(this); }
    ~Log() { lang::log::removeListener(this); }
    void onLogEvent(const lang::log::Event& event) override {
        lines.emplace_back(event.priority, event.message);
    }
    // Counts lines of exactly this priority whose message contains part; an empty part counts
    // every line of that priority.
    int count(int priority, const std::string& part) const {
        int n = 0;
        for (const auto& line : lines)
            if (line.first == priority && line.second.find(part) != std::string::npos) ++n;
        return n;
    }
    std::vector<std::pair<int, std::string>> lines;
};

class NotificationsTest : public ::testing::Test {
protected:
    void SetUp() override { center = makeCenter(); }
    // Runs before the members are destroyed. The listener list is static and outlives each test,
    // so it must be empty by now.
    void TearDown() override {
        pf::NotificationCenter::setCurrent(nullptr);
        EXPECT_TRUE(Impl::sm_listeners.empty());
    }

    std::unique_ptr<pf::NotificationCenter> makeCenter() {
        // The clock reads the fixture's now, so changing now moves time for every center made
        // here; each new center reads the schedule left in appData.
        auto made = std::make_unique<pf::NotificationCenter>([this] { return now; }, &presenter);
        pf::NotificationCenter::setCurrent(made.get());
        return made;
    }

    // Takes effect without a new center, as the settings cases below rely on.
    void settings(const std::string& json) { appData.write(pf::UserDefaults::FILE_NAME, json); }

    // What the shell does with each notification that has come due.
    std::vector<std::string> deliver() {
        std::vector<std::string> names;
        // Taking the due ones is what fills presenter.shown; only those whose getEventName is not
        // nullptr reach the listeners.
        for (const pf::ScheduledNotification& notification : center->takeDue())
            if (const char* name = Impl::getEventName(&notification)) {
                names.push_back(name);
                Impl::notifyListeners(name);
            }
        return names;
    }

    std::vector<std::string> pending() {
        std::vector<std::string> names;
        // Each pending notification as name:body, in the center's order.
        for (const pf::ScheduledNotification& n : center->scheduledNotifications())
            names.push_back(Impl::getEventName(&n) + std::string(":") + n.alertBody);
        return names;
    }

    pftest::TempAppData appData;
    int64_t now = 1000000;
    RecordingPresenter presenter;
    std::unique_ptr<pf::NotificationCenter> center;
    pf::LocalNotifications notifications;
};

TEST_F(NotificationsTest, TheUsersSettingsAllowAndSilence) {
    // 1 and "YES" count as true and "NO" as false. A missing key leaves notifications on and sound
    // off; with notifications off nothing is scheduled at all.
    const struct {
        const char* settings;
        bool scheduled;
        const char* shown;
    } cases[] = {
        {"{}", true, "text"},
        {R"({"notifications": true})", true, "text"},
        {R"({"notifications": false})", false, nullptr},
        {R"({"notifications": "NO", "notificationsSound": true})", false, nullptr},
        {R"({"notificationsSound": true})", true, "text (default)"},
        {R"({"notificationsSound": false})", true, "text"},
        {R"({"notifications": 1, "notificationsSound": "YES"})", true, "text (default)"},
    };
    for (const auto& c : cases) {
        settings(c.settings);
        presenter.shown.clear();
        EXPECT_EQ(notifications.addNotificationAfter("event", 1, "text"), c.scheduled)
            << c.settings;
        // The delay is one second, 1000 ms, so this makes the case's notification due and clears
        // it before the next case.
        now += 1000;
        deliver();
        EXPECT_EQ(presenter.shown,
                  c.shown ? std::vector<std::string>{c.shown} : std::vector<std::string>())
            << c.settings;
    }
}

TEST_F(NotificationsTest, ANotificationCarriesItsNameTextSoundAndBadge) {
    settings(R"({"notificationsSound": true})");
    ASSERT_TRUE(notifications.addNotificationAfter("lives", 90.5f, "Your lives are back"));
    ASSERT_EQ(center->scheduledNotifications().size(), 1u);
    const pf::ScheduledNotification& n = center->scheduledNotifications()[0];
    // 90.5 seconds become 90500 ms after now, 1000000 + 90500.
    EXPECT_EQ(n.fireDate, now + 90500);
    EXPECT_EQ(n.alertBody, "Your lives are back");
    EXPECT_EQ(n.soundName, pf::ScheduledNotification::SOUND_DEFAULT);
    EXPECT_EQ(n.applicationIconBadgeNumber, 1);
    EXPECT_EQ(n.userInfo, (std::map<std::string, std::string>{{"eventName", "lives"}}));

    // A delay that gives no time makes no notification.
    for (float seconds : {NAN, INFINITY, -INFINITY, 1e13f})
        EXPECT_FALSE(notifications.addNotificationAfter("never", seconds, "x")) << seconds;
    // 1e13 seconds would be 1e16 ms, beyond the 2^53 ms a stored fireDate may hold, and it is
    // refused like NaN and the infinities.
    EXPECT_EQ(pending(), std::vector<std::string>{"lives:Your lives are back"});
}

TEST_F(NotificationsTest, TheSameNameTwiceLeavesTheLaterOne) {
    ASSERT_TRUE(notifications.addNotificationAfter("a", 60, "first"));
    ASSERT_TRUE(notifications.addNotificationAfter("b", 30, "other"));
    ASSERT_TRUE(notifications.addNotificationAfter("a", 10, "second"));
    // The second a replaces the first. The pending list keeps insertion order with the replacement
    // last, while delivery follows fire dates.
    EXPECT_EQ(pending(), (std::vector<std::string>{"b:other", "a:second"}));
    now += 10000;
    // At +10 s only a's replacement is due; the 60-second first is never shown.
    EXPECT_EQ(deliver(), std::vector<std::string>{"a"});
    EXPECT_EQ(presenter.shown, std::vector<std::string>{"second"});
    now += 50000;
    // At +60 s b, due at 30 s, arrives, and nothing is left.
    EXPECT_EQ(deliver(), std::vector<std::string>{"b"});
    EXPECT_TRUE(deliver().empty());
}

TEST_F(NotificationsTest, UnknownNamesAndNotificationsWithoutANameNeverMatch) {
    EXPECT_FALSE(notifications.removeNotification("nothing"));
    pf::ScheduledNotification anonymous;
    anonymous.fireDate = now + 5;
    anonymous.alertBody = "from elsewhere";
    // One nameless notification has no userInfo, the other a userInfo without eventName; no name,
    // not even the empty one, matches them.
    center->schedule(anonymous);
    pf::ScheduledNotification other = anonymous;
    other.userInfo["kind"] = "x";
    center->schedule(other);
    ASSERT_TRUE(notifications.addNotificationAfter("", 1, "empty name"));
    EXPECT_FALSE(notifications.removeNotification("nothing"));
    // The empty text is a real name: it is removed once and then no longer found, leaving the two
    // nameless ones.
    EXPECT_TRUE(notifications.removeNotification(""));
    EXPECT_FALSE(notifications.removeNotification(""));
    EXPECT_EQ(center->scheduledNotifications().size(), 2u);

    // Shown, but the shell has no name to hand to the listeners.
    EXPECT_EQ(Impl::getEventName(nullptr), nullptr);
    now += 1000;
    std::vector<std::string> heard;
    RecordingListener listener(&heard);
    notifications.addListener(&listener);
    // Both nameless ones are shown, but deliver returns no names and the listener hears nothing.
    EXPECT_TRUE(deliver().empty());
    EXPECT_EQ(presenter.shown, (std::vector<std::string>{"from elsewhere", "from elsewhere"}));
    EXPECT_TRUE(heard.empty());
    notifications.removeListener(&listener);

    notifications.addNotificationAfter("x", 1, "x");
    notifications.addNotificationAfter("y", 1, "y");
    notifications.removeAllNotifications();
    EXPECT_TRUE(center->scheduledNotifications().empty());
}

TEST_F(NotificationsTest, DueNotificationsReachTheListenersByNameInOrder) {
    std::vector<std::string> heard;
    // Listeners live in one list shared by every LocalNotifications, so second, added through
    // another, hears this instance's events. The repeated first and the null listener leave no
    // trace.
    RecordingListener first(&heard, "1:"), second(&heard, "2:");
    pf::LocalNotifications another;
    notifications.addListener(&first);
    another.addListener(&second);
    notifications.addListener(&first);
    notifications.addListener(nullptr);

    ASSERT_TRUE(notifications.addNotificationAfter("late", 20, "l"));
    ASSERT_TRUE(notifications.addNotificationAfter("early", 10, "e"));
    ASSERT_TRUE(notifications.addNotificationAfter("past", -5, "p"));
    // 9999 ms is one short of early's 10000, so only the past-dated one is due.
    now += 9999;
    EXPECT_EQ(deliver(), std::vector<std::string>{"past"});
    now += 20000;
    // Due notifications arrive in fire-date order, and each reaches the listeners in the order
    // they were added.
    EXPECT_EQ(deliver(), (std::vector<std::string>{"early", "late"}));
    EXPECT_EQ(heard, (std::vector<std::string>{"1:past", "2:past", "1:early", "2:early", "1:late",
                                               "2:late"}));

    // Removing through another instance still takes first out of the shared list.
    another.removeListener(&first);
    heard.clear();
    // A zero delay is due at once.
    notifications.addNotificationAfter("again", 0, "a");
    deliver();
    EXPECT_EQ(heard, std::vector<std::string>{"2:again"});
    notifications.removeListener(&second);
}

TEST_F(NotificationsTest, AListenerRemovedWhileNotifiedHearsNothingMore) {
    std::vector<std::string> heard;
    RecordingListener last(&heard, "last:");
    struct Remover : pf::LocalNotificationsListener {
        pf::LocalNotificationsListener* other = nullptr;
        void notificationReceived(const std::string&) override {
            pf::LocalNotifications().removeListener(other);
            pf::LocalNotifications().removeListener(this);
        }
    } remover;
    remover.other = &last;
    notifications.addListener(&remover);
    notifications.addListener(&last);
    // Remover takes out last and then itself while the list is being walked; last must not be
    // called, and the list ends empty.
    Impl::notifyListeners("x");
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(Impl::sm_listeners.empty());
}

TEST_F(NotificationsTest, PendingNotificationsOutlastTheProcess) {
    // The quotes and the newline in the body must survive the trip through the file.
    ASSERT_TRUE(notifications.addNotificationAfter("tomorrow", 86400, "Come back \"now\"\n"));
    ASSERT_TRUE(notifications.addNotificationAfter("later", 60, "b"));
    ASSERT_TRUE(notifications.addNotificationAfter("gone", 60, "c"));
    ASSERT_TRUE(notifications.removeNotification("gone"));

    // The next run: another schedule over the same app-data folder.
    center = makeCenter();
    // The new center reads back the two still pending, in their order; the removed one stays gone.
    EXPECT_EQ(pending(), (std::vector<std::string>{"tomorrow:Come back \"now\"\n", "later:b"}));
    // fireDate is stored as an absolute time: 86400 s after now, in ms.
    EXPECT_EQ(center->scheduledNotifications()[0].fireDate, now + 86400000);
    // Those that came due while the game was not running come at its start.
    now += 86400000;
    std::vector<std::string> heard;
    RecordingListener listener(&heard);
    notifications.addListener(&listener);
    // Both came due while no center ran and arrive together, the earlier fire date first.
    EXPECT_EQ(deliver(), (std::vector<std::string>{"later", "tomorrow"}));
    EXPECT_EQ(heard, (std::vector<std::string>{"later", "tomorrow"}));
    notifications.removeListener(&listener);

    // Delivered ones are gone from the file as well.
    center = makeCenter();
    EXPECT_TRUE(pending().empty());
}

// The files kept aside for the schedule, by their contents.
std::vector<std::string> keptAside(const pftest::TempAppData& appData) {
    // Lists files whose names start with FILE_NAME.unreadable-, reading regular ones. The check
    // follows links, so a FIFO or a link to a device shows as (not a file).
    std::vector<std::string> kept;
    const std::string prefix = std::string(pf::NotificationCenter::FILE_NAME) + ".unreadable-";
    for (const auto& entry : std::filesystem::directory_iterator(appData.folder())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0)
            kept.push_back(entry.is_regular_file() ? appData.read(name) : "(not a file)");
    }
    return kept;
}

TEST_F(NotificationsTest, AScheduleFileThatDoesNotReadIsKeptAside) {
    const std::string path = appData.path(pf::NotificationCenter::FILE_NAME);
    const struct {
        const char* what;
        std::function<void()> make;
        const char* problem;
    } cases[] = {
        {"cut short",
         [&] { appData.write(pf::NotificationCenter::FILE_NAME, "{\"notifications\": ["); },
         "it is not a JSON object with a \"notifications\" list"},
        {"a list", [&] { appData.write(pf::NotificationCenter::FILE_NAME, "[]"); },
         "it is not a JSON object with a \"notifications\" list"},
        // Neither may hold the start, nor be read.
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         "is not a regular file: it is a FIFO"},
        {"a link to /dev/zero", [&] { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); },
         "is not a regular file: it is a character device"},
        {"over its cap",
         [&] {
             appData.write(pf::NotificationCenter::FILE_NAME, "{}");
             // Starts as valid JSON but is grown to 1048577 bytes, one past the 1 MiB cap.
             ASSERT_EQ(::truncate(path.c_str(), (1 << 20) + 1), 0);
         },
         "is 1048577 bytes long, over the cap of 1048576 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the previous case's schedule; for a link this removes the link itself, not its
        // target.
        std::filesystem::remove(path);
        c.make();
        Log log;
        // The new center meets the bad file. It logs one error naming the path and one naming the
        // problem, warns once that the file was set aside, and starts empty.
        center = makeCenter();
        EXPECT_TRUE(pending().empty());
        EXPECT_EQ(log.count(lang::log::ERROR, path), 1);
        EXPECT_EQ(log.count(lang::log::ERROR, c.problem), 1);
        EXPECT_EQ(log.count(lang::log::WARNING, "The unreadable notifications file " + path +
                                                    " is kept as " + path + ".unreadable-"),
                  1);
        // A new schedule takes its place.
        ASSERT_TRUE(notifications.addNotificationAfter("a", 1, "x"));
        // The replacement file reads back in a further center.
        center = makeCenter();
        EXPECT_EQ(pending(), std::vector<std::string>{"a:x"});
        notifications.removeAllNotifications();
    }
    // Each of the five cases left its own file aside.
    EXPECT_EQ(keptAside(appData).size(), 5u);
}

TEST_F(NotificationsTest, AnEntryThatDoesNotReadIsDroppedAndTheRestKept) {
    // fireDate 1000500 is 500 ms after now, so the good entries come due after the +1000 below.
    const std::string good =
        R"({"fireDate": 1000500, "alertBody": "ok", "soundName": "", )"
        R"("applicationIconBadgeNumber": 1, "userInfo": {"eventName": "good"}})";
    const struct {
        const char* entry;
        const char* problem;
    } cases[] = {
        {R"({"fireDate": 1000500, "alertBody": "b", "soundName": "", )"
         R"("applicationIconBadgeNumber": 1, "userInfo": ["e"]})",
         "its userInfo is missing or not an object"},
        {R"({"fireDate": 1000500, "alertBody": "b", "soundName": "", )"
         R"("applicationIconBadgeNumber": 1, "userInfo": {"eventName": 7}})",
         "its userInfo holds a value that is not a text"},
        {R"({"fireDate": 1e300, "alertBody": "b", "soundName": "", )"
         R"("applicationIconBadgeNumber": 1, "userInfo": {}})",
         "its fireDate is missing or not a number of milliseconds from 0 to 2^53"},
        {R"({"fireDate": -1, "alertBody": "b", "soundName": "", )"
         R"("applicationIconBadgeNumber": 1, "userInfo": {}})",
         "its fireDate is missing or not a number"},
        {R"({"fireDate": "soon", "alertBody": "b", "soundName": "", )"
         R"("applicationIconBadgeNumber": 1, "userInfo": {}})",
         "its fireDate is missing or not a number"},
        {R"({"fireDate": 1000500, "soundName": "", "applicationIconBadgeNumber": 1, )"
         R"("userInfo": {}})",
         "its alertBody is missing or not a text"},
        {R"({"fireDate": 1000500, "alertBody": "b", "soundName": null, )"
         R"("applicationIconBadgeNumber": 1, "userInfo": {}})",
         "its soundName is missing or not a text"},
        {R"({"fireDate": 1000500, "alertBody": "b", "soundName": "", )"
         R"("applicationIconBadgeNumber": 1e20, "userInfo": {}})",
         "its applicationIconBadgeNumber is missing or not a number of the int range"},
        {R"("just a text")", "it is not an object"},
    };
    const std::string path = appData.path(pf::NotificationCenter::FILE_NAME);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // The bad entry sits between two good ones, so it is entry 1, counting from 0.
        appData.write(pf::NotificationCenter::FILE_NAME,
                      "{\"notifications\": [" + good + ", " + c.entry + ", " + good + "]}");
        Log log;
        center = makeCenter();
        EXPECT_EQ(pending(), (std::vector<std::string>{"good:ok", "good:ok"}));
        // Matching is by substring, so for -1 the shorter problem text matches whether or not
        // range wording follows it.
        EXPECT_EQ(log.count(lang::log::WARNING,
                            "The notification 1 of " + path + " is dropped: " + c.problem),
                  1);
        // A bad entry is only a warning: no error line at all.
        EXPECT_EQ(log.count(lang::log::ERROR, ""), 0);
        // Only the good ones come due.
        now += 1000;
        EXPECT_EQ(deliver(), (std::vector<std::string>{"good", "good"}));
        // Winding time back gives every case the same now.
        now -= 1000;
    }
    // Dropping entries never sets the whole file aside.
    EXPECT_TRUE(keptAside(appData).empty());
}

class RecordingRemoteListener : public pf::RemoteNotificationsListener {
public:
    void onRemoteNotificationReceived(const std::string& payload) override {
        calls.push_back("payload " + payload);
    }
    void onRemoteNotificationTokenReceived(const std::string& token) override {
        calls.push_back("token " + token);
    }
    std::vector<std::string> calls;
};

TEST(RemoteNotificationsTest, TheLastPayloadAndTokenAreKept) {
    // Nothing has been kept yet in this process.
    EXPECT_EQ(pf::detail::lastRemoteNotification(), "");
    EXPECT_EQ(pf::detail::lastRemoteNotificationToken(), "");
    RecordingRemoteListener listener;
    pf::detail::addRemoteNotificationsListener(&listener);
    // Adding the same listener again is ignored, so it hears each event once.
    pf::detail::addRemoteNotificationsListener(&listener);
    pf::detail::remoteNotificationTokenReceived("00AB");
    // From another thread, as a platform may deliver them.
    std::thread([] { pf::detail::notifyRemoteNotificationListeners("{\"aps\":{}}"); }).join();
    pf::detail::removeRemoteNotificationsListener(&listener);
    // After removal the listener hears nothing, yet this payload is still kept as the last one.
    pf::detail::notifyRemoteNotificationListeners("{}");
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"token 00AB", "payload {\"aps\":{}}"}));
    EXPECT_EQ(pf::detail::lastRemoteNotification(), "{}");
    EXPECT_EQ(pf::detail::lastRemoteNotificationToken(), "00AB");
}

}  // namespace
