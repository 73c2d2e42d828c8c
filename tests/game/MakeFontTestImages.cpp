// Writes the glyph image of the font tests: each glyph a solid rectangle of
// its own colour on transparent ground, so draws can be checked by pixel.

#include <img/ImageWriter.h>
#include <io/FileOutputStream.h>

#include <cstdint>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " FOLDER\n";
        return 2;
    }
    struct Fill {
        int x, y, width, height;
        uint32_t rgba;
    };
    // "A", "B" and the fullwidth "A" of the fonts' descriptions.
    const Fill fills[] = {
        {0, 0, 10, 24, 0xFF0000FF}, {10, 0, 12, 30, 0x00FF00FF}, {22, 0, 8, 8, 0x0000FFFF}};
    const int width = 64, height = 32;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);
    for (const Fill& fill : fills)
        for (int y = fill.y; y < fill.y + fill.height; ++y)
            for (int x = fill.x; x < fill.x + fill.width; ++x)
                for (int c = 0; c < 4; ++c)
                    pixels[(static_cast<size_t>(y) * width + x) * 4 + c] =
                        static_cast<uint8_t>(fill.rgba >> (24 - 8 * c));
    try {
        io::FileOutputStream out(std::string(argv[1]) + "/glyphs.png");
        img::ImageWriter::writePNG(out, pixels.data(), width, height,
                                   gr::SurfaceFormat::SURFACE_A8B8G8R8);
    } catch (const std::exception& e) {
        std::cerr << argv[0] << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}
