#pragma once

#include <lang/Exception.h>

namespace lang {

// A malformed Format pattern.
class FormatException : public Exception {
public:
    FormatException() = default;
    FormatException(const Format& message) : Exception(message) {}
};

}  // namespace lang
