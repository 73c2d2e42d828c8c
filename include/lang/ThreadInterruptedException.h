/*
 * A separate Exception type that callers can catch on its own; messages pass straight on.
 */
#pragma once

#include <lang/Exception.h>

namespace lang {

class ThreadInterruptedException : public Exception {
public:
    ThreadInterruptedException() = default;
    ThreadInterruptedException(const Format& message) : Exception(message) {}
};

}  // namespace lang
