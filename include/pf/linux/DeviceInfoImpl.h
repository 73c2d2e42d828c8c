#pragma once

#include <pf/common/DeviceInfo.h>

#include <string>

namespace pf {

class DeviceInfo::DeviceInfoImpl : public lang::Object {
public:
    // The value of a key of os-release text (quotes and escapes removed);
    // empty when the key is missing.
    static std::string osReleaseValue(const std::string& text, const std::string& key);
};

}  // namespace pf
