/*
 * A Throwable subclass; a Format message passes to Throwable unchanged.
 */
#pragma once

#include <lang/Throwable.h>

namespace lang {

class Exception : public Throwable {
public:
    Exception() = default;
    Exception(const Format& message) : Throwable(message) {}
};

}  // namespace lang
