#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace util {

// SHA-1 digests as 40 upper-case hexadecimal characters.
class SHA1 {
public:
    static std::string hash(const void* data, int length);
    static std::string hash(const std::vector<uint8_t>& bytes);
};

}  // namespace util
