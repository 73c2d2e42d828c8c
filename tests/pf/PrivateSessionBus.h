#pragma once

#include <string>

#include <sys/types.h>

namespace pftest {

// A session bus of the test's own: dbus-daemon with a configuration in a
// temporary folder that listens on a socket there and activates no service.
// While it runs, DBUS_SESSION_BUS_ADDRESS names it.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Empty when the daemon did not start.
    const std::string& address() const { return m_address; }

private:
    std::string m_folder;
    std::string m_address;
    pid_t m_pid = -1;
};

}  // namespace pftest
