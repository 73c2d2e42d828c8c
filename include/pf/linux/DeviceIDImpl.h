#pragma once

#include <pf/common/DeviceID.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pf {

// One network interface as the system lists it.
struct NetworkInterface {
    std::string name;
    bool loopback = false;
    // The link-level address; empty when the interface has none.
    std::vector<uint8_t> hardwareAddress;
};

class DeviceID::Impl : public lang::Object {
public:
    // The user-defaults key that names the interface to use.
    static const char* const INTERFACE_SETTING;

    // The text the identifier is the hash of: the six-byte address of the
    // named interface as "%02X:%02X:%02X:%02X:%02X:%02X"; with no name, that
    // of the first interface that is not the loopback and has a six-byte
    // address other than zero. Without one, "machine:" and the machine's
    // identifier; without that too, "unavailable".
    static std::string identifierText(const std::vector<NetworkInterface>& interfaces,
                                      const std::string& wanted, const std::string& machineId);

    // The system's interfaces, in its order.
    static std::vector<NetworkInterface> interfaces();
    // The first line of /etc/machine-id (else /var/lib/dbus/machine-id);
    // empty when there is none.
    static std::string machineId();
};

}  // namespace pf
