#pragma once

#include <lang/Object.h>
#include <lang/Ptr.h>

#include <string>

namespace pf {

// What the game reports about the device it runs on. Every value is read when
// asked for; one that cannot be read is the empty text.
class DeviceInfo : public lang::Object {
public:
    class DeviceInfoImpl;

    DeviceInfo();
    ~DeviceInfo() override;

    std::string getOSName() const;
    // A dotted version number, as the system gives it.
    std::string getOSVersion() const;
    // The hardware model identifier.
    std::string getModel() const;
    std::string getManufacturer() const;

private:
    lang::Ptr<DeviceInfoImpl> m_impl;
};

}  // namespace pf
