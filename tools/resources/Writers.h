#pragma once

#include "Description.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace reswriter {

// The file bytes of each resource kind from its description. An image size
// of 0 x 0 skips the check that sprites lie inside the image.
std::vector<uint8_t> writeSpriteSheet(const Description& description, int imageWidth,
                                      int imageHeight, bool headerless);
std::vector<uint8_t> writeCompositeSet(const Description& description);
std::vector<uint8_t> writeTextGroupSet(const Description& description, bool headerless);

// The command lines; each returns the exit status.
int spriteSheetMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
int compositeSetMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
int textGroupSetMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace reswriter
