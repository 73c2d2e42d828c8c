/*
 * Tests gr::SurfaceFormat: its per-format description table, its memory sizes, and copyPixels
 * conversions between pixel formats, each checked against exact expected bytes or colours. Helpers
 * in the anonymous namespace build source bytes, such as little-endian words, half and single
 * floats, and DXT blocks. They also route single pixels through A8R8G8B8 with the count-based
 * copyPixels overload, so every format is compared against 32-bit colour. The rectangle overload
 * takes pitches, width, height and an optional source byte size, and serves compressed decoding,
 * refusal of short sources and padded rows. Refusals come back as gr::GraphicsException, whose
 * message names the source format.
 */
#include <gr/GraphicsException.h>
#include <gr/SurfaceFormat.h>
#include <gr/impl/Half.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using gr::SurfaceFormat;
using Bytes = std::vector<uint8_t>;

namespace {

// Default-constructed format, of type UNKNOWN as DescriptionTable checks. It is passed wherever a
// copy needs no palette format, always together with a null palette pointer.
const SurfaceFormat kNone;

// Splits a 32-bit value into bytes, lowest first, as an A8R8G8B8 pixel lies in memory: 0x9DF0883C
// gives 3C 88 F0 9D, blue first and alpha last.
Bytes le32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// Reverse of le32. p[3] is widened to uint32_t before the shift because, promoted to int, its top
// bit would land in the sign bit.
uint32_t readLE32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

// One pixel of 32-bit colour into format, over a destination of fill bytes.
Bytes fromArgb(SurfaceFormat format, uint32_t argb, uint8_t fill = 0) {
    // Sixteen bytes hold the widest format, A32B32G32R32F at 128 bits, and fill marks any byte the
    // copy leaves alone.
    Bytes out(16, fill);
    Bytes src = le32(argb);
    format.copyPixels(out.data(), kNone, nullptr, SurfaceFormat::SURFACE_A8R8G8B8, src.data(),
                      kNone, nullptr, 1);
    // Trims to one pixel's bytes. The max keeps one byte for formats under 8 bits, such as P4,
    // where 4 / 8 would give 0.
    out.resize(std::max(format.bitsPerPixel() / 8, 1));
    return out;
}

// Converts one pixel of format into A8R8G8B8 and returns it as 0xAARRGGBB. pixel must hold at
// least one pixel of that format.
uint32_t toArgb(SurfaceFormat format, const Bytes& pixel) {
    Bytes out(4, 0);
    SurfaceFormat(SurfaceFormat::SURFACE_A8R8G8B8)
        .copyPixels(out.data(), kNone, nullptr, format, pixel.data(), kNone, nullptr, 1);
    return readLE32(out.data());
}

// Half::fromFloat gives the 16-bit pattern, which is stored low byte first.
Bytes half(float v) {
    uint16_t h = gr::Half::fromFloat(v);
    return {uint8_t(h), uint8_t(h >> 8)};
}

// Copies each float's bytes in host order; memcpy avoids reading a float through a byte pointer.
Bytes floats(std::initializer_list<float> values) {
    Bytes out;
    for (float f : values) {
        uint8_t b[4];
        std::memcpy(b, &f, 4);
        out.insert(out.end(), b, b + 4);
    }
    return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

TEST(SurfaceFormatTest, DescriptionTable) {
    // Each FORMATDESC row starts with its own type value, so the table must stay in enum order; a
    // row inserted out of place fails here.
    for (int t = 0; t < SurfaceFormat::SURFACE_LAST; ++t)
        EXPECT_EQ(gr::FORMATDESC[t][0], uint32_t(t));
    struct Row {
        SurfaceFormat::SurfaceFormatType type;
        const char* name;
        int bits;
        bool alpha;
    };
    const Row rows[] = {
        {SurfaceFormat::SURFACE_UNKNOWN, "UNKNOWN", 0, false},
        {SurfaceFormat::SURFACE_R8G8B8, "R8G8B8", 24, false},
        {SurfaceFormat::SURFACE_A8R8G8B8, "A8R8G8B8", 32, true},
        {SurfaceFormat::SURFACE_X8R8G8B8, "X8R8G8B8", 32, false},
        {SurfaceFormat::SURFACE_R6G6B6, "R6G6B6", 32, false},
        {SurfaceFormat::SURFACE_P4, "P4", 4, false},
        {SurfaceFormat::SURFACE_A8L8, "A8L8", 16, true},
        {SurfaceFormat::SURFACE_R5G5B5A1, "R5G5B5A1", 16, true},
        {SurfaceFormat::SURFACE_A8, "A8", 8, true},
        {SurfaceFormat::SURFACE_DXT1, "DXT1", 0, true},
        {SurfaceFormat::SURFACE_DXT5, "DXT5", 0, true},
        {SurfaceFormat::SURFACE_RGB_PVRTC_GL_2BPP, "RGB_PVRTC_GL_2BPP", 2, false},
        {SurfaceFormat::SURFACE_RGBA_PVRTC_GL_2BPP, "RGBA_PVRTC_GL_2BPP", 2, true},
        {SurfaceFormat::SURFACE_RGB_PVRTC_GL_4BPP, "RGB_PVRTC_GL_4BPP", 4, false},
        {SurfaceFormat::SURFACE_RGBA_PVRTC_GL_4BPP, "RGBA_PVRTC_GL_4BPP", 4, true},
        {SurfaceFormat::SURFACE_ETC1_RGB_4BPP, "ETC1_RGB_4BPP", 4, false},
        // Float formats report no alpha even with an alpha element.
        {SurfaceFormat::SURFACE_A16B16G16R16F, "A16B16G16R16F", 64, false},
        {SurfaceFormat::SURFACE_A32B32G32R32F, "A32B32G32R32F", 128, false},
        {SurfaceFormat::SURFACE_D24S8, "D24S8", 32, false},
    };
    // Among the compressed types, DXT reports 0 bits per pixel, while PVRTC and ETC1 report 2 or
    // 4, which RowCopiesOfCompressedTypes relies on.
    for (const Row& row : rows) {
        SurfaceFormat f(row.type);
        EXPECT_STREQ(f.toString(), row.name);
        EXPECT_EQ(f.bitsPerPixel(), row.bits) << row.name;
        EXPECT_EQ(f.hasAlpha(), row.alpha) << row.name;
    }
    EXPECT_EQ(SurfaceFormat().type(), SurfaceFormat::SURFACE_UNKNOWN);
}

TEST(SurfaceFormatTest, MemoryUsage) {
    struct Row {
        SurfaceFormat::SurfaceFormatType type;
        int w, h;
        size_t bytes;
    };
    // DXT rounds up to whole 4 x 4 blocks: DXT1 at 9 x 5 is 3 x 2 blocks of 8 bytes, 48. PVRTC
    // never goes below 32 bytes and above that is w x h x bits / 8, so 16 x 16 at 4 bits is 128.
    // P4 rounds its bit count down: 3 pixels are 12 bits, 1 byte, and one pixel is 0. A zero or
    // negative width gives 0.
    const Row rows[] = {
        {SurfaceFormat::SURFACE_DXT1, 1, 1, 8},
        {SurfaceFormat::SURFACE_DXT3, 1, 1, 16},
        {SurfaceFormat::SURFACE_DXT5, 1, 1, 16},
        {SurfaceFormat::SURFACE_DXT1, 9, 5, 3 * 2 * 8},
        {SurfaceFormat::SURFACE_RGB_PVRTC_GL_2BPP, 1, 1, 32},
        {SurfaceFormat::SURFACE_RGBA_PVRTC_GL_4BPP, 1, 1, 32},
        {SurfaceFormat::SURFACE_RGB_PVRTC_GL_4BPP, 16, 16, 128},
        {SurfaceFormat::SURFACE_RGBA_PVRTC_GL_2BPP, 32, 8, 64},
        {SurfaceFormat::SURFACE_ETC1_RGB_4BPP, 1, 1, 8},
        // ETC1 stores whole 4 x 4 blocks: 6 x 5 is 2 x 2 blocks.
        {SurfaceFormat::SURFACE_ETC1_RGB_4BPP, 6, 5, 32},
        {SurfaceFormat::SURFACE_ETC1_RGB_4BPP, 6, 6, 32},
        {SurfaceFormat::SURFACE_ETC1_RGB_4BPP, 16, 16, 128},
        {SurfaceFormat::SURFACE_P4, 1, 1, 0},
        {SurfaceFormat::SURFACE_P4, 3, 1, 1},
        {SurfaceFormat::SURFACE_R5G6B5, 640, 1, 1280},
        {SurfaceFormat::SURFACE_A8R8G8B8, 0, 10, 0},
        {SurfaceFormat::SURFACE_A8R8G8B8, -4, 10, 0},
        // Past 2^31: the sizes a 16384 limit admits.
        {SurfaceFormat::SURFACE_A8R8G8B8, 8192, 8192, size_t(1) << 28},
        {SurfaceFormat::SURFACE_A32B32G32R32F, 16384, 16384, size_t(1) << 32},
    };
    // The last row, 2^32, only holds if the size is computed wider than 32 bits.
    for (const Row& row : rows)
        EXPECT_EQ(SurfaceFormat(row.type).getMemoryUsage(row.w, row.h), row.bytes)
            << SurfaceFormat(row.type).toString() << " " << row.w << "x" << row.h;
}

// Every uncompressed, unpaletted format from and back to 32-bit colour: the
// colour 0x9DF0883C in the format, and those bytes read back.
TEST(SurfaceFormatTest, ConvertsToAndFrom32BitColour) {
    // Alpha 0x9D, red 0xF0, green 0x88, blue 0x3C. Decoded formats without alpha report 0xFF.
    const uint32_t colour = 0x9DF0883C;
    struct Row {
        SurfaceFormat::SurfaceFormatType type;
        Bytes encoded;
        uint32_t decoded;
    };
    // R5G6B5 keeps top bits: red 0xF0 >> 3 = 30, green 0x88 >> 2 = 34, blue 0x3C >> 3 = 7, packed
    // as 30 << 11 | 34 << 5 | 7 = 0xF447, low byte first. Channels of 4 or more bits widen by
    // repeating their top bits: red 30 << 3 | 30 >> 2 = 247 (0xF7), green 34 << 2 | 34 >> 4 = 138
    // (0x8A), blue 57 (0x39). A 4-bit 0x8 becomes 0x88.
    const Row rows[] = {
        {SurfaceFormat::SURFACE_R8G8B8, {0x3C, 0x88, 0xF0}, 0xFFF0883C},
        {SurfaceFormat::SURFACE_B8G8R8, {0xF0, 0x88, 0x3C}, 0xFFF0883C},
        {SurfaceFormat::SURFACE_A8R8G8B8, {0x3C, 0x88, 0xF0, 0x9D}, 0x9DF0883C},
        {SurfaceFormat::SURFACE_X8R8G8B8, {0x3C, 0x88, 0xF0, 0xFF}, 0xFFF0883C},
        {SurfaceFormat::SURFACE_X8B8G8R8, {0xF0, 0x88, 0x3C, 0xFF}, 0xFFF0883C},
        {SurfaceFormat::SURFACE_A8B8G8R8, {0xF0, 0x88, 0x3C, 0x9D}, 0x9DF0883C},
        {SurfaceFormat::SURFACE_R5G6B5, {0x47, 0xF4}, 0xFFF78A39},
        {SurfaceFormat::SURFACE_R5G5B5, {0x27, 0xFA}, 0xFFF78C39},
        {SurfaceFormat::SURFACE_R6G6B6, {0x8F, 0xC8, 0xFF, 0xFF}, 0xFFF38A3C},
        // Overlapping masks take blue, the last written.
        {SurfaceFormat::SURFACE_L8, {0x3C}, 0xFF3C3C3C},
        {SurfaceFormat::SURFACE_A8L8, {0x3C, 0x9D}, 0x9D3C3C3C},
        // A set 1-bit alpha reads back as 128.
        {SurfaceFormat::SURFACE_A1R5G5B5, {0x27, 0xFA}, 0x80F78C39},
        {SurfaceFormat::SURFACE_X4R4G4B4, {0x83, 0xFF}, 0xFFFF8833},
        {SurfaceFormat::SURFACE_A4R4G4B4, {0x83, 0x9F}, 0x99FF8833},
        {SurfaceFormat::SURFACE_A4B4G4R4, {0x8F, 0x93}, 0x99FF8833},
        {SurfaceFormat::SURFACE_R4G4B4A4, {0x39, 0xF8}, 0x99FF8833},
        {SurfaceFormat::SURFACE_A1B5G5R5, {0x3E, 0x9E}, 0x80F78C39},
        {SurfaceFormat::SURFACE_R5G5B5A1, {0x4F, 0xF4}, 0x80F78C39},
        // 1 to 3 bits widen by the shift alone: a full 3-bit channel is 224.
        {SurfaceFormat::SURFACE_R3G3B2, {0xF0}, 0xFFE08000},
        {SurfaceFormat::SURFACE_R3G2B3, {0xF1}, 0xFFE08020},
        {SurfaceFormat::SURFACE_A8, {0x9D}, 0x9DFFFFFF},
        {SurfaceFormat::SURFACE_A8R3G3B2, {0xF0, 0x9D}, 0x9DE08000},
        {SurfaceFormat::SURFACE_A8R3G2B3, {0xF1, 0x9D}, 0x9DE08020},
        // Depth formats have no channels: all bits set, white back.
        {SurfaceFormat::SURFACE_D32, {0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF},
        {SurfaceFormat::SURFACE_D24, {0xFF, 0xFF, 0xFF}, 0xFFFFFFFF},
        {SurfaceFormat::SURFACE_D16, {0xFF, 0xFF}, 0xFFFFFFFF},
        {SurfaceFormat::SURFACE_D24S8, {0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF},
    };
    // The decode is fed the expected bytes, not the just-encoded ones, so a failure points at one
    // direction only.
    for (const Row& row : rows) {
        SurfaceFormat f(row.type);
        EXPECT_EQ(fromArgb(f, colour), row.encoded) << f.toString();
        EXPECT_EQ(toArgb(f, row.encoded), row.decoded) << f.toString();
    }
}

TEST(SurfaceFormatTest, FloatFormats) {
    // 32-bit colour into floats: levels over 255; a float destination stores
    // only its own elements.
    struct To {
        SurfaceFormat::SurfaceFormatType type;
        Bytes expected;
    };
    // Float formats lie in memory as R, G, B, A, the reverse of their names. So 0xFFFF00FF, with
    // red and blue full and green 0, gives 1, 0, 1, 1.
    const To to[] = {
        {SurfaceFormat::SURFACE_R16F, half(1)},
        {SurfaceFormat::SURFACE_G16R16F, cat({half(1), half(0)})},
        {SurfaceFormat::SURFACE_A16B16G16R16F, cat({half(1), half(0), half(1), half(1)})},
        {SurfaceFormat::SURFACE_R32F, floats({1})},
        {SurfaceFormat::SURFACE_G32R32F, floats({1, 0})},
        {SurfaceFormat::SURFACE_A32B32G32R32F, floats({1, 0, 1, 1})},
    };
    for (const To& row : to) EXPECT_EQ(fromArgb(row.type, 0xFFFF00FF), row.expected);

    // Floats into 32-bit colour: absent channels read 0, absent alpha 1;
    // values clamp to 0..1 and truncate; NaN reads 0.
    struct From {
        SurfaceFormat::SurfaceFormatType type;
        Bytes pixel;
        uint32_t argb;
    };
    // Worked row: 1, 0, 0.5, 0.25 gives red 255, green 0, blue 0.5 x 255 = 127.5 truncated to
    // 0x7F, and alpha 63.75 truncated to 0x3F, which makes 0x3FFF007F. Values of 1.5 and 2 clamp
    // to 0xFF, and -1 clamps to 0.
    const From from[] = {
        {SurfaceFormat::SURFACE_R16F, half(1.5f), 0xFFFF0000},
        {SurfaceFormat::SURFACE_R16F, half(0.5f), 0xFF7F0000},
        {SurfaceFormat::SURFACE_G16R16F, cat({half(0.5f), half(1)}), 0xFF7FFF00},
        {SurfaceFormat::SURFACE_A16B16G16R16F, cat({half(1), half(0), half(0.5f), half(0.25f)}),
         0x3FFF007F},
        {SurfaceFormat::SURFACE_R32F, floats({0.25f}), 0xFF3F0000},
        {SurfaceFormat::SURFACE_R32F, floats({-1}), 0xFF000000},
        {SurfaceFormat::SURFACE_R32F, floats({std::numeric_limits<float>::quiet_NaN()}),
         0xFF000000},
        {SurfaceFormat::SURFACE_G32R32F, floats({1, 2}), 0xFFFFFF00},
        {SurfaceFormat::SURFACE_A32B32G32R32F, floats({0, 0.5f, 1, 0.75f}), 0xBF007FFF},
    };
    for (const From& row : from)
        EXPECT_EQ(toArgb(row.type, row.pixel), row.argb) << SurfaceFormat(row.type).toString();

    // A source without alpha gives alpha 0.0 in a float destination.
    float out[4] = {9, 9, 9, 9};
    // R8G8B8 stores blue first, so the 0xFF in the third byte is red and lands in out[0]. Integer
    // destinations instead give a missing alpha 0xFF, as ConvertsToAndFrom32BitColour shows.
    const uint8_t rgb[3] = {0x00, 0x00, 0xFF};
    SurfaceFormat(SurfaceFormat::SURFACE_A32B32G32R32F)
        .copyPixels(out, kNone, nullptr, SurfaceFormat::SURFACE_R8G8B8, rgb, kNone, nullptr, 1);
    EXPECT_EQ(out[0], 1.f);
    EXPECT_EQ(out[3], 0.f);

    // Half floats into half floats pass through unrounded.
    Bytes halves = cat({half(0.1f), half(65504.f)});
    Bytes back(8, 0);
    SurfaceFormat(SurfaceFormat::SURFACE_A16B16G16R16F)
        .copyPixels(back.data(), kNone, nullptr, SurfaceFormat::SURFACE_G16R16F, halves.data(),
                    kNone, nullptr, 1);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + 4), halves);
}

TEST(SurfaceFormatTest, Palettes) {
    // Palette entries in A8R8G8B8: 0 black, 1 and 2 the same red, 3 white.
    const Bytes palette =
        cat({le32(0xFF000000), le32(0xFFFF0000), le32(0xFFFF0000), le32(0xFFFFFFFF)});
    // The P8 copies get a full 256-entry palette and the P4 destination a 16-entry one. The P4
    // source copy gets only the four entries, because its indices stay under 4.
    Bytes palette256 = palette;
    palette256.resize(256 * 4, 0);  // the other entries are transparent black
    const SurfaceFormat argb(SurfaceFormat::SURFACE_A8R8G8B8);

    // P8 source: the entry by index.
    const uint8_t p8[3] = {3, 1, 0};
    uint8_t out[12];
    argb.copyPixels(out, kNone, nullptr, SurfaceFormat::SURFACE_P8, p8, argb, palette256.data(), 3);
    EXPECT_EQ(readLE32(out), 0xFFFFFFFFu);
    EXPECT_EQ(readLE32(out + 4), 0xFFFF0000u);
    EXPECT_EQ(readLE32(out + 8), 0xFF000000u);

    // P4 source: the first pixel of a byte is the high nibble.
    const uint8_t p4[2] = {0x30, 0x01};
    argb.copyPixels(out, kNone, nullptr, SurfaceFormat::SURFACE_P4, p4, argb, palette.data(), 3);
    EXPECT_EQ(readLE32(out), 0xFFFFFFFFu);
    EXPECT_EQ(readLE32(out + 4), 0xFF000000u);
    EXPECT_EQ(readLE32(out + 8), 0xFF000000u);

    // P8 destination: nearest entry; of two equal best entries the lower wins.
    const Bytes colours = cat({le32(0xFFF00000), le32(0xFF101010), le32(0xFFFFFFFF)});
    uint8_t index[3] = {9, 9, 9};
    // 0xFFF00000 is equally close to entries 1 and 2, both 0xFFFF0000, and index 1 is taken.
    // 0xFF101010 goes to black, 0, and white goes to 3.
    SurfaceFormat(SurfaceFormat::SURFACE_P8)
        .copyPixels(index, argb, palette256.data(), argb, colours.data(), kNone, nullptr, 3);
    EXPECT_EQ(index[0], 1);
    EXPECT_EQ(index[1], 0);
    EXPECT_EQ(index[2], 3);

    // P4 destination: the first pixel goes to the low nibble, the other kept.
    Bytes palette16 = palette;
    palette16.resize(16 * 4, 0);
    uint8_t nibbles[2] = {0xAA, 0xAA};
    // The indices are 1, 0, 3. Byte 0 gets 1 low and 0 high, giving 0x01. Byte 1 gets 3 low and
    // keeps its 0xA high nibble, giving 0xA3.
    SurfaceFormat(SurfaceFormat::SURFACE_P4)
        .copyPixels(nibbles, argb, palette16.data(), argb, colours.data(), kNone, nullptr, 3);
    EXPECT_EQ(nibbles[0], 0x01);
    EXPECT_EQ(nibbles[1], 0xA3);

    // Same type: the indices are copied and the palettes ignored.
    uint8_t copy[3] = {};
    // With null palettes, this copy shows the same-type path reads no palette.
    SurfaceFormat(SurfaceFormat::SURFACE_P8)
        .copyPixels(copy, kNone, nullptr, SurfaceFormat::SURFACE_P8, p8, kNone, nullptr, 3);
    EXPECT_EQ(0, std::memcmp(copy, p8, 3));
}

TEST(SurfaceFormatTest, RowCopiesOfCompressedTypes) {
    // Same compressed type: count x bits / 8 bytes (none for DXT); any other
    // pair with a compressed side writes nothing.
    const Bytes src(64, 0x5A);
    struct Row {
        SurfaceFormat::SurfaceFormatType dst, src;
        int copied;
    };
    const Row rows[] = {
        {SurfaceFormat::SURFACE_DXT1, SurfaceFormat::SURFACE_DXT1, 0},
        {SurfaceFormat::SURFACE_RGB_PVRTC_GL_2BPP, SurfaceFormat::SURFACE_RGB_PVRTC_GL_2BPP, 4},
        {SurfaceFormat::SURFACE_RGBA_PVRTC_GL_4BPP, SurfaceFormat::SURFACE_RGBA_PVRTC_GL_4BPP, 8},
        {SurfaceFormat::SURFACE_ETC1_RGB_4BPP, SurfaceFormat::SURFACE_ETC1_RGB_4BPP, 8},
        {SurfaceFormat::SURFACE_A8R8G8B8, SurfaceFormat::SURFACE_DXT1, 0},
        {SurfaceFormat::SURFACE_ETC1_RGB_4BPP, SurfaceFormat::SURFACE_A8R8G8B8, 0},
    };
    for (const Row& row : rows) {
        Bytes dst(64, 0);
        SurfaceFormat(row.dst).copyPixels(dst.data(), kNone, nullptr, row.src, src.data(), kNone,
                                          nullptr, 16);
        int written = 0;
        while (written < 64 && dst[written] == 0x5A) ++written;
        EXPECT_EQ(written, row.copied) << SurfaceFormat(row.dst).toString();
    }
}

namespace {

// Builds a 64-bit DXT colour block: two R5G6B5 endpoints, low byte first, then one byte per texel
// row holding four 2-bit selectors, with texel 0 in the lowest bits.
Bytes dxtColourBlock(uint16_t c0, uint16_t c1, std::initializer_list<uint8_t> rows) {
    Bytes b(4 + rows.size());
    b[0] = uint8_t(c0);
    b[1] = uint8_t(c0 >> 8);
    b[2] = uint8_t(c1);
    b[3] = uint8_t(c1 >> 8);
    std::copy(rows.begin(), rows.end(), b.begin() + 4);
    return b;
}

// Decodes a w x h image into packed A8R8G8B8 with the rectangle overload, passing data.size() so
// the source length is checked. Returns the pixels row by row as 0xAARRGGBB. pitch is the number
// of bytes from one block row to the next.
std::vector<uint32_t> decode(SurfaceFormat::SurfaceFormatType type, const Bytes& data, int w, int h,
                             int pitch) {
    Bytes out(static_cast<size_t>(w) * h * 4, 0);
    SurfaceFormat(SurfaceFormat::SURFACE_A8R8G8B8)
        .copyPixels(out.data(), w * 4, kNone, nullptr, type, data.data(), pitch, kNone, nullptr, w,
                    h, data.size());
    std::vector<uint32_t> pixels;
    for (size_t i = 0; i < out.size(); i += 4) pixels.push_back(readLE32(&out[i]));
    return pixels;
}

}  // namespace

TEST(SurfaceFormatTest, DXT1Blocks) {
    // Red over blue (c0 > c1): four colours; row 0 selects 0, 1, 2, 3.
    Bytes four = dxtColourBlock(0xF800, 0x001F, {0xE4, 0, 0, 0});
    std::vector<uint32_t> p = decode(SurfaceFormat::SURFACE_DXT1, four, 4, 4, 8);
    EXPECT_EQ(p[0], 0xFFFF0000u);
    EXPECT_EQ(p[1], 0xFF0000FFu);
    EXPECT_EQ(p[2], 0xFFAA0055u);
    EXPECT_EQ(p[3], 0xFF5500AAu);
    EXPECT_EQ(p[4], 0xFFFF0000u);  // row 1 selects 0 throughout

    // Equal colours make a three-colour block: selector 3 is transparent black.
    Bytes three = dxtColourBlock(0x07E0, 0x07E0, {0xE4, 0, 0, 0});
    p = decode(SurfaceFormat::SURFACE_DXT1, three, 4, 4, 8);
    EXPECT_EQ(p[2], 0xFF00FF00u);
    EXPECT_EQ(p[3], 0x00000000u);

    // Two blocks side by side, a pitch apart from the next block row; the
    // last block row is partial.
    Bytes two = cat({dxtColourBlock(0xF800, 0xF800, {0, 0, 0, 0}),
                     dxtColourBlock(0x001F, 0x001F, {0, 0, 0, 0}),
                     dxtColourBlock(0x07E0, 0x07E0, {0, 0, 0, 0}),
                     dxtColourBlock(0xFFFF, 0xFFFF, {0, 0, 0, 0})});
    p = decode(SurfaceFormat::SURFACE_DXT1, two, 8, 5, 16);
    EXPECT_EQ(p[3], 0xFFFF0000u);
    EXPECT_EQ(p[4], 0xFF0000FFu);
    EXPECT_EQ(p[4 * 8 + 3], 0xFF00FF00u);
    EXPECT_EQ(p[4 * 8 + 7], 0xFFFFFFFFu);
}

TEST(SurfaceFormatTest, DXT3AndDXT5Alpha) {
    // DXT3: 4-bit alphas times 17, row 0 holding 0, 5, 10, 15.
    Bytes dxt3 =
        cat({{0x50, 0xFA, 0, 0, 0, 0, 0, 0}, dxtColourBlock(0xFFFF, 0xFFFF, {0, 0, 0, 0})});
    std::vector<uint32_t> p = decode(SurfaceFormat::SURFACE_DXT3, dxt3, 4, 4, 16);
    EXPECT_EQ(p[0], 0x00FFFFFFu);
    EXPECT_EQ(p[1], 0x55FFFFFFu);
    EXPECT_EQ(p[2], 0xAAFFFFFFu);
    EXPECT_EQ(p[3], 0xFFFFFFFFu);

    // DXT5 with a0 > a1: eight alphas; texels 0..3 select 0, 1, 2, 7.
    // Selectors 0 | 1 << 3 | 2 << 6 | 7 << 9 = 0x0E88.
    Bytes eight = cat({{255, 0, 0x88, 0x0E, 0, 0, 0, 0}, dxtColourBlock(0, 0, {0, 0, 0, 0})});
    p = decode(SurfaceFormat::SURFACE_DXT5, eight, 4, 4, 16);
    EXPECT_EQ(p[0] >> 24, 255u);
    EXPECT_EQ(p[1] >> 24, 0u);
    EXPECT_EQ(p[2] >> 24, (6u * 255 + 3) / 7);
    EXPECT_EQ(p[3] >> 24, (255u + 3) / 7);

    // a0 <= a1: six alphas plus 0 and 255; texels 0..3 select 2, 5, 6, 7 and
    // texel 8 (bytes 5..7) selects 1.
    // Selectors 2 | 5 << 3 | 6 << 6 | 7 << 9 = 0x0FAA.
    Bytes six = cat({{0, 255, 0xAA, 0x0F, 0, 1, 0, 0}, dxtColourBlock(0, 0, {0, 0, 0, 0})});
    p = decode(SurfaceFormat::SURFACE_DXT5, six, 4, 4, 16);
    EXPECT_EQ(p[0] >> 24, (255u + 2) / 5);
    EXPECT_EQ(p[1] >> 24, (4u * 255 + 2) / 5);
    EXPECT_EQ(p[2] >> 24, 0u);
    EXPECT_EQ(p[3] >> 24, 255u);
    EXPECT_EQ(p[8] >> 24, 255u);
}

TEST(SurfaceFormatTest, ShortSourcesAreRefused) {
    const SurfaceFormat argb(SurfaceFormat::SURFACE_A8R8G8B8);
    Bytes out(64 * 64 * 4, 0xEE);
    struct Row {
        SurfaceFormat::SurfaceFormatType type;
        int w, h, pitch;
        size_t given;
    };
    // Each row gives one byte less than needed. DXT1 at 8 x 8 is two block rows at pitch 16, which
    // is 32 bytes. PVRTC 4bpp at 16 x 16 needs 128, and PVRTC at 1 x 1 needs its 32-byte minimum.
    // ETC1 at 6 x 5 needs 32, R8G8B8 at 4 x 2 needs 12 + 12 = 24, and P4 at 3 x 1 needs 2.
    const Row rows[] = {
        {SurfaceFormat::SURFACE_DXT1, 8, 8, 16, 31},
        {SurfaceFormat::SURFACE_DXT5, 4, 4, 16, 15},
        {SurfaceFormat::SURFACE_RGBA_PVRTC_GL_4BPP, 16, 16, 0, 127},
        {SurfaceFormat::SURFACE_RGB_PVRTC_GL_2BPP, 1, 1, 0, 31},
        {SurfaceFormat::SURFACE_ETC1_RGB_4BPP, 6, 5, 0, 31},
        {SurfaceFormat::SURFACE_R8G8B8, 4, 2, 12, 23},
        {SurfaceFormat::SURFACE_P4, 3, 1, 2, 1},
    };
    for (const Row& row : rows) {
        Bytes src(row.given, 0);
        try {
            argb.copyPixels(out.data(), row.w * 4, kNone, nullptr, row.type, src.data(), row.pitch,
                            kNone, nullptr, row.w, row.h, src.size());
            // This line is reached only if the copy did not throw.
            ADD_FAILURE() << SurfaceFormat(row.type).toString() << " accepted";
        } catch (const gr::GraphicsException& e) {
            EXPECT_NE(std::string(e.what()).find(SurfaceFormat(row.type).toString()),
                      std::string::npos)
                << e.what();
        }
    }
    // No refused copy wrote the first destination byte.
    EXPECT_EQ(out[0], 0xEE);

    // Exactly enough is fine: the last row need not fill its pitch.
    Bytes rgb(12 + 6, 0x11);
    argb.copyPixels(out.data(), 8, kNone, nullptr, SurfaceFormat::SURFACE_R8G8B8, rgb.data(), 12,
                    kNone, nullptr, 2, 2, rgb.size());
    EXPECT_EQ(out[0], 0x11);
    EXPECT_EQ(out[3], 0xFF);
}

TEST(SurfaceFormatTest, RectangleHonoursPitches) {
    // Rows of 2 R5G6B5 pixels, 6 bytes apart, into A8B8G8R8 rows 12 apart;
    // the padding of the destination is left alone.
    const Bytes src = {0x00, 0xF8, 0x1F, 0x00, 0x77, 0x77, 0xE0, 0x07, 0xFF, 0xFF, 0x77, 0x77};
    Bytes dst(24, 0xEE);
    SurfaceFormat(SurfaceFormat::SURFACE_A8B8G8R8)
        .copyPixels(dst.data(), 12, kNone, nullptr, SurfaceFormat::SURFACE_R5G6B5, src.data(), 6,
                    kNone, nullptr, 2, 2);
    EXPECT_EQ(readLE32(&dst[0]), 0xFF0000FFu);
    EXPECT_EQ(readLE32(&dst[4]), 0xFFFF0000u);
    // Bytes 8..11 and 20..23 lie between each row's 8 written bytes and the 12-byte pitch.
    EXPECT_EQ(readLE32(&dst[8]), 0xEEEEEEEEu);
    EXPECT_EQ(readLE32(&dst[12]), 0xFF00FF00u);
    EXPECT_EQ(readLE32(&dst[16]), 0xFFFFFFFFu);
    EXPECT_EQ(readLE32(&dst[20]), 0xEEEEEEEEu);
}
