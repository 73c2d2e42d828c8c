#pragma once

#include <cstdint>

namespace framework {

// One finger from its beginning to its end. The id is 64 bits wide so that
// shells can pass pointer-sized or 64-bit platform identities unchanged.
struct TouchEvent {
    std::int64_t id = 0;
    int x = 0;
    int y = 0;
};

}  // namespace framework
