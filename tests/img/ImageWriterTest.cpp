/*
 * Tests img::ImageWriter by writing into a LimitedOutput and, for PNG and JPEG, reading the result
 * back through the fixtures' open and readRgba. The cases cover source surface formats against the
 * PNG colour type, unfiltered PNG, a bound on JPEG loss, raw passthrough, refused arguments with
 * their exact messages, and a stream failure reaching the caller. Source pixels come from noise, a
 * fixed-seed sequence, so every run writes the same bytes.
 */
#include "Fixtures.h"

#include <img/ImageReader.h>
#include <img/ImageWriter.h>
#include <io/IOException.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace fixtures;
using SF = gr::SurfaceFormat;

Bytes noise(size_t n) {
    Bytes b(n);
    uint32_t state = 12345;
    // A linear congruential step modulo 2^32, keeping bits 16 to 23; the fixed seed makes the
    // output repeatable.
    for (uint8_t& v : b) v = uint8_t((state = state * 1103515245 + 12345) >> 16);
    return b;
}

// The PNG colour type: byte 25, inside IHDR.
int pngColorType(const Bytes& file) {
    // 8 signature bytes, a 4-byte length and a 4-byte type put IHDR data at 16; width and height
    // take 8 bytes and bit depth one, so the colour type is byte 25. at() throws on a short file.
    return file.at(25);
}

TEST(ImageWriterTest, PngRoundTripsEveryKindOfSource) {
    const int w = 5;
    const int h = 3;
    struct Case {
        SF::SurfaceFormatType format;
        int colorType;  // 6 RGBA, 2 RGB
    } cases[] = {
        {SF::SURFACE_A8B8G8R8, 6}, {SF::SURFACE_A8R8G8B8, 6}, {SF::SURFACE_X8R8G8B8, 2},
        {SF::SURFACE_R5G6B5, 2},   {SF::SURFACE_R8G8B8, 2},   {SF::SURFACE_A4R4G4B4, 6},
        {SF::SURFACE_L8, 2},
    };
    for (const Case& c : cases) {
        const SF format(c.format);
        SCOPED_TRACE(format.toString());
        // Sized by the format, for example 5x3 A8B8G8R8 gives 60 bytes, so each format gets
        // exactly one surface of noise.
        const Bytes pixels = noise(format.getMemoryUsage(w, h));
        LimitedOutput out;
        img::ImageWriter::write(out, io::FILEFORMAT_PNG, pixels.data(), w, h, format, SF());
        EXPECT_EQ(pngColorType(out.bytes), c.colorType);

        // What comes back is the source converted to RGBA.
        Bytes expected(size_t(w) * h * 4);
        // The expected picture is the same conversion to A8B8G8R8, using the source's own row
        // pitch, so the test needs no per-format expectations.
        SF(SF::SURFACE_A8B8G8R8)
            .copyPixels(expected.data(), w * 4, SF(), nullptr, format, pixels.data(),
                        int(format.getMemoryUsage(w, 1)), SF(), nullptr, w, h);
        EXPECT_EQ(readRgba(*open(out.bytes, io::FILEFORMAT_PNG)), expected);
    }
}

// Unfiltered rows give the same picture in another file: on a gradient the
// adaptive filters would have chosen differences between rows.
TEST(ImageWriterTest, PngUnfilteredRoundTripsInAnotherFile) {
    const int w = 16;
    const int h = 8;
    Bytes pixels(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &pixels[(size_t(y) * w + x) * 4];
            p[0] = uint8_t(x * 16);
            p[1] = uint8_t(y * 32);
            p[2] = uint8_t(x * y);
            p[3] = 0x5A;  // dropped: X8
        }
    const SF format(SF::SURFACE_X8B8G8R8);
    LimitedOutput adaptive, unfiltered;
    img::ImageWriter::writePNG(adaptive, pixels.data(), w, h, format);
    img::ImageWriter::writePNG(unfiltered, pixels.data(), w, h, format,
                               img::ImageWriter::PngFilters::NONE);
    // The bytes must differ while both decode to the same picture, so the filter choice reaches
    // the file without changing the image.
    EXPECT_NE(unfiltered.bytes, adaptive.bytes);
    Bytes expected(pixels);
    // X8 means the fourth source byte is not stored, so it comes back fully opaque.
    for (size_t i = 3; i < expected.size(); i += 4) expected[i] = 0xFF;
    EXPECT_EQ(readRgba(*open(unfiltered.bytes, io::FILEFORMAT_PNG)), expected);
    EXPECT_EQ(readRgba(*open(adaptive.bytes, io::FILEFORMAT_PNG)), expected);
}

TEST(ImageWriterTest, JpegRoundTripsCloseToTheSource) {
    const int w = 40;
    const int h = 24;
    Bytes pixels(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &pixels[(size_t(y) * w + x) * 4];
            p[0] = uint8_t(x * 6);
            p[1] = uint8_t(y * 10);
            p[2] = uint8_t(128 + x - y);
            p[3] = 0;  // alpha plays no part
        }
    LimitedOutput out;
    img::ImageWriter::write(out, io::FILEFORMAT_JPG, pixels.data(), w, h, SF::SURFACE_A8B8G8R8,
                            SF());
    lang::Ptr<img::ImageReader> reader = open(out.bytes, io::FILEFORMAT_JPG);
    ASSERT_EQ(reader->surfaceWidth(), w);
    ASSERT_EQ(reader->surfaceHeight(), h);
    const Bytes back = readRgba(*reader);
    int worst = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
        if (i % 4 != 3) worst = std::max(worst, std::abs(int(back[i]) - int(pixels[i])));
    EXPECT_LE(worst, 6);
}

TEST(ImageWriterTest, RawWritesThePixelsUnchanged) {
    const Bytes pixels = noise(12);
    LimitedOutput out;
    // 3 by 2 pixels of 2-byte R5G6B5 use all 12 noise bytes.
    img::ImageWriter::write(out, io::FILEFORMAT_RAW, pixels.data(), 3, 2, SF::SURFACE_R5G6B5, SF());
    EXPECT_EQ(out.bytes, pixels);
}

TEST(ImageWriterTest, RefusedWritesLeaveTheStreamEmpty) {
    const Bytes pixels = noise(64);
    struct Case {
        io::FileFormat fileFormat;
        int width;
        int height;
        SF::SurfaceFormatType format;
        std::string message;
    } cases[] = {
        {io::FILEFORMAT_BMP, 2, 2, SF::SURFACE_A8B8G8R8, "Unsupported ImageWriter file format BMP"},
        {io::FILEFORMAT_JPG, 0, 0, SF::SURFACE_A8B8G8R8,
         "Invalid JPEG image size 0x0 while saving \"out.img\""},
        {io::FILEFORMAT_PNG, 2, 0, SF::SURFACE_A8B8G8R8,
         "Invalid PNG image size 2x0 while saving \"out.img\""},
        {io::FILEFORMAT_JPG, 70000, 1, SF::SURFACE_L8,
         "Invalid JPEG image size 70000x1 while saving \"out.img\""},
        {io::FILEFORMAT_PNG, 2, 2, SF::SURFACE_DXT1,
         "Unsupported PNG source format DXT1 while saving \"out.img\""},
        {io::FILEFORMAT_JPG, 2, 2, SF::SURFACE_P8,
         "Unsupported JPEG source format P8 while saving \"out.img\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        LimitedOutput out;
        // Each message must match exactly, including the stream name "out.img" that LimitedOutput
        // reports.
        EXPECT_EQ(messageOf([&] {
                      img::ImageWriter::write(out, c.fileFormat, pixels.data(), c.width, c.height,
                                              c.format, SF());
                  }),
                  c.message);
        // An empty stream shows each refusal happens before anything is written.
        EXPECT_TRUE(out.bytes.empty());
    }
}

TEST(ImageWriterTest, StreamFailureReachesTheCaller) {
    const int w = 64;
    const Bytes pixels = noise(size_t(w) * w * 4);
    for (io::FileFormat kind : {io::FILEFORMAT_PNG, io::FILEFORMAT_JPG}) {
        SCOPED_TRACE(io::toString(kind));
        // A 100-byte limit is far below any encoding of 64x64 noise, so the writer must let the
        // stream's "disk full" reach the caller unchanged.
        LimitedOutput out(100);
        EXPECT_EQ(messageOf([&] {
                      img::ImageWriter::write(out, kind, pixels.data(), w, w, SF::SURFACE_A8B8G8R8,
                                              SF());
                  }),
                  "disk full");
    }
}

}  // namespace
