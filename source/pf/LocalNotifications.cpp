/*
 * Schedules and cancels local notifications through the platform implementation held in m_impl,
 * after checking the user's notification settings. It also keeps one process-wide listener list,
 * which the implementation's notifyListeners walks when an event fires. Each listener is kept
 * once, and null is never added.
 */
#include <pf/common/AppSettings.h>
#include <pf/common/LocalNotifications.h>
#include <pf/common/LocalNotificationsListener.h>
#include <pf/linux/LocalNotificationsImpl.h>

#include <algorithm>

namespace pf {

// Shared by every LocalNotifications object, so listeners are not tied to one instance.
std::vector<LocalNotificationsListener*> LocalNotifications::LocalNotificationsImpl::sm_listeners;

LocalNotifications::LocalNotifications() : m_impl(new LocalNotificationsImpl()) {}

LocalNotifications::~LocalNotifications() = default;

bool LocalNotifications::isSupported() {
    return true;
}

bool LocalNotifications::addNotificationAfter(const std::string& eventName, float seconds,
                                              const std::string& text) {
    if (!isSupported()) return false;
    AppSettings settings;
    // Scheduling is allowed unless the user switched it off.
    if (settings.isBoolean("notifications") && !settings.getBoolean("notifications")) return false;
    // Sound is on only when the setting exists as a boolean and is true; a missing setting means a
    // silent notification.
    const bool sound =
        settings.isBoolean("notificationsSound") && settings.getBoolean("notificationsSound");
    return m_impl->schedule(eventName, seconds, text, sound);
}

bool LocalNotifications::removeNotification(const std::string& eventName) {
    return isSupported() && m_impl->cancel(eventName);
}

void LocalNotifications::removeAllNotifications() {
    if (isSupported()) m_impl->cancelAll();
}

void LocalNotifications::addListener(LocalNotificationsListener* listener) {
    std::vector<LocalNotificationsListener*>& listeners = LocalNotificationsImpl::sm_listeners;
    if (listener && std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void LocalNotifications::removeListener(LocalNotificationsListener* listener) {
    std::vector<LocalNotificationsListener*>& listeners = LocalNotificationsImpl::sm_listeners;
    // Removing null or a listener that was never added leaves the list unchanged.
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

void LocalNotifications::LocalNotificationsImpl::notifyListeners(const std::string& eventName) {
    // Walks a copy so a listener may add or remove listeners during its callback; the find below
    // skips any listener removed earlier in the same pass.
    const std::vector<LocalNotificationsListener*> listeners = sm_listeners;
    for (LocalNotificationsListener* listener : listeners)
        if (std::find(sm_listeners.begin(), sm_listeners.end(), listener) != sm_listeners.end())
            listener->notificationReceived(eventName);
}

}  // namespace pf
