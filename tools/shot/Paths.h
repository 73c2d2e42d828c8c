#pragma once

#include <string>

namespace shot {

// A path as the user knows it: below the folder the tool was started in,
// without that folder; else as it is.
std::string shownPath(const std::string& path);

// A path given as it means where the tool was started.
std::string absolutePath(const std::string& path);

}  // namespace shot
