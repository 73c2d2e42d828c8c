#pragma once

#include <cstdint>

namespace lang {

class System {
public:
    // Wall-clock time since the epoch.
    static int64_t currentTimeMillis();
    static int64_t currentTimeMicros();
};

}  // namespace lang
