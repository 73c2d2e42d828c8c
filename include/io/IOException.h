#pragma once

#include <lang/Exception.h>

#include <string>

namespace io {

// Failures of the streams, path names and archive readers.
class IOException : public lang::Exception {
public:
    IOException() = default;
    IOException(const lang::Format& message) : lang::Exception(message) {}
};

// An error number as messages give it, with the system's words for it:
// "2 (No such file or directory)".
std::string errnoText(int error);

}  // namespace io
