/*
 * Checks that the image reader refuses images by their declared size. Small fixture files whose
 * headers claim large dimensions must fail in the constructor with a budget message, after reading
 * under 1000 bytes of the stream. The helpers build such files in two ways: through the PNG
 * fixture with a large width and height, or by patching the frame header of a real 8 by 8 JPEG. A
 * second test passes caller Limits for the largest side and the byte budget, and shows that every
 * PVR mip level counts towards the budget.
 */
#include "Fixtures.h"

#include <img/ImageReader.h>

#include <gtest/gtest.h>

#include <png.h>

namespace {

using namespace fixtures;
using SF = gr::SurfaceFormat;

// Builds a PNG description of the given size and layout. Palette images get a two-entry palette so
// that the file is valid for its colour type.
Png zeroPng(int width, int height, int colorType, int depth) {
    Png p;
    p.width = width;
    p.height = height;
    p.colorType = colorType;
    p.bitDepth = depth;
    p.zeroRows = true;
    if (colorType == PNG_COLOR_TYPE_PALETTE) p.palette = {0, 0, 0, 255, 255, 255};
    return p;
}

// A small baseline JPEG whose frame header claims another size.
Bytes jpegOfSize(int width, int height) {
    // Starts from a genuine 8 by 8, three-component JPEG so that everything but the size is
    // decodable. The forward search from byte 2 relies on that file containing an FF C0 frame
    // marker.
    Bytes file = makeJpeg(8, 8, 3, Bytes(8 * 8 * 3, 128));
    size_t sof = 2;
    while (!(file[sof] == 0xFF && file[sof + 1] == 0xC0)) ++sof;
    // After FF C0 come a two-byte length and a one-byte precision, so the height is big-endian at
    // offsets 5 and 6 and the width at 7 and 8.
    file[sof + 5] = uint8_t(height >> 8);
    file[sof + 6] = uint8_t(height);
    file[sof + 7] = uint8_t(width >> 8);
    file[sof + 8] = uint8_t(width);
    return file;
}

// Builds the expected refusal text. 134217728 is the default budget of 128 MiB, so the byte count
// of each case must exceed it.
std::string budgetMessage(const std::string& name, const std::string& size,
                          unsigned long long bytes) {
    return "Image " + name + " of " + size + " pixels takes " + std::to_string(bytes) +
           " bytes decoded, more than the budget of 134217728 bytes";
}

// Small files that describe hundreds of megabytes of pixels are refused from
// their header: the reader reads no further than the start of the pixels.
TEST(ImageLimitsTest, ImagesOverTheBudgetAreRefusedFromTheirHeader) {
    Bmp bmp;
    bmp.width = 8192;
    bmp.height = 8192;
    Tga tga;
    tga.imageType = 10;  // run-length encoded
    tga.width = 8192;
    tga.height = 8192;
    tga.depth = 32;
    Pvr3 pvr;
    pvr.formatLow = channelLetters("rgba");
    pvr.formatHigh = channelBits(8, 8, 8, 8);
    pvr.width = 8192;
    pvr.height = 4096;
    pvr.mips = 2;  // 128 MiB and a quarter of it more

    // Each byte count is width times height times decoded bytes per pixel: gray1 is 16384 × 16384
    // × 1 = 268435456; rgba is 8192 × 8192 × 4 = 268435456; JPEG and BMP are 8192 × 8192 × 3 =
    // 201326592. The PVR top level is 8192 × 4096 × 4 = 134217728, plus 4096 × 2048 × 4 = 33554432
    // for its second level, giving 167772160.
    struct Case {
        const char* name;
        Bytes file;
        io::FileFormat format;
        std::string size;
        unsigned long long bytes;
    } cases[] = {
        // 1-bit palette rows expand to 24-bit colour: 32 KB become 768 MiB.
        {"palette1.png", makePng(zeroPng(16384, 16384, PNG_COLOR_TYPE_PALETTE, 1)),
         io::FILEFORMAT_PNG, "16384x16384", 805306368},
        {"gray1.png", makePng(zeroPng(16384, 16384, PNG_COLOR_TYPE_GRAY, 1)), io::FILEFORMAT_PNG,
         "16384x16384", 268435456},
        {"rgba.png", makePng(zeroPng(8192, 8192, PNG_COLOR_TYPE_RGB_ALPHA, 8)), io::FILEFORMAT_PNG,
         "8192x8192", 268435456},
        {"big.jpg", jpegOfSize(8192, 8192), io::FILEFORMAT_JPG, "8192x8192", 201326592},
        {"big.bmp", makeBmp(bmp), io::FILEFORMAT_BMP, "8192x8192", 201326592},
        {"big.tga", makeTga(tga), io::FILEFORMAT_TGA, "8192x8192", 268435456},
        {"big.pvr", makePvr3(pvr), io::FILEFORMAT_PVR, "8192x4096", 167772160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The inputs must stay small, so that the refusal can only come from the header and not
        // from a file of matching size.
        EXPECT_LT(c.file.size(), 300000u);
        lang::Ptr<NamedStream> in = new NamedStream(c.file, c.name);
        EXPECT_EQ(messageOf([&] { img::ImageReader reader(in, c.format); }),
                  budgetMessage(c.name, c.size, c.bytes));
        // A position under 1000 shows that the constructor stopped at the header instead of
        // pulling in pixel data.
        EXPECT_LT(in->position(), 1000u);
    }
}

TEST(ImageLimitsTest, TheCallerSetsTheLargestSideAndTheBudget) {
    img::ImageReader::Limits limits;
    // maxSize bounds each side and maxBytes bounds the decoded total. 64 × 32 × 4 = 8192, so 64x32
    // RGBA fits exactly.
    limits.maxSize = 64;
    limits.maxBytes = 64 * 32 * 4;
    const Bytes rgba64x32 = makePng(zeroPng(64, 32, PNG_COLOR_TYPE_RGB_ALPHA, 8));
    const Bytes rgba65x1 = makePng(zeroPng(65, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8));
    const Bytes rgba64x33 = makePng(zeroPng(64, 33, PNG_COLOR_TYPE_RGB_ALPHA, 8));
    auto read = [&](const Bytes& file, const img::ImageReader::Limits& l) {
        return messageOf([&] {
            img::ImageReader reader(new NamedStream(file, "f.png"), io::FILEFORMAT_PNG, l);
            readRgba(reader);
        });
    };
    // At the limits the image reads.
    EXPECT_EQ(read(rgba64x32, limits), "");
    // A width of 65 breaks the side limit even though 65 × 1 × 4 bytes fits the budget.
    EXPECT_EQ(read(rgba65x1, limits),
              "Image f.png is 65x1 pixels, larger than the largest texture (64x64)");
    // 64 × 33 × 4 = 8448 bytes, one row over 8192, while both sides stay within 64.
    EXPECT_EQ(read(rgba64x33, limits),
              "Image f.png of 64x33 pixels takes 8448 bytes decoded, more than the budget of 8192 "
              "bytes");
    // The default budget takes what the small ones need.
    EXPECT_EQ(read(rgba64x33, img::ImageReader::Limits()), "");

    // Every mip level counts.
    Pvr3 pvr;
    pvr.formatLow = channelLetters("rgba");
    pvr.formatHigh = channelBits(8, 8, 8, 8);
    pvr.width = 32;
    pvr.height = 32;
    pvr.mips = 2;
    pvr.data = Bytes((32 * 32 + 16 * 16) * 4, 0);
    // The budget now covers only the top level: 32 × 32 × 4 = 4096. Adding 16 × 16 × 4 = 1024 for
    // the second level gives the 5120 in the message.
    limits.maxBytes = 32 * 32 * 4;
    EXPECT_EQ(messageOf([&] {
                  img::ImageReader reader(new NamedStream(makePvr3(pvr), "f.pvr"),
                                          io::FILEFORMAT_PVR, limits);
              }),
              "Image f.pvr of 32x32 pixels takes 5120 bytes decoded, more than the budget of 4096 "
              "bytes");
}

}  // namespace
