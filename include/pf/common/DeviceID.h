#pragma once

#include <lang/Object.h>
#include <lang/Ptr.h>

#include <string>

namespace pf {

// A stable identifier of the device: the SHA-1 of its network hardware
// address, as 40 upper-case hexadecimal characters.
class DeviceID : public lang::Object {
public:
    class Impl;

    DeviceID();
    ~DeviceID() override;

    // Computed anew on every call; nothing is kept.
    std::string getDeviceIDHash();

private:
    lang::Ptr<Impl> m_impl;
};

}  // namespace pf
