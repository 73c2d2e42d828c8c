#pragma once

#include <string>

namespace pf {

// Receives push notifications and the device token the platform hands over.
class RemoteNotificationsListener {
public:
    // The payload as JSON text.
    virtual void onRemoteNotificationReceived(const std::string& payload) = 0;
    // The device token as upper-case hexadecimal text.
    virtual void onRemoteNotificationTokenReceived(const std::string& token) = 0;

protected:
    ~RemoteNotificationsListener() = default;
};

}  // namespace pf
