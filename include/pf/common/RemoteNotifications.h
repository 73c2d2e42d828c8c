#pragma once

#include <string>

namespace pf {

class RemoteNotificationsListener;

// The receiving end of push notifications, for the application shell: each
// call reaches the listeners in order and keeps the last value. One lock
// guards the listeners and both values, so listeners are called one at a time
// and must not call back in here.
namespace detail {

void notifyRemoteNotificationListeners(const std::string& payload);
void remoteNotificationTokenReceived(const std::string& token);

void addRemoteNotificationsListener(RemoteNotificationsListener* listener);
void removeRemoteNotificationsListener(RemoteNotificationsListener* listener);
// Empty until one arrived.
std::string lastRemoteNotification();
std::string lastRemoteNotificationToken();

}  // namespace detail
}  // namespace pf
