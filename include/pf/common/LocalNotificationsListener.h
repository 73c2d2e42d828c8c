#pragma once

#include <string>

namespace pf {

// Receives the local notifications delivered to the running application.
class LocalNotificationsListener {
public:
    virtual ~LocalNotificationsListener() {}

    virtual void notificationReceived(const std::string& eventName) = 0;
};

}  // namespace pf
