#include <gr/GraphicsException.h>
#include <gr/SurfaceFormat.h>
#include <gr/impl/TextureDecoder.h>

#include <etc1.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

using gr::SurfaceFormat;
using gr::TextureDecoder;
using Bytes = std::vector<uint8_t>;
using Pixel = std::array<int, 4>;

namespace {

// One PVRTC word: modulation first, then colours, both little-endian.
void putWord(Bytes& data, size_t index, uint32_t modulation, uint32_t colour) {
    if (data.size() < (index + 1) * 8) data.resize((index + 1) * 8);
    for (int b = 0; b < 4; ++b) {
        data[index * 8 + b] = uint8_t(modulation >> (8 * b));
        data[index * 8 + 4 + b] = uint8_t(colour >> (8 * b));
    }
}

// Colour A in bits 1..15 (bit 15 opaque), colour B in bits 16..31.
uint32_t opaqueA(int r5, int g5, int b4) {
    return 0x8000u | r5 << 10 | g5 << 5 | b4 << 1;
}
uint32_t translucentA(int a3, int r4, int g4, int b3) {
    return a3 << 12 | r4 << 8 | g4 << 4 | b3 << 1;
}
uint32_t opaqueB(int r5, int g5, int b5) {
    return (0x8000u | r5 << 10 | g5 << 5 | b5) << 16;
}
uint32_t translucentB(int a3, int r4, int g4, int b4) {
    return uint32_t(a3 << 12 | r4 << 8 | g4 << 4 | b4) << 16;
}

Bytes uniform(int words, uint32_t modulation, uint32_t colour) {
    Bytes data;
    for (int i = 0; i < words; ++i) putWord(data, i, modulation, colour);
    return data;
}

Bytes decodePvrtc(const Bytes& data, bool twoBit, int w, int h) {
    Bytes out(static_cast<size_t>(w) * h * 4, 0xCD);
    TextureDecoder::decodePVRTC(data.data(), data.size(), twoBit, w, h, out.data());
    return out;
}

Pixel at(const Bytes& rgba, int w, int x, int y) {
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

int level(int value, int full) {
    return static_cast<int>(std::lround(value * 255.0 / full));
}

}  // namespace

TEST(PVRTCTest, FourBitModulation) {
    // Red (A) and cyan (B) in every block; row 0 of each block uses the
    // modulation values 0, 1, 2, 3.
    const uint32_t colours = opaqueA(31, 0, 0) | opaqueB(0, 31, 31);
    Bytes standard = uniform(4, 0xE4, colours);
    Bytes out = decodePvrtc(standard, false, 8, 8);
    EXPECT_EQ(at(out, 8, 0, 0), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(at(out, 8, 1, 0), (Pixel{159, 96, 96, 255}));   // 3/8 of B
    EXPECT_EQ(at(out, 8, 2, 0), (Pixel{96, 159, 159, 255}));  // 5/8 of B
    EXPECT_EQ(at(out, 8, 3, 0), (Pixel{0, 255, 255, 255}));
    EXPECT_EQ(at(out, 8, 5, 4), (Pixel{159, 96, 96, 255}));

    // The mode bit selects punch-through: 1 and 2 are halfway, 2 transparent.
    Bytes punch = uniform(4, 0xE4, colours | 1);
    out = decodePvrtc(punch, false, 8, 8);
    EXPECT_EQ(at(out, 8, 1, 0), (Pixel{128, 128, 128, 255}));
    EXPECT_EQ(at(out, 8, 2, 0)[3], 0);
    EXPECT_EQ(at(out, 8, 3, 0), (Pixel{0, 255, 255, 255}));
}

TEST(PVRTCTest, TranslucentColours) {
    // A: alpha 4 of 7, red 15 of 15, blue 7 of 7; B: alpha 7, green 15, blue 8.
    const uint32_t colours = translucentA(4, 15, 0, 7) | translucentB(7, 0, 15, 8);
    Bytes data = uniform(4, 0xC0, colours);  // pixel 3 of row 0 is all B
    Bytes out = decodePvrtc(data, false, 8, 8);
    // 3-bit alpha becomes 4 bits with a zero appended: 8 / 15 and 14 / 15.
    EXPECT_EQ(at(out, 8, 0, 0), (Pixel{255, 0, 255, level(8, 15)}));
    // 4-bit blue 8 widens to 5 bits as 17.
    EXPECT_EQ(at(out, 8, 3, 0), (Pixel{0, 255, level(17, 31), level(14, 15)}));
}

TEST(PVRTCTest, ColoursBlendBilinearlyBetweenBlockCentres) {
    // Block (0, 0) white, the three others black, all showing colour A.
    Bytes data = uniform(4, 0, opaqueA(0, 0, 0));
    putWord(data, 0, 0, opaqueA(31, 31, 15));
    Bytes out = decodePvrtc(data, false, 8, 8);
    EXPECT_EQ(at(out, 8, 2, 2)[0], 255);           // the block's centre
    EXPECT_EQ(at(out, 8, 4, 2)[0], 128);           // halfway to the next centre
    EXPECT_EQ(at(out, 8, 0, 2)[0], 128);           // wrapping around the left edge
    EXPECT_EQ(at(out, 8, 3, 3)[0], level(9, 16));  // 3/4 x 3/4 of the way back
    EXPECT_EQ(at(out, 8, 0, 0)[0], level(4, 16));  // a quarter from each corner
    EXPECT_EQ(at(out, 8, 6, 6), (Pixel{0, 0, 0, 255}));
}

TEST(PVRTCTest, BlocksAreInMortonOrder) {
    // 4 x 2 blocks: y in bit 0, x in bit 1, the rest of x above.
    const int kIndex[2][4] = {{0, 2, 4, 6}, {1, 3, 5, 7}};
    for (bool twoBit : {false, true}) {
        const int bw = twoBit ? 8 : 4;
        Bytes data;
        for (int by = 0; by < 2; ++by)
            for (int bx = 0; bx < 4; ++bx)
                putWord(data, kIndex[by][bx], 0, opaqueA((bx + 4 * by) * 4 + 3, 0, 0));
        Bytes out = decodePvrtc(data, twoBit, 4 * bw, 8);
        for (int by = 0; by < 2; ++by)
            for (int bx = 0; bx < 4; ++bx)
                EXPECT_EQ(at(out, 4 * bw, bx * bw + bw / 2, by * 4 + 2)[0],
                          level((bx + 4 * by) * 4 + 3, 31))
                    << (twoBit ? "2bpp" : "4bpp") << " block " << bx << "," << by;
    }
}

TEST(PVRTCTest, TwoBitDirectModulation) {
    // One bit a pixel: row 0 picks B at x = 0, 2, 5, 7.
    const uint32_t colours = opaqueA(31, 0, 0) | opaqueB(0, 31, 31);
    Bytes out = decodePvrtc(uniform(4, 0xA5, colours), true, 16, 8);
    for (int x = 0; x < 8; ++x) {
        const bool b = (0xA5 >> x) & 1;
        EXPECT_EQ(at(out, 16, x, 0), b ? (Pixel{0, 255, 255, 255}) : (Pixel{255, 0, 0, 255})) << x;
    }
}

TEST(PVRTCTest, TwoBitInterpolatedModulation) {
    // Black (A) to white (B). Stored values sit where x + y is even; row 0's
    // four are 3 (all B), the rest 0. The other pixels average neighbours.
    const uint32_t colours = opaqueA(0, 0, 0) | opaqueB(31, 31, 31) | 1;

    // Low bit of the first value clear: averaging over all four neighbours.
    // Its high bit is repeated, so the first value is 3 as well.
    Bytes out = decodePvrtc(uniform(4, 0xFE, colours), true, 16, 8);
    EXPECT_EQ(at(out, 16, 0, 0)[0], 255);
    EXPECT_EQ(at(out, 16, 1, 0)[0], 128);  // (8 + 8 + 0 + 0 + 2) / 4 = 4
    EXPECT_EQ(at(out, 16, 7, 0)[0], 128);  // its right neighbour is the next block's
    EXPECT_EQ(at(out, 16, 0, 1)[0], 64);   // (8 + 0 + 0 + 0 + 2) / 4 = 2
    EXPECT_EQ(at(out, 16, 2, 1)[0], 64);

    // Low bit set, bit 20 clear: horizontal neighbours only.
    out = decodePvrtc(uniform(4, 0xFF, colours), true, 16, 8);
    EXPECT_EQ(at(out, 16, 1, 0)[0], 255);
    EXPECT_EQ(at(out, 16, 0, 1)[0], 0);

    // Low bit and bit 20 set: vertical only; bit 21 clear clears bit 20.
    out = decodePvrtc(uniform(4, 0xFF | 1u << 20, colours), true, 16, 8);
    EXPECT_EQ(at(out, 16, 1, 0)[0], 0);
    EXPECT_EQ(at(out, 16, 0, 1)[0], 128);
    EXPECT_EQ(at(out, 16, 4, 2)[0], 0);
}

TEST(PVRTCTest, SmallImagesDecodeAtTheMinimumAndCrop) {
    const uint32_t green = opaqueA(0, 31, 0);
    struct Row {
        bool twoBit;
        int w, h;
    };
    for (const Row& row : {Row{false, 1, 1}, Row{false, 4, 2}, Row{true, 1, 1}, Row{true, 3, 5}}) {
        ASSERT_EQ(TextureDecoder::getPVRTCSize(row.twoBit, row.w, row.h), 32u);
        Bytes out = decodePvrtc(uniform(4, 0, green), row.twoBit, row.w, row.h);
        ASSERT_EQ(out.size(), size_t(row.w) * row.h * 4);
        for (int y = 0; y < row.h; ++y)
            for (int x = 0; x < row.w; ++x)
                EXPECT_EQ(at(out, row.w, x, y), (Pixel{0, 255, 0, 255}));
    }
}

TEST(PVRTCTest, ShortOrUnevenDataIsRefused) {
    Bytes out(16 * 16 * 4);
    Bytes data(127, 0);
    EXPECT_THROW(TextureDecoder::decodePVRTC(data.data(), data.size(), false, 16, 16, out.data()),
                 gr::GraphicsException);
    // A size that is not a power of two would need more blocks than the
    // format's memory size holds: refused rather than read past.
    Bytes uneven(SurfaceFormat(SurfaceFormat::SURFACE_RGB_PVRTC_GL_4BPP).getMemoryUsage(12, 12));
    EXPECT_THROW(SurfaceFormat(SurfaceFormat::SURFACE_A8B8G8R8)
                     .copyPixels(out.data(), 12 * 4, SurfaceFormat(), nullptr,
                                 SurfaceFormat::SURFACE_RGB_PVRTC_GL_4BPP, uneven.data(), 0,
                                 SurfaceFormat(), nullptr, 12, 12),
                 gr::GraphicsException);
}

TEST(PVRTCTest, ConversionHonoursTheDestination) {
    // Decoded into 32-bit colour, then converted: B8G8R8 rows with padding.
    Bytes data = uniform(4, 0, opaqueA(31, 0, 0));
    const int pitch = 8 * 3 + 4;
    Bytes dst(pitch * 8, 0xEE);
    SurfaceFormat(SurfaceFormat::SURFACE_B8G8R8)
        .copyPixels(dst.data(), pitch, SurfaceFormat(), nullptr,
                    SurfaceFormat::SURFACE_RGBA_PVRTC_GL_4BPP, data.data(), 0, SurfaceFormat(),
                    nullptr, 8, 8);
    for (int y = 0; y < 8; ++y) {
        EXPECT_EQ(dst[y * pitch], 255);
        EXPECT_EQ(dst[y * pitch + 1], 0);
        EXPECT_EQ(dst[y * pitch + 23], 0);
        EXPECT_EQ(dst[y * pitch + 24], 0xEE);
    }
}

namespace {

Bytes decodeEtc(const Bytes& data, int w, int h) {
    Bytes out(static_cast<size_t>(w) * h * 4, 0xCD);
    TextureDecoder::decodeETC1(data.data(), data.size(), w, h, out.data());
    return out;
}

}  // namespace

TEST(ETC1Test, HandMadeBlock) {
    // Individual mode, no flip: base colours 4 bits each, left half (8, 4, 2),
    // right half (15, 4, 2), both with table 0 (2, 8). Pixels are numbered by
    // column (x * 4 + y); index bits are two big-endian 16-bit planes, the
    // high plane first. Pixel 0 takes index 2 (-2), pixel 15 index 3 (-8),
    // the others 0 (+2).
    const Bytes block = {0x8F, 0x44, 0x22, 0x00, 0x80, 0x01, 0x80, 0x00};
    Bytes out = decodeEtc(block, 4, 4);
    EXPECT_EQ(at(out, 4, 0, 0), (Pixel{134, 66, 32, 255}));
    EXPECT_EQ(at(out, 4, 1, 2), (Pixel{138, 70, 36, 255}));
    EXPECT_EQ(at(out, 4, 2, 0), (Pixel{255, 70, 36, 255}));
    EXPECT_EQ(at(out, 4, 3, 3), (Pixel{247, 60, 26, 255}));
}

TEST(ETC1Test, MatchesTheLibraryRoundTrip) {
    std::mt19937 random(7);
    for (auto size : {std::pair<int, int>{12, 12}, {6, 5}, {3, 1}, {1, 7}}) {
        const int w = size.first, h = size.second;
        Bytes rgb(static_cast<size_t>(w) * h * 3);
        for (uint8_t& b : rgb) b = uint8_t(random());
        Bytes encoded(etc1_get_encoded_data_size(w, h));
        ASSERT_EQ(encoded.size(),
                  SurfaceFormat(SurfaceFormat::SURFACE_ETC1_RGB_4BPP).getMemoryUsage(w, h));
        ASSERT_EQ(0, etc1_encode_image(rgb.data(), w, h, 3, w * 3, encoded.data()));
        Bytes expected(rgb.size());
        ASSERT_EQ(0, etc1_decode_image(encoded.data(), expected.data(), w, h, 3, w * 3));

        Bytes out = decodeEtc(encoded, w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* e = &expected[(static_cast<size_t>(y) * w + x) * 3];
                EXPECT_EQ(at(out, w, x, y), (Pixel{e[0], e[1], e[2], 255}))
                    << w << "x" << h << " at " << x << "," << y;
            }
    }
    // A flat colour survives the round trip closely.
    Bytes flat(8 * 8 * 3);
    for (size_t i = 0; i < flat.size(); i += 3) flat[i] = 200, flat[i + 1] = 100, flat[i + 2] = 50;
    Bytes encoded(etc1_get_encoded_data_size(8, 8));
    ASSERT_EQ(0, etc1_encode_image(flat.data(), 8, 8, 3, 24, encoded.data()));
    Pixel p = at(decodeEtc(encoded, 8, 8), 8, 5, 6);
    EXPECT_NEAR(p[0], 200, 4);
    EXPECT_NEAR(p[1], 100, 4);
    EXPECT_NEAR(p[2], 50, 4);
}

TEST(ETC1Test, ShortDataIsRefusedAndDestinationsHonoured) {
    Bytes out(6 * 5 * 4);
    Bytes data(31, 0);
    EXPECT_THROW(TextureDecoder::decodeETC1(data.data(), data.size(), 6, 5, out.data()),
                 gr::GraphicsException);

    // Into R5G6B5 with padded rows: the flat block of the hand test's left half.
    const Bytes block = {0x88, 0x44, 0x22, 0x00, 0x00, 0x00, 0x00, 0x00};
    const int pitch = 4 * 2 + 2;
    Bytes dst(pitch * 4, 0xEE);
    SurfaceFormat(SurfaceFormat::SURFACE_R5G6B5)
        .copyPixels(dst.data(), pitch, SurfaceFormat(), nullptr,
                    SurfaceFormat::SURFACE_ETC1_RGB_4BPP, block.data(), 0, SurfaceFormat(), nullptr,
                    4, 4);
    // (138, 70, 36) as 5, 6, 5 bits: 17, 17, 4.
    const uint16_t expected = 17 << 11 | 17 << 5 | 4;
    EXPECT_EQ(dst[0] | dst[1] << 8, expected);
    EXPECT_EQ(dst[pitch * 3 + 6] | dst[pitch * 3 + 7] << 8, expected);
    EXPECT_EQ(dst[8], 0xEE);
}
