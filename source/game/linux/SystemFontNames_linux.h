#pragma once

#include <string>

namespace game {

// The installed font that stands in for a font the games name but Linux
// lacks, or null.
const char* standInFontName(const std::string& name);

}  // namespace game
