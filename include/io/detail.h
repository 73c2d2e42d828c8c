#pragma once

#include <string>

namespace io {
namespace detail {

// The roots of the bundle and app-data streams; both "." until the frame sets
// them at launch, before the first stream opens.
std::string bundlePath();
std::string appdataPath();
void setBundlePath(const std::string& path);
void setAppdataPath(const std::string& path);

}  // namespace detail
}  // namespace io
