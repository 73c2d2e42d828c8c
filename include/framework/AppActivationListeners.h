#pragma once

#include <framework/AppActivationListener.h>

#include <vector>

namespace framework {

// The process-wide list of activation listeners, told in registration order.
class AppActivationListeners {
public:
    static std::vector<AppActivationListener*> s_listeners;
};

}  // namespace framework
