#pragma once

namespace framework {

// Told when the application becomes active and when it resigns. Listeners
// are owned by whoever registers them in AppActivationListeners.
class AppActivationListener {
public:
    virtual void appDidBecomeActive() = 0;
    virtual void appWillResignActive() = 0;

protected:
    ~AppActivationListener() = default;
};

}  // namespace framework
