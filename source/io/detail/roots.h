#pragma once

#include <string>

namespace io {
namespace detail {

// The path of a root-relative name (one leading slash ignored). Throws
// io::IOException when the name climbs out of the root with "..".
std::string rootPath(const std::string& root, const std::string& name);

}  // namespace detail
}  // namespace io
