#pragma once

#include <lang/Object.h>

namespace lang {

// Converts one code point at a time between an encoding and code points.
class Converter : public Object {
public:
    // Reads one code point from [begin, end). Returns 1 on success, 0 on
    // failure; used receives the bytes consumed.
    virtual int decode(const void* begin, const void* end, int* used, int* codePoint) const = 0;
    // Writes one code point into [begin, end). Returns 1 on success, 0 on
    // failure; written receives the bytes written (0 on failure).
    virtual int encode(void* begin, void* end, int* written, int codePoint) const = 0;
};

}  // namespace lang
