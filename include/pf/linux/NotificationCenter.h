#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace pf {

// A notification the system is to show at a given time.
struct ScheduledNotification {
    // Milliseconds since the epoch.
    int64_t fireDate = 0;
    std::string alertBody;
    // SOUND_DEFAULT, or empty for none.
    std::string soundName;
    int applicationIconBadgeNumber = 0;
    std::map<std::string, std::string> userInfo;

    static const char* const SOUND_DEFAULT;
};

// Shows a notification that came due to the user.
class NotificationPresenter {
public:
    virtual void present(const ScheduledNotification& notification) = 0;

protected:
    ~NotificationPresenter() = default;
};

// The desktop's: a notification through the session bus's notification
// server, when there is a session bus.
NotificationPresenter* desktopNotificationPresenter();

// The system's schedule of local notifications, which Linux does not have:
// pending notifications are kept in "localnotifications.json" of the app-data
// folder, so they outlast the process; the shell's main loop takes the due
// ones while the game runs, shows them and delivers them. Notifications that
// came due while the game was not running come at its next start. Main
// thread only.
class NotificationCenter {
public:
    using Clock = std::function<int64_t()>;

    static const char* const FILE_NAME;

    // An empty clock is the wall clock; a null presenter is the desktop's.
    explicit NotificationCenter(Clock clock = Clock(), NotificationPresenter* presenter = nullptr);
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The process's: its own unless one was set. Null puts its own back.
    static NotificationCenter& current();
    static void setCurrent(NotificationCenter* center);

    int64_t now() const;
    // In the order they were scheduled.
    const std::vector<ScheduledNotification>& scheduledNotifications();
    void schedule(const ScheduledNotification& notification);
    void cancel(size_t index);
    void cancelAll();
    // The notifications whose time has come, earliest first: they leave the
    // schedule and are shown. The caller delivers them.
    std::vector<ScheduledNotification> takeDue();

private:
    // Reads the file when the app-data folder is not the one read last.
    void load();
    void save();
    void findNextFireDate();

    Clock m_clock;
    NotificationPresenter* m_presenter;
    std::vector<ScheduledNotification> m_scheduled;
    std::string m_loadedFrom;
    bool m_loaded = false;
    int64_t m_nextFireDate = 0;
};

}  // namespace pf
