// Writes the images of the resource tests' bundle: solid rectangles of known
// colours, so that draws can be checked pixel by pixel.

#include <img/ImageWriter.h>
#include <io/FileOutputStream.h>

#include <cstdint>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

// A rectangle in pixels and its colour; the highest byte of rgba is written first in memory, so
// 0x00FF00FF becomes the bytes 00 FF 00 FF.
struct Fill {
    int x, y, width, height;
    uint32_t rgba;
};

// Starts from all-zero bytes, so pixels no fill covers stay zero; a later fill overwrites an
// earlier one where they overlap, and each fill must lie inside the image, as indices are not
// checked.
void writeImage(const std::string& path, int width, int height, const std::vector<Fill>& fills) {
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

}  // namespace

// Takes exactly one argument, the output folder: exit 2 on wrong usage, 1 when writing fails.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " FOLDER\n";
        return 2;
    }
    const std::string folder = argv[1];
    try {
        // The four fills span 16 + 16 + 8 + 24 = 64 columns; the 8 by 7 one leaves rows 7 to 31 of
        // columns 32 to 39 at zero.
        writeImage(folder + "/sheet.png", 64, 32,
                   {{0, 0, 16, 16, 0xFF0000FF},
                    {16, 0, 16, 16, 0x00FF00FF},
                    {32, 0, 8, 7, 0x0000FFFF},
                    {40, 0, 24, 32, 0xFFFFFFFF}});
        writeImage(folder + "/other.png", 16, 16, {{0, 0, 16, 16, 0xFFFF00FF}});
        writeImage(folder + "/wide.png", 48, 20,
                   {{0, 0, 24, 20, 0x00FFFFFF}, {24, 0, 24, 20, 0xFF00FFFF}});
    } catch (const std::exception& e) {
        std::cerr << argv[0] << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}
