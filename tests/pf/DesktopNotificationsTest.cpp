#include "FakeNotificationServer.h"
#include "PrivateSessionBus.h"
#include "TempAppData.h"

#include <pf/common/LocalNotifications.h>
#include <pf/linux/NotificationCenter.h>
#include <pf/linux/UserDefaults.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

// The desktop's presenter is the process's: one test drives it through the
// session without a bus and then with one.
TEST(DesktopNotificationsTest, DueNotificationsAreShownByTheSessionsNotificationServer) {
    pftest::TempAppData appData;
    int64_t now = 0;
    pf::NotificationCenter center([&now] { return now; });
    pf::NotificationCenter::setCurrent(&center);
    pf::LocalNotifications notifications;

    // No session bus: nothing is shown, and the notification is still due.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(notifications.addNotificationAfter("alone", 1, "Nobody sees this"));
    now = 1000;
    EXPECT_EQ(center.takeDue().size(), 1u);

    pftest::PrivateSessionBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    pftest::FakeNotificationServer server(bus.address(), {"body", "body-markup", "sound"});
    ASSERT_TRUE(server.ready());

    appData.write(pf::UserDefaults::FILE_NAME, R"({"notificationsSound": true})");
    ASSERT_TRUE(notifications.addNotificationAfter("bonus", 1, "Bonus <b>&</b> more"));
    appData.write(pf::UserDefaults::FILE_NAME, R"({"notificationsSound": false})");
    ASSERT_TRUE(notifications.addNotificationAfter("quiet", 2, "Quiet"));
    EXPECT_TRUE(center.takeDue().empty());
    now = 5000;
    ASSERT_EQ(center.takeDue().size(), 2u);

    const auto shown = server.notifications();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].appName, program_invocation_short_name);
    EXPECT_EQ(shown[0].summary, program_invocation_short_name);
    // A server that reads markup shows the text as it was written.
    EXPECT_EQ(shown[0].body, "Bonus &lt;b&gt;&amp;&lt;/b&gt; more");
    EXPECT_EQ(shown[0].hints.at("sound-name"), "'message-new-instant'");
    EXPECT_EQ(shown[0].hints.count("suppress-sound"), 0u);
    EXPECT_EQ(shown[1].body, "Quiet");
    EXPECT_EQ(shown[1].hints.at("suppress-sound"), "true");
    EXPECT_EQ(shown[1].hints.count("sound-name"), 0u);
    pf::NotificationCenter::setCurrent(nullptr);
}

}  // namespace
