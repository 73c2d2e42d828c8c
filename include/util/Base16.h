#pragma once

#include <string>

namespace util {

// Upper-case hexadecimal text of bytes, the high nibble first, without
// separators.
class Base16 {
public:
    static std::string encode(const std::string& bytes);
};

}  // namespace util
