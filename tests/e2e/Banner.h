#pragma once

// The game's frames as the program writes them, and the end banner across
// the middle of one.

#include <img/ImageReader.h>
#include <io/FileInputStream.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

inline Picture readPNG(const std::string& path) {
    lang::Ptr<io::InputStream> in = new io::FileInputStream(path);
    lang::Ptr<img::ImageReader> reader = new img::ImageReader(in, io::FILEFORMAT_PNG);
    Picture picture;
    picture.width = reader->surfaceWidth();
    picture.height = reader->surfaceHeight();
    picture.rgba.resize(size_t(picture.width) * size_t(picture.height) * 4);
    reader->readSurface(picture.rgba.data(), picture.width * 4, picture.width, picture.height,
                        gr::SurfaceFormat::SURFACE_A8B8G8R8, nullptr, gr::SurfaceFormat());
    return picture;
}

inline const uint8_t* pixelAt(const Picture& picture, int x, int y) {
    return &picture.rgba[(size_t(y) * size_t(picture.width) + size_t(x)) * 4];
}

inline bool near(const uint8_t* pixel, const uint8_t* colour, int tolerance) {
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(pixel[c]) - int(colour[c])) > tolerance) return false;
    return true;
}

// The rows of one colour from the frame's left edge to its right, and the
// runs of those rows that hold anything else, its lines (first and last row
// of each).
struct Banner {
    int top = 0, bottom = -1;
    std::vector<std::pair<int, int>> lines;
};

inline Banner bannerOf(const Picture& picture) {
    const int TOLERANCE = 8;
    Banner banner;
    const uint8_t* colour = pixelAt(picture, 0, picture.height / 2);
    auto plain = [&](int x, int y) { return near(pixelAt(picture, x, y), colour, TOLERANCE); };
    auto across = [&](int y) { return plain(0, y) && plain(picture.width - 1, y); };
    banner.top = banner.bottom = picture.height / 2;
    while (banner.top > 0 && across(banner.top - 1)) --banner.top;
    while (banner.bottom + 1 < picture.height && across(banner.bottom + 1)) ++banner.bottom;
    for (int y = banner.top; y <= banner.bottom; ++y) {
        int x = 0;
        while (x < picture.width && plain(x, y)) ++x;
        if (x == picture.width) continue;
        if (!banner.lines.empty() && banner.lines.back().second == y - 1)
            banner.lines.back().second = y;
        else
            banner.lines.push_back({y, y});
    }
    return banner;
}

// The given number of lines in the end banner, each no taller than the
// font's 16 pixels (at the view's scale), with room above, below and between
// them, and nothing else in the banner: the flight path is beneath it.
inline void expectBanner(const std::string& frame, size_t lines, double scale) {
    const Banner banner = bannerOf(readPNG(frame));
    ASSERT_EQ(banner.lines.size(), lines)
        << "rows " << banner.top << " to " << banner.bottom << " of " << frame;
    const double room = 6 * scale, tallest = 16 * scale + 2;
    EXPECT_GE(banner.lines.front().first - banner.top, room) << frame;
    EXPECT_GE(banner.bottom - banner.lines.back().second, room) << frame;
    for (size_t i = 0; i < lines; ++i) {
        const auto& line = banner.lines[i];
        EXPECT_LE(line.second - line.first + 1, tallest) << "line " << i + 1 << " of " << frame;
        if (i > 0) {
            EXPECT_GE(line.first - banner.lines[i - 1].second - 1, room)
                << "above line " << i + 1 << " of " << frame;
        }
    }
}

}  // namespace e2e
