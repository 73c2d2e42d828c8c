/*
 * Schedules, cancels and looks up notifications by an event name kept under the eventName key of
 * their userInfo, while the current NotificationCenter holds and stores them. Scheduling again
 * under a name first cancels the first pending notification that carries that name.
 */
#include <pf/linux/LocalNotificationsImpl.h>

#include <cmath>

namespace pf {

namespace {

const char* const EVENT_NAME = "eventName";

// Beyond about 30,000 years a fire date is no longer a time.
const double MAX_DELAY_SECONDS = 1e12;

// False when the entry is absent, so a notification without eventName matches no name.
bool hasEventName(const ScheduledNotification& notification, const std::string& eventName) {
    auto it = notification.userInfo.find(EVENT_NAME);
    return it != notification.userInfo.end() && it->second == eventName;
}

}  // namespace

const char* LocalNotifications::LocalNotificationsImpl::getEventName(
    const ScheduledNotification* notification) {
    if (!notification) return nullptr;
    auto it = notification->userInfo.find(EVENT_NAME);
    // The pointer lives in the notification's map and stays valid only while that notification is
    // unchanged.
    return it == notification->userInfo.end() ? nullptr : it->second.c_str();
}

bool LocalNotifications::LocalNotificationsImpl::schedule(const std::string& eventName,
                                                          float seconds, const std::string& text,
                                                          bool sound) {
    // A delay that gives no fire date makes no notification.
    if (!std::isfinite(seconds) || std::fabs(seconds) > MAX_DELAY_SECONDS) return false;
    NotificationCenter& center = NotificationCenter::current();
    ScheduledNotification notification;
    // Seconds become milliseconds from now: 1.5 gives now + 1500, and a negative delay gives a
    // past date that is due at the next takeDue.
    notification.fireDate = center.now() + std::llround(static_cast<double>(seconds) * 1000.);
    cancel(eventName);
    notification.alertBody = text;
    notification.soundName = sound ? ScheduledNotification::SOUND_DEFAULT : "";
    notification.applicationIconBadgeNumber = 1;
    notification.userInfo[EVENT_NAME] = eventName;
    center.schedule(notification);
    return true;
}

bool LocalNotifications::LocalNotificationsImpl::cancel(const std::string& eventName) {
    NotificationCenter& center = NotificationCenter::current();
    const std::vector<ScheduledNotification>& scheduled = center.scheduledNotifications();
    for (size_t i = 0; i < scheduled.size(); ++i)
        if (hasEventName(scheduled[i], eventName)) {
            // The list is a reference into the center's own vector; returning right after cancel
            // keeps it from being read once cancel has changed it.
            center.cancel(i);
            return true;
        }
    return false;
}

void LocalNotifications::LocalNotificationsImpl::cancelAll() {
    NotificationCenter::current().cancelAll();
}

}  // namespace pf
