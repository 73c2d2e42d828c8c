#pragma once

#include <Description.h>

#include <cstdint>
#include <iosfwd>
#include <vector>

namespace reswriter {

// The bytes of a bitmap font file from its description. An image size of
// 0 x 0 skips the check that glyphs lie inside the image.
std::vector<uint8_t> writeFont(const Description& description, int imageWidth, int imageHeight,
                               bool headerless);

// The command line; returns the exit status.
int fontMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace reswriter
