#pragma once

#include "Canvas.h"

#include <string>

namespace sampledata {

// Paints the sprite of a name into a cell of its size at the canvas's clip.
// Returns false for a name it has no picture for.
bool paintSprite(Canvas& canvas, const std::string& name, int width, int height);

// The command line: the sprite sheet's JSON description in, its image out.
int sheetArtMain(int argc, const char* const* argv);

}  // namespace sampledata
