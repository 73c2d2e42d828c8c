/*
 * Runs the headless shell for three frames with a notification center whose clock the test moves
 * by hand, and checks which notifications reach the listener and the presenter, and in which
 * update. The update hook schedules everything in update 1 and moves the clock in update 2. The
 * listener reads the fixture's update count by reference, so each name it hears carries the update
 * in which it arrived.
 */
#include "ShellSupport.h"

#include <pf/common/LocalNotifications.h>
#include <pf/common/LocalNotificationsListener.h>
#include <pf/linux/NotificationCenter.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

class QuietPresenter : public pf::NotificationPresenter {
public:
    void present(const pf::ScheduledNotification& notification) override {
        shown.push_back(notification.alertBody);
    }
    std::vector<std::string> shown;
};

class Heard : public pf::LocalNotificationsListener {
public:
    // Holds a reference to the fixture's counter, so the listener must not outlive the fixture;
    // each call reads the count as it is at that moment.
    explicit Heard(const int& updates) : m_updates(updates) {}
    void notificationReceived(const std::string& eventName) override {
        names.push_back(eventName + " after update " + std::to_string(m_updates));
    }
    std::vector<std::string> names;

private:
    const int& m_updates;
};

class ShellNotificationsTest : public shelltest::ShellTest {};

// The loop hands each notification to the listeners by name once its time
// has come, between frames, as the platform does while the game runs.
TEST_F(ShellNotificationsTest, DueNotificationsReachTheListenersWhileTheGameRuns) {
    int64_t now = 1000000;
    QuietPresenter presenter;
    // The center's clock is the local now: time passes only when update 2 adds 100000, which is
    // what brings the notification due after 100 to its time.
    pf::NotificationCenter center([&now] { return now; }, &presenter);
    pf::NotificationCenter::setCurrent(&center);
    pf::LocalNotifications notifications;
    Heard heard(updates);
    notifications.addListener(&heard);
    onUpdate = [&] {
        if (updates == 1) {
            notifications.addNotificationAfter("soon", 0, "Soon");
            notifications.addNotificationAfter("later", 100, "Later");
            // Scheduled straight on the center, with no event name: the presenter shows it in
            // update 1, but no listener hears it, as the expected names show.
            pf::ScheduledNotification nameless;
            nameless.fireDate = now;
            nameless.alertBody = "Nameless";
            center.schedule(nameless);
        } else if (updates == 2) {
            now += 100000;
        }
    };
    framework::LinuxShell::Options options = headless();
    options.frames = 3;
    EXPECT_EQ(0, run(options)) << messages.all();
    // Unhooked before the locals go out of scope, so the current center and the listener list
    // point at nothing destroyed.
    notifications.removeListener(&heard);
    pf::NotificationCenter::setCurrent(nullptr);

    EXPECT_EQ(heard.names,
              (std::vector<std::string>{"soon after update 1", "later after update 2"}));
    // Soon and Nameless are due at once and shown in update 1; Later only after the clock moves,
    // so it comes last.
    EXPECT_EQ(presenter.shown, (std::vector<std::string>{"Soon", "Nameless", "Later"}));
    EXPECT_TRUE(center.scheduledNotifications().empty());
}

}  // namespace
