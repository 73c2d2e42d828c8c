// The sample game's bitmap font: glyphs drawn from the readable rows of
// data/sample/fonts/glyphs.txt at twice their size with a dark outline, and
// the description that the font writer turns into the font file.

#include "GlyphFont.h"

#include "Canvas.h"

#include <io/PathName.h>
#include <io/detail.h>
#include <lang/string.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace sampledata {

namespace {

// Each '#' becomes a SCALE by SCALE square of the image.
const int SCALE = 2;
// Every cell keeps this margin on each side for the dark outline.
const int OUTLINE = 1;
// Every glyph has exactly this many rows; parseGlyphs enforces it.
const int ROWS = 7;
// The width is fixed; the height becomes the smallest power of two that holds every row of cells.
const int IMAGE_WIDTH = 256;
const int GAP = 2;

const Colour INK(255, 255, 255);
const Colour EDGE(34, 30, 44);

// Reads the whole file as bytes; a file that cannot be opened throws with its path.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot be opened");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Only the first row is measured, since parsing keeps the rows of a glyph equally wide: 5 columns
// give 5 * 2 + 2 = 12.
int cellWidth(const Glyph& glyph) {
    return int(glyph.rows[0].size()) * SCALE + 2 * OUTLINE;
}

// Seven rows at scale 2 plus the outline on both sides: 16.
int cellHeight() {
    return ROWS * SCALE + 2 * OUTLINE;
}

// grow enlarges every square by that much on each side, so a pass with grow OUTLINE paints a rim
// one pixel wider than the ink, and the ink pass after it covers the middle again.
void paint(Canvas& canvas, const Glyph& glyph, Colour colour, int grow) {
    for (size_t row = 0; row < glyph.rows.size(); ++row)
        for (size_t column = 0; column < glyph.rows[row].size(); ++column)
            if (glyph.rows[row][column] == '#')
                canvas.rect(float(OUTLINE + int(column) * SCALE - grow),
                            float(OUTLINE + int(row) * SCALE - grow), float(SCALE + 2 * grow),
                            float(SCALE + 2 * grow), colour);
}

}  // namespace

// Reads "= C" lines that start a glyph, each followed by its rows of '#' and '.'; empty lines and
// lines starting with ';' are skipped. number counts every line, skipped ones too, so messages
// name the line in the file.
std::vector<Glyph> parseGlyphs(const std::string& text, const std::string& name) {
    std::vector<Glyph> glyphs;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& problem) {
        throw std::runtime_error(name + " line " + std::to_string(number) + ": " + problem);
    };
    while (std::getline(lines, line)) {
        ++number;
        if (line.empty() || line[0] == ';') continue;
        if (line.compare(0, 2, "= ") == 0) {
            const std::string character = line.substr(2);
            Glyph glyph;
            // Codes are printable ASCII from '!' to '~', or ' ' written as "space".
            if (character == "space")
                glyph.code = ' ';
            else if (character.size() == 1 && character[0] > ' ' && character[0] < 127)
                glyph.code = character[0];
            else
                fail("\"" + lang::string::shown(character) +
                     "\" is not one printable ASCII character or space");
            glyphs.push_back(glyph);
            continue;
        }
        if (glyphs.empty()) fail("a row before the first \"= C\" line");
        if (line.find_first_not_of("#.") != std::string::npos)
            fail("a row has other characters than '#' and '.'");
        Glyph& glyph = glyphs.back();
        if (!glyph.rows.empty() && line.size() != glyph.rows[0].size())
            fail("the rows of a glyph differ in width");
        // Checked before adding, so an eighth row fails on its own line.
        if (int(glyph.rows.size()) == ROWS) fail("a glyph of more than 7 rows");
        glyph.rows.push_back(line);
    }
    // Short glyphs, the last one included, are caught only once every line has been read.
    for (const Glyph& glyph : glyphs)
        if (int(glyph.rows.size()) != ROWS)
            throw std::runtime_error(name + ": the glyph of code " + std::to_string(glyph.code) +
                                     " does not have 7 rows");
    return glyphs;
}

int fontArtMain(int argc, const char* const* argv) {
    // A wrong argument count prints the usage and returns 2, against 1 for a failure.
    if (argc != 4) {
        std::cerr << "Usage: " << argv[0]
                  << " GLYPHS.txt OUTPUT.png OUTPUT.json\n"
                     "Draws the glyphs and writes the font description for font-writer; the\n"
                     "description names the image by its file name.\n";
        return 2;
    }
    try {
        const std::vector<Glyph> glyphs = parseGlyphs(readText(argv[1]), argv[1]);
        // Lay the cells out in rows, a gap from the image's edges too: a glyph
        // scaled with linear filtering reads a texel beyond its cell, which
        // at an edge is one of the other side's.
        std::vector<std::pair<int, int>> places;
        int x = GAP, y = GAP;
        for (const Glyph& glyph : glyphs) {
            // A cell that would end within GAP of the right edge starts a new row: at x 246 a
            // 12-wide cell ends at 260 with its gap, past 256.
            if (x + cellWidth(glyph) + GAP > IMAGE_WIDTH) {
                x = GAP;
                y += cellHeight() + GAP;
            }
            places.emplace_back(x, y);
            x += cellWidth(glyph) + GAP;
        }
        // A single row needs 2 + 16 + 2 = 20 pixels, giving a height of 32.
        int height = 1;
        while (height < y + cellHeight() + GAP) height *= 2;
        Canvas canvas(IMAGE_WIDTH, height);

        const std::string image = io::PathName(argv[2]).filename();
        // Leading is the cell height plus 4, so 20.
        std::string json = "{\n  \"image\": \"" + image +
                           "\",\n  \"leading\": " + std::to_string(cellHeight() + 4) +
                           ",\n  \"tracking\": 0,\n  \"glyphs\": [\n";
        // The baseline is the cell height minus the outline, the bottom of the scaled rows.
        auto entry = [&](int code, int gx, int gy, const Glyph& glyph) {
            json += "    { \"code\": " + std::to_string(code) + ", \"x\": " + std::to_string(gx) +
                    ", \"y\": " + std::to_string(gy) +
                    ", \"width\": " + std::to_string(cellWidth(glyph)) +
                    ", \"height\": " + std::to_string(cellHeight()) +
                    ", \"baseline\": " + std::to_string(cellHeight() - OUTLINE) + " },\n";
        };
        for (size_t i = 0; i < glyphs.size(); ++i) {
            const Glyph& glyph = glyphs[i];
            // Clipping to the cell keeps one glyph's rim out of its neighbours.
            canvas.clip(places[i].first, places[i].second, cellWidth(glyph), cellHeight());
            paint(canvas, glyph, EDGE, OUTLINE);
            paint(canvas, glyph, INK, 0);
            entry(glyph.code, places[i].first, places[i].second, glyph);
            // Upper-case letters are listed twice, the second time under the lower-case code, with
            // the same rectangle.
            if (glyph.code >= 'A' && glyph.code <= 'Z')
                entry(glyph.code - 'A' + 'a', places[i].first, places[i].second, glyph);
        }
        // Drops the comma after the last entry, the second-to-last character.
        json.erase(json.size() - 2, 1);
        json += "  ]\n}\n";
        canvas.writePNG(argv[2]);
        io::detail::replaceFile(argv[3], json.data(), json.size());
    } catch (const std::exception& e) {
        std::cerr << argv[0] << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace sampledata
