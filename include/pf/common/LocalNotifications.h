#pragma once

#include <lang/Object.h>
#include <lang/Ptr.h>

#include <string>

namespace pf {

class LocalNotificationsListener;

// Notifications the system shows at a later time, each known by an event name
// the game chooses. The user's settings "notifications" (stored as false: no
// scheduling) and "notificationsSound" (stored as true: with sound) switch
// them. The listeners are the process's, shared by every instance.
class LocalNotifications : public lang::Object {
public:
    class LocalNotificationsImpl;

    LocalNotifications();
    ~LocalNotifications() override;

    static bool isSupported();

    // Replaces a pending notification of the same name; true when one was
    // scheduled.
    bool addNotificationAfter(const std::string& eventName, float seconds, const std::string& text);
    // Cancels the first pending notification of that name; true when there
    // was one.
    bool removeNotification(const std::string& eventName);
    void removeAllNotifications();

    // Appends the listener unless it is there already.
    void addListener(LocalNotificationsListener* listener);
    // Removes every occurrence, keeping the others in order.
    void removeListener(LocalNotificationsListener* listener);

    // Delivery needs no polling on this platform.
    void checkForNotifications() {}

private:
    lang::Ptr<LocalNotificationsImpl> m_impl;
};

}  // namespace pf
