#pragma once

#include <string>
#include <vector>

namespace sampledata {

// One glyph of the font's source text: its character and its rows of '#'
// (ink) and '.' (paper).
struct Glyph {
    int code = 0;
    std::vector<std::string> rows;
};

// Reads the glyph text (see data/sample/fonts/glyphs.txt). Throws
// std::runtime_error naming the file, the line and the problem.
std::vector<Glyph> parseGlyphs(const std::string& text, const std::string& name);

// The command line: the glyph text in; the glyph image and the font
// description for the font writer out.
int fontArtMain(int argc, const char* const* argv);

}  // namespace sampledata
