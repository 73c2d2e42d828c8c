#pragma once

#include <pf/common/LocalNotifications.h>
#include <pf/linux/NotificationCenter.h>

#include <string>
#include <vector>

namespace pf {

class LocalNotificationsListener;

class LocalNotifications::LocalNotificationsImpl : public lang::Object {
public:
    // The process's listeners, shared by every instance.
    static std::vector<LocalNotificationsListener*> sm_listeners;

    // For the application shell: the event name a notification carries, null
    // when it has none. Valid while the notification lives.
    static const char* getEventName(const ScheduledNotification* notification);
    // Calls every listener in the order they were added. One added meanwhile
    // hears the next notification; one removed meanwhile hears nothing more.
    static void notifyListeners(const std::string& eventName);

    bool schedule(const std::string& eventName, float seconds, const std::string& text, bool sound);
    bool cancel(const std::string& eventName);
    void cancelAll();
};

}  // namespace pf
