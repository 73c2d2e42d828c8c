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

// True when a name relative to a root climbs above it: walking the segments
// the way io::PathName folds them, a ".." finds nothing left to fold.
bool climbsOut(const std::string& name);

}  // namespace detail
}  // namespace io
