#pragma once

#include <lang/Exception.h>

namespace io {

// Failures of the streams, path names and archive readers.
class IOException : public lang::Exception {
public:
    IOException() = default;
    IOException(const lang::Format& message) : lang::Exception(message) {}
};

}  // namespace io
