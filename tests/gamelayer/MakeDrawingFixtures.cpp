// Writes the drawing tests' resources into the test bundle's data folder:
// images of solid rectangles of known colours, the sprite sheets, composite
// sets and the fixed-width font over them, and the asset files of the
// dynamic asset handler's tests in two profile folders.

#include "ChunkWriter.h"

#include <img/ImageWriter.h>
#include <io/FileOutputStream.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

// One rectangle painted in one colour. rgba goes into the four bytes of a pixel from the top byte
// down, so 0x00FF00FF gives the bytes 00, FF, 00, FF.
struct Fill {
    int x, y, width, height;
    uint32_t rgba;
};

// A sprite's rectangle in the image and its pivot. All six numbers are written as shorts.
struct SpriteRecord {
    const char* name;
    int x, y, width, height, pivotX, pivotY;
};

struct Part {
    const char* sprite;
    int x, y;
};

void writeImage(const std::string& path, int width, int height, const std::vector<Fill>& fills) {
    // The pixels start all zero, so any area no fill covers stays fully clear. Later fills
    // overwrite earlier ones, and every fill must lie inside width by height.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);
    for (const Fill& fill : fills)
        for (int y = fill.y; y < fill.y + fill.height; ++y)
            for (int x = fill.x; x < fill.x + fill.width; ++x)
                for (int c = 0; c < 4; ++c)
                    pixels[(static_cast<size_t>(y) * width + x) * 4 + c] =
                        static_cast<uint8_t>(fill.rgba >> (24 - 8 * c));
    io::FileOutputStream out(path);
    img::ImageWriter::writePNG(out, pixels.data(), width, height,
                               gr::SurfaceFormat::SURFACE_A8B8G8R8);
}

void writeSheet(const std::string& path, const std::string& image,
                const std::vector<SpriteRecord>& sprites) {
    // The SPRT chunk holds a short 1, the image's name, the sprite count, and for each sprite its
    // name followed by x, y, width, height, pivotX and pivotY.
    reswriter::ChunkWriter out;
    out.beginChunk(reswriter::chunkId("SPRT"));
    out.writeShort(1);
    out.writeUTF(image);
    out.writeShort(static_cast<int>(sprites.size()));
    for (const SpriteRecord& s : sprites) {
        out.writeUTF(s.name);
        for (int v : {s.x, s.y, s.width, s.height, s.pivotX, s.pivotY}) out.writeShort(v);
    }
    out.endChunk();
    reswriter::writeFile(path, out.container());
}

void writeComposite(const std::string& path, const std::string& name,
                    const std::vector<Part>& parts) {
    reswriter::ChunkWriter out;
    // The COMP chunk holds two shorts of 1, the composite's name, the part count, and each part's
    // sprite name with its x and y offset.
    out.beginChunk(reswriter::chunkId("COMP"));
    out.writeShort(1);
    out.writeShort(1);
    out.writeUTF(name);
    out.writeShort(static_cast<int>(parts.size()));
    for (const Part& part : parts) {
        out.writeUTF(part.sprite);
        out.writeShort(part.x);
        out.writeShort(part.y);
    }
    out.endChunk();
    reswriter::writeFile(path, out.container());
}

// Every glyph is 10 pixels wide, with no tracking: widths count characters.
void writeFont(const std::string& path, const std::string& image) {
    // Space, hyphen, a to z and A to Z make 54 characters.
    std::string characters = " -";
    for (char c = 'a'; c <= 'z'; ++c) characters += c;
    for (char c = 'A'; c <= 'Z'; ++c) characters += c;
    reswriter::ChunkWriter out;
    out.beginChunk(reswriter::chunkId("FONT"));
    out.writeShort(1);
    out.writeUTF(image);
    out.writeShort(16);
    out.writeShort(0);
    out.writeShort(static_cast<int>(characters.size()));
    for (char c : characters)
        for (int v : {static_cast<int>(c), 0, 48, 10, 16, 12}) out.writeShort(v);
    out.endChunk();
    reswriter::writeFile(path, out.container());
}

// The fills of the 64 by 64 sheet image. The mask's right half stays clear only because no fill
// covers columns 56 to 63 of its rows.
const std::vector<Fill> DRAWING = {
    {0, 0, 16, 16, 0xFF0000FF},    // box_red
    {16, 0, 16, 16, 0x00FF00FF},   // box_green
    {32, 0, 8, 8, 0xFFFF00FF},     // arrow: yellow left half
    {40, 0, 8, 8, 0x0000FFFF},     // arrow: blue right half
    {48, 0, 8, 16, 0xFFFFFFFF},    // mask: opaque left half, the right one clear
    {0, 16, 4, 4, 0xFFFFFFFF},     // TRAIL_WHITE_1
    {4, 16, 4, 4, 0xC0C0C0FF},     // TRAIL_WHITE_2
    {8, 16, 4, 4, 0x808080FF},     // TRAIL_WHITE_3
    {12, 16, 4, 4, 0xFF8000FF},    // CHARACTER_SPECIAL
    {16, 16, 4, 4, 0x00FFFFFF},    // SIGHTLANCE_DOT
    {20, 16, 4, 4, 0xFF00FFFF},    // spark
    {24, 16, 8, 8, 0x80FF80FF},    // deco
    {0, 32, 16, 16, 0x0000FFFF},   // tile_bg: blue, then yellow
    {16, 32, 16, 16, 0xFFFF00FF},  //
    {32, 32, 16, 8, 0x00FF00FF},   // tile_fg: green, then white
    {48, 32, 16, 8, 0xFFFFFFFF},   //
    {0, 48, 10, 16, 0xFFFFFFFF},   // every glyph
};

// Each rectangle covers the fills of its name, with the pivot at the centre. The exceptions are
// tile_bg, pivoted at its bottom-left (0, 16), and tile_fg, pivoted at its top-left.
const std::vector<SpriteRecord> DRAWING_SPRITES = {
    {"box_red", 0, 0, 16, 16, 8, 8},        {"box_green", 16, 0, 16, 16, 8, 8},
    {"arrow", 32, 0, 16, 8, 8, 4},          {"mask", 48, 0, 16, 16, 8, 8},
    {"TRAIL_WHITE_1", 0, 16, 4, 4, 2, 2},   {"TRAIL_WHITE_2", 4, 16, 4, 4, 2, 2},
    {"TRAIL_WHITE_3", 8, 16, 4, 4, 2, 2},   {"CHARACTER_SPECIAL", 12, 16, 4, 4, 2, 2},
    {"SIGHTLANCE_DOT", 16, 16, 4, 4, 2, 2}, {"spark", 20, 16, 4, 4, 2, 2},
    {"deco", 24, 16, 8, 8, 4, 4},           {"tile_bg", 0, 32, 32, 16, 0, 16},
    {"tile_fg", 32, 32, 32, 8, 0, 0},
};

void writeAll(const std::string& data) {
    namespace fs = std::filesystem;
    const std::string drawing = data + "/drawing";
    // create_directories makes both data and drawing when they are missing and does nothing when
    // they exist.
    fs::create_directories(drawing);
    writeImage(drawing + "/drawing.png", 64, 64, DRAWING);
    writeSheet(drawing + "/drawing.spr", "drawing.png", DRAWING_SPRITES);
    writeComposite(drawing + "/drawing.cmp", "pair2", {{"box_red", 0, 0}, {"box_green", 20, 0}});
    writeFont(drawing + "/font.fnt", "drawing.png");
    // Green columns, then blue ones: where a masked object lands shows
    // that the texture lies still over the world.
    writeImage(drawing + "/texture.png", 32, 32,
               {{0, 0, 16, 32, 0x00FF00FF}, {16, 0, 16, 32, 0x0000FFFF}});
    writeSheet(drawing + "/texture.spr", "texture.png", {{"texture_full", 0, 0, 32, 32, 0, 0}});

    // The asset handler's files: images/<profile>/<name>.dat.
    for (const char* profile : {"lo", "hi"}) {
        const std::string folder = data + "/images/" + profile;
        fs::create_directories(folder);
        writeImage(folder + "/cells.png", 64, 64, DRAWING);
    }
    const std::string lo = data + "/images/lo";
    writeSheet(lo + "/a.dat", "cells.png", {{"sheetA_1", 0, 0, 16, 16, 8, 8}});
    writeSheet(lo + "/b.dat", "cells.png", {{"sheetB_1", 16, 0, 16, 16, 8, 8}});
    writeSheet(lo + "/c.dat", "cells.png",
               {{"sheetC_1", 0, 0, 16, 16, 8, 8}, {"sheetC_2", 16, 0, 16, 16, 8, 8}});
    writeSheet(lo + "/d.dat", "cells.png", {{"sheetD_1", 0, 0, 16, 16, 8, 8}});
    // pair_c uses sheetC_1 and sheetC_2, which both come from c.dat.
    writeComposite(lo + "/pairs.dat", "pair_c", {{"sheetC_1", 0, 0}, {"sheetC_2", 20, 0}});
    writeSheet(data + "/images/hi/e.dat", "cells.png", {{"sheetE_1", 0, 0, 16, 16, 8, 8}});
}

}  // namespace

int main(int argc, char** argv) {
    // Exits with 2 on a wrong argument count and with 1 when any write throws, printing the
    // program name and the error.
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " DATA_FOLDER\n";
        return 2;
    }
    try {
        writeAll(argv[1]);
    } catch (const std::exception& e) {
        std::cerr << argv[0] << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}
