/*
 * Tests how the image reader handles PVR textures of both header versions. It covers the surface
 * format picked from channel letters and bit widths or from a type value, and the order in which
 * mip levels, cube faces and array layers are delivered. It also covers raw copies of compressed
 * blocks versus decoding to RGBA, and the message each malformed file yields. The layout and pvr2
 * helpers fill only the fields a case needs and leave the rest to the fixture defaults.
 */
#include "Fixtures.h"

#include <img/ImageReader.h>
#include <io/IOException.h>

#include <gtest/gtest.h>

namespace {

using namespace fixtures;
using SF = gr::SurfaceFormat;

Pvr3 layout(const char* letters, uint32_t bits, Bytes data) {
    Pvr3 p;
    p.formatLow = channelLetters(letters);
    p.formatHigh = bits;
    p.data = std::move(data);
    return p;
}

TEST(PvrReaderTest, Version3ChannelLayoutsPickTheirFormat) {
    // Two-byte samples are little-endian: {0x00, 0xF8} is 0xF800 in R5G6B5, which is full red. The
    // bgra bytes 3 2 1 4 must come back as 1 2 3 4.
    struct Case {
        Pvr3 pvr;
        SF::SurfaceFormatType format;
        Bytes rgba;  // the 1 by 1 image read as A8B8G8R8, when checked
    } cases[] = {
        {layout("rgba", channelBits(8, 8, 8, 8), {1, 2, 3, 4}), SF::SURFACE_A8B8G8R8, {1, 2, 3, 4}},
        {layout("bgra", channelBits(8, 8, 8, 8), {3, 2, 1, 4}), SF::SURFACE_A8R8G8B8, {1, 2, 3, 4}},
        {layout("rgb", channelBits(8, 8, 8), {1, 2, 3}), SF::SURFACE_B8G8R8, {1, 2, 3, 255}},
        {layout("rgb", channelBits(5, 6, 5), {0x00, 0xF8}), SF::SURFACE_R5G6B5, {255, 0, 0, 255}},
        {layout("l", channelBits(8), {77}), SF::SURFACE_L8, {77, 77, 77, 255}},
        {layout("la", channelBits(8, 8), {77, 9}), SF::SURFACE_A8L8, {77, 77, 77, 9}},
        {layout("a", channelBits(8), {9}), SF::SURFACE_A8, {}},
        {layout("rgba", channelBits(5, 5, 5, 1), {0, 0}), SF::SURFACE_R5G5B5A1, {}},
        {layout("rgba", channelBits(4, 4, 4, 4), {0, 0}), SF::SURFACE_R4G4B4A4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SF(c.format).toString());
        lang::Ptr<img::ImageReader> reader = open(makePvr3(c.pvr), io::FILEFORMAT_PVR);
        EXPECT_EQ(reader->format(), SF(c.format));
        // Cases with an empty rgba only check the format, and their pixels are not converted.
        if (!c.rgba.empty()) {
            EXPECT_EQ(readRgba(*reader), c.rgba);
        }
    }
}

TEST(PvrReaderTest, Version3SkipsMetadataAndReadsEveryLevel) {
    Pvr3 p = layout("l", channelBits(8), {});
    p.width = 4;
    p.height = 2;
    p.mips = 3;
    // 15 bytes of metadata sit between the header and the data and must be skipped, not read as
    // pixels.
    p.metadata = Bytes(15, 0xEE);
    // Level 0 is 4 × 2 = 8 bytes of 1, level 1 is 2 × 1 = 2 bytes of 2, and level 2 is 1 byte of
    // 3: 11 bytes in all.
    p.data = {1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 3};
    lang::Ptr<img::ImageReader> reader = open(makePvr3(p), io::FILEFORMAT_PVR);
    ASSERT_EQ(reader->mipLevels(), 3);
    const int sizes[3][2] = {{4, 2}, {2, 1}, {1, 1}};
    // surfaceWidth and surfaceHeight report the level about to be read, and they halve after each
    // read.
    for (int m = 0; m < 3; ++m) {
        SCOPED_TRACE(m);
        EXPECT_EQ(reader->surfaceWidth(), sizes[m][0]);
        EXPECT_EQ(reader->surfaceHeight(), sizes[m][1]);
        EXPECT_EQ(readNext(*reader, SF::SURFACE_L8), Bytes(sizes[m][0] * sizes[m][1], m + 1));
    }
}

TEST(PvrReaderTest, CubeMapDeliversTheFirstFacesChain) {
    // Level m of face f holds the byte 10 m + f; the file is ordered level, face.
    Pvr3 p = layout("a", channelBits(8), {});
    p.width = 4;
    p.height = 4;
    p.mips = 3;
    p.faces = 6;
    // For each level, all six faces follow in turn, at 16, 4 and 1 bytes each: 126 bytes in all.
    for (int m = 0; m < 3; ++m)
        for (int f = 0; f < 6; ++f) {
            const Bytes level((4 >> m) * (4 >> m), uint8_t(10 * m + f));
            p.data.insert(p.data.end(), level.begin(), level.end());
        }
    lang::Ptr<img::ImageReader> reader = open(makePvr3(p), io::FILEFORMAT_PVR);
    // The three levels of face 0 come first, so the reader must skip the other faces of each level
    // to stay on one face.
    for (int m = 0; m < 3; ++m)
        EXPECT_EQ(readNext(*reader, SF::SURFACE_A8), Bytes((4 >> m) * (4 >> m), uint8_t(10 * m)));
    // Then face 1 at full size.
    EXPECT_EQ(reader->surfaceWidth(), 4);
    EXPECT_EQ(readNext(*reader, SF::SURFACE_A8), Bytes(16, 1));
}

TEST(PvrReaderTest, Version3ArrayLayersReplaceEachOther) {
    // Two layers of two bytes each, 5 5 and then 6 6, and the read returns only the second layer.
    Pvr3 p = layout("l", channelBits(8), {5, 5, 6, 6});
    p.width = 2;
    p.layers = 2;
    lang::Ptr<img::ImageReader> reader = open(makePvr3(p), io::FILEFORMAT_PVR);
    EXPECT_EQ(readNext(*reader, SF::SURFACE_L8), (Bytes{6, 6}));
}

Pvr2 pvr2(uint32_t type, uint32_t width, uint32_t height, uint32_t bits, Bytes data) {
    Pvr2 p;
    p.flags = type;
    p.width = width;
    p.height = height;
    p.bitsPerPixel = bits;
    p.data = std::move(data);
    return p;
}

TEST(PvrReaderTest, Version2PvrtcKindFollowsTheAlphaFlag) {
    // 8 by 8 at 4 bits per pixel is 32 bytes.
    const Bytes block(32, 0x55);
    lang::Ptr<img::ImageReader> reader =
        open(makePvr2(pvr2(0x19, 8, 8, 4, block)), io::FILEFORMAT_PVR);
    EXPECT_EQ(reader->format(), SF(SF::SURFACE_RGB_PVRTC_GL_4BPP));
    // Only the 0x8000 bit differs from the first file, and it alone turns RGB into RGBA.
    reader = open(makePvr2(pvr2(0x8019, 8, 8, 4, block)), io::FILEFORMAT_PVR);
    EXPECT_EQ(reader->format(), SF(SF::SURFACE_RGBA_PVRTC_GL_4BPP));
    EXPECT_EQ(readNext(*reader, SF::SURFACE_RGBA_PVRTC_GL_4BPP), block);
}

TEST(PvrReaderTest, Pvrtc2LevelsBelowTheMinimumTake32Bytes) {
    // 16 by 16 with four levels below: 64 bytes, then 32 for 8, 4, 2 and 1.
    Pvr2 p = pvr2(0x8018, 16, 16, 2, {});
    // mipCount counts the levels below the top, so 4 gives the 5 levels asserted. 8 by 8 at 2 bits
    // per pixel would be 16 bytes, yet 32 are expected.
    p.mipCount = 4;
    const size_t sizes[] = {64, 32, 32, 32, 32};
    for (int m = 0; m < 5; ++m) p.data.insert(p.data.end(), sizes[m], uint8_t(m + 1));
    ASSERT_EQ(p.data.size(), 192u);
    lang::Ptr<img::ImageReader> reader = open(makePvr2(p), io::FILEFORMAT_PVR);
    ASSERT_EQ(reader->mipLevels(), 5);
    for (int m = 0; m < 5; ++m) {
        SCOPED_TRACE(m);
        EXPECT_EQ(reader->surfaceWidth(), 16 >> m);
        EXPECT_EQ(readNext(*reader, SF::SURFACE_RGBA_PVRTC_GL_2BPP), Bytes(sizes[m], m + 1));
    }
}

// A DXT1 block of one R5G6B5 colour.
Bytes solidDxt1(uint16_t color) {
    // Both endpoints are the same colour and every index bit is zero, so every texel decodes to
    // that colour. Each 16-bit value is stored low byte first.
    return {uint8_t(color), uint8_t(color >> 8), uint8_t(color), uint8_t(color >> 8), 0, 0, 0, 0};
}

TEST(PvrReaderTest, Dxt1DecodesEveryBlockRow) {
    Bytes data;
    for (uint16_t c : {0xF800, 0x07E0, 0x001F, 0xFFFF}) {
        const Bytes block = solidDxt1(c);
        data.insert(data.end(), block.begin(), block.end());
    }
    lang::Ptr<img::ImageReader> reader =
        open(makePvr2(pvr2(0x20, 8, 8, 4, data)), io::FILEFORMAT_PVR);
    ASSERT_EQ(reader->format(), SF(SF::SURFACE_DXT1));
    // In A8R8G8B8 the bytes come out as blue, green, red, alpha, so the red 0xF800 block reads as
    // 0, 0, 255, 255.
    const Bytes pixels = readNext(*reader, SF::SURFACE_A8R8G8B8);
    const Bytes colors[4] = {
        {0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {255, 255, 255, 255}};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const size_t at = (size_t(y) * 8 + x) * 4;
            // Blocks are 4 by 4 in row-major order, so pixel x, y lies in block (y / 4) × 2 + x /
            // 4.
            ASSERT_EQ(Bytes(&pixels[at], &pixels[at + 4]), colors[(y / 4) * 2 + x / 4])
                << x << "," << y;
        }
}

TEST(PvrReaderTest, RawCopyTakesOnlyTheWholeSurface) {
    // 8 by 8 DXT1 is four blocks; a 4 by 4 destination holds one.
    const Bytes data(32, 0x11);
    lang::Ptr<img::ImageReader> reader =
        open(makePvr2(pvr2(0x20, 8, 8, 4, data)), io::FILEFORMAT_PVR, "v.pvr");
    // One 4 by 4 DXT1 block is 8 bytes. The 24 bytes of 0xCD after it show whether anything is
    // written past that block.
    Bytes small(8 + 24, 0xCD);
    EXPECT_EQ(messageOf([&] {
                  reader->readSurface(small.data(), 8, 4, 4, SF::SURFACE_DXT1, nullptr, SF());
              }),
              "Invalid destination of 4x4 pixels for v.pvr");
    // The guard bytes stay 0xCD, so the refused call wrote nothing past the first 8 bytes.
    EXPECT_EQ(Bytes(small.begin() + 8, small.end()), Bytes(24, 0xCD));
    // The refusal leaves the surface to be read whole.
    EXPECT_EQ(readNext(*reader, SF::SURFACE_DXT1), data);
}

TEST(PvrReaderTest, Etc1IsCopiedRawOrDecoded) {
    Pvr3 p;
    // Format id 6 at 4 by 4 is one 8-byte ETC1 block.
    p.formatLow = 6;
    p.width = 4;
    p.height = 4;
    p.data = {0x80, 0x40, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00};
    lang::Ptr<img::ImageReader> reader = open(makePvr3(p), io::FILEFORMAT_PVR);
    EXPECT_EQ(reader->format(), SF(SF::SURFACE_ETC1_RGB_4BPP));
    EXPECT_EQ(readNext(*reader, SF::SURFACE_ETC1_RGB_4BPP), p.data);
    reader = open(makePvr3(p), io::FILEFORMAT_PVR);
    const Bytes rgba = readRgba(*reader);
    // Decoded ETC1 has no alpha, so all 16 pixels must come out opaque.
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(rgba[4 * i + 3], 255);
}

TEST(PvrReaderTest, Version2OlderHeaderAndUnknownLengthStreams) {
    Pvr2 old = pvr2(0x16, 2, 1, 8, {7, 8});
    // A headerSize of 44 gives a shorter version 2 header, and the data right after it must still
    // be found.
    old.headerSize = 44;
    EXPECT_EQ(readNext(*open(makePvr2(old), io::FILEFORMAT_PVR), SF::SURFACE_L8), (Bytes{7, 8}));

    const Bytes file = makePvr2(pvr2(0x16, 2, 1, 8, {7, 8}));
    lang::Ptr<img::ImageReader> reader =
        new img::ImageReader(new NamedStream(file, "v.pvr", false), io::FILEFORMAT_PVR);
    EXPECT_EQ(readNext(*reader, SF::SURFACE_L8), (Bytes{7, 8}));
    // Dropping the last byte leaves one of the two data bytes, so the read of 2 fails.
    EXPECT_EQ(messageOf([&] {
                  img::ImageReader r(
                      new NamedStream(Bytes(file.begin(), file.end() - 1), "v.pvr", false),
                      io::FILEFORMAT_PVR);
              }),
              "Failed to read 2 bytes from v.pvr");
}

TEST(PvrReaderTest, BadFilesFailWithTheirMessage) {
    Pvr3 huge = layout("rgba", channelBits(8, 8, 8, 8), {1, 2, 3, 4});
    // 4096 × 4096 × 4 = 67108864 bytes, within the default budget, so it is the read of missing
    // data that fails.
    huge.width = huge.height = 4096;
    Pvr3 noMips = layout("l", channelBits(8), {1});
    noMips.mips = 0;
    Pvr3 faces = noMips;
    faces.mips = 1;
    faces.faces = 7;
    Pvr3 compressed;
    compressed.formatLow = 5;
    Pvr3 big = layout("l", channelBits(8), {1});
    big.width = 16385;
    Pvr2 header = pvr2(0x16, 1, 1, 8, {1});
    header.headerSize = 1000;
    Pvr2 mips = pvr2(0x16, 1, 1, 8, {1});
    // A mipCount of 40 is reported as 41 levels.
    mips.mipCount = 40;
    const Bytes good = makePvr2(pvr2(0x16, 2, 2, 8, {1, 2, 3, 4}));

    struct Case {
        const char* name;
        Bytes file;
        std::string message;
    } cases[] = {
        {"letterG", makePvr3(layout("g", channelBits(8), {1})),
         "Unsupported surface format 867 while reading PVR texture: v.pvr"},
        {"compressedId", makePvr3(compressed),
         "Unsupported surface format 5 while reading PVR texture: v.pvr"},
        {"v2Type", makePvr2(pvr2(0x14, 1, 1, 8, {1})),
         "Unsupported surface format 20 while reading PVR texture: v.pvr"},
        {"noMips", makePvr3(noMips), "Invalid PVR texture v.pvr: 0 levels, 1 faces, 1 layers"},
        {"faces", makePvr3(faces), "Invalid PVR texture v.pvr: 1 levels, 7 faces, 1 layers"},
        {"wide", makePvr3(big), "Invalid image size 16385x1 in v.pvr"},
        {"v2Mips", makePvr2(mips), "Invalid PVR texture v.pvr: 41 levels, 1 surfaces"},
        {"headerSize", makePvr2(header), "Invalid PVR header size 1000 in v.pvr"},
        {"short", Bytes(good.begin(), good.end() - 1), "Failed to read 4 bytes from v.pvr"},
        {"shortHeader", Bytes(good.begin(), good.begin() + 30),
         "Failed to read 48 bytes from v.pvr"},
        // A 64 MB surface claimed by a 56-byte file is refused before it is allocated.
        {"huge", makePvr3(huge), "Failed to read 67108864 bytes from v.pvr"},
    };
    // Each file is opened and converted in one call, so errors from either step count. The short
    // case drops one byte of the 2 × 2 data, so its 4-byte read fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(messageOf([&] { readRgba(*open(c.file, io::FILEFORMAT_PVR, "v.pvr")); }),
                  c.message);
    }
}

TEST(PvrReaderTest, HeaderBitsThatDoNotFitTheDataAreRefused) {
    // 64 bits per pixel claimed for 32-bit pixels: rows would run past the data.
    const Bytes file = makePvr2(pvr2(0x12, 2, 2, 64, Bytes(16, 1)));
    lang::Ptr<img::ImageReader> reader = open(file, io::FILEFORMAT_PVR, "v.pvr");
    EXPECT_EQ(messageOf([&] { readRgba(*reader); }),
              "Surface 0 of v.pvr is too short for 2x2 pixels");
}

}  // namespace
