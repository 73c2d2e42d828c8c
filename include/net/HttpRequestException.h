#pragma once

#include <lang/Exception.h>

namespace net {

// A transfer that ended without an HTTP status; the message says why.
class HttpRequestException : public lang::Exception {
public:
    HttpRequestException() = default;
    HttpRequestException(const lang::Format& message) : lang::Exception(message) {}
};

}  // namespace net
