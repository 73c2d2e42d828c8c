/*
 * Tests the BMP and TGA paths of img::ImageReader on files built in memory by makeBmp and makeTga
 * from Bmp and Tga descriptions. Each case opens the bytes as a stream and checks the format the
 * reader reports. It then reads the pixels top row first, either in the file's own format with
 * readNext or as RGBA with readRgba. Malformed headers and short streams are checked by the exact
 * exception text that messageOf catches, which includes the name passed to open.
 */
#include "Fixtures.h"

#include <img/ImageReader.h>
#include <io/IOException.h>

#include <gtest/gtest.h>

namespace {

using namespace fixtures;
using SF = gr::SurfaceFormat;

// --- BMP ---

// Two rows of three 24-bit pixels, bottom row first, padded to 12 bytes.
Bmp bmp24() {
    Bmp b;
    b.width = 3;
    b.height = 2;
    // Each pixel is stored blue, green, red, so bytes 3, 2, 1 are the pixel with red 1, and 9
    // pixel bytes take 3 padding bytes to reach 12.
    b.rows = {12, 11, 10, 15, 14, 13, 18, 17, 16, 0, 0, 0,   // bottom: 10.. 18
              3,  2,  1,  6,  5,  4,  9,  8,  7,  0, 0, 0};  // top: 1 .. 9
    return b;
}

TEST(BmpReaderTest, RowsComeBottomUpOrTopDown) {
    lang::Ptr<img::ImageReader> reader = open(makeBmp(bmp24()), io::FILEFORMAT_BMP);
    EXPECT_EQ(reader->format(), SF(SF::SURFACE_R8G8B8));
    // The file's own format: rows copied unconverted, flipped.
    EXPECT_EQ(readNext(*reader, SF::SURFACE_R8G8B8),
              (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13, 18, 17, 16}));

    // The first reader has used up its rows, so a new one is opened for the RGBA read, which swaps
    // the channels and adds alpha 255.
    reader = open(makeBmp(bmp24()), io::FILEFORMAT_BMP);
    EXPECT_EQ(readRgba(*reader), (Bytes{1,  2,  3,  255, 4,  5,  6,  255, 7,  8,  9,  255,
                                        10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 255}));

    Bmp topDown = bmp24();
    // A negative height marks a top-down file, so the height reads 2 and the first stored row, 10
    // to 18, now comes out first.
    topDown.height = -2;
    reader = open(makeBmp(topDown), io::FILEFORMAT_BMP);
    EXPECT_EQ(reader->surfaceHeight(), 2);
    EXPECT_EQ(readRgba(*reader), (Bytes{10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 255,
                                        1,  2,  3,  255, 4,  5,  6,  255, 7,  8,  9,  255}));
}

// Palette entry i stored blue i, green 2i, red 3i.
Bytes bmpPalette(int entries, int entryBytes) {
    Bytes map;
    for (int i = 0; i < entries; ++i) {
        // Entries are stored blue, green, red, with a fourth byte only in 4-byte entries. uint8_t
        // wraps, so entry 99 has red 297 - 256 = 41.
        map.insert(map.end(), {uint8_t(i), uint8_t(2 * i), uint8_t(3 * i)});
        if (entryBytes == 4) map.push_back(0);
    }
    return map;
}

Bytes paletteRgba(std::initializer_list<int> indices) {
    Bytes out;
    // paletteRgba wraps values the same way, so index 85 gives 255, 170, 85, 255.
    for (int i : indices) out.insert(out.end(), {uint8_t(3 * i), uint8_t(2 * i), uint8_t(i), 255});
    return out;
}

TEST(BmpReaderTest, EveryDepthReadsToItsPixels) {
    // Nine 4-bit pixels take 5 bytes, padded to rows of 8.
    Bmp p4;
    p4.width = 9;
    p4.height = 2;
    p4.bitsPerPixel = 4;
    p4.colorMap = bmpPalette(16, 4);
    // The high nibble is the first pixel of each byte, so 0x87 gives 8, then 7.
    p4.rows = {0x87, 0x65, 0x43, 0x21, 0x00, 0, 0, 0,   // bottom: 8 7 .. 0
               0x01, 0x23, 0x45, 0x67, 0x80, 0, 0, 0};  // top: 0 1 .. 8

    // Colours used 0: all 256 entries.
    Bmp p8;
    p8.width = 2;
    p8.bitsPerPixel = 8;
    p8.colorMap = bmpPalette(256, 4);
    p8.rows = {85, 1, 0, 0};

    Bmp p8Used = p8;
    // With 100 colours used, only 100 entries are stored, and index 99, the highest, must still
    // read.
    p8Used.colorsUsed = 100;
    p8Used.colorMap = bmpPalette(100, 4);
    p8Used.rows = {99, 1, 0, 0};

    Bmp core;
    // A 12-byte core header takes 3-byte palette entries.
    core.headerSize = 12;
    core.width = 2;
    core.bitsPerPixel = 8;
    core.colorMap = bmpPalette(256, 3);
    core.rows = {85, 2, 0, 0};

    Bmp r5;
    r5.width = 4;
    r5.bitsPerPixel = 16;
    r5.rows = {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x80, 0xFF, 0x7F};  // the attribute bit is ignored

    Bmp x8;
    x8.width = 2;
    x8.bitsPerPixel = 32;
    // Pixels are stored blue, green, red plus an unused byte, and they read with alpha 255.
    x8.rows = {3, 2, 1, 0, 6, 5, 4, 0};

    struct Case {
        const char* name;
        Bmp bmp;
        SF::SurfaceFormatType format;
        Bytes rgba;
    } cases[] = {
        {"p4", p4, SF::SURFACE_P4,
         paletteRgba({0, 1, 2, 3, 4, 5, 6, 7, 8, 8, 7, 6, 5, 4, 3, 2, 1, 0})},
        {"p8", p8, SF::SURFACE_P8, paletteRgba({85, 1})},
        {"p8Used", p8Used, SF::SURFACE_P8, paletteRgba({99, 1})},
        {"core", core, SF::SURFACE_P8, paletteRgba({85, 2})},
        {"r5g5b5",
         r5,
         SF::SURFACE_R5G5B5,
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}},
        {"x8r8g8b8", x8, SF::SURFACE_X8R8G8B8, {1, 2, 3, 255, 4, 5, 6, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lang::Ptr<img::ImageReader> reader = open(makeBmp(c.bmp), io::FILEFORMAT_BMP);
        EXPECT_EQ(reader->format(), SF(c.format));
        EXPECT_EQ(readRgba(*reader), c.rgba);
    }
}

TEST(BmpReaderTest, BadHeadersFailWithTheirMessage) {
    // Builds a file from bmp24 after applying the one change made by the given lambda.
    auto with = [](auto change) {
        Bmp b = bmp24();
        change(b);
        return makeBmp(b);
    };
    Bytes badId = makeBmp(bmp24());
    badId[1] = 'A';
    const Bytes good = makeBmp(bmp24());

    // The dataOffset case takes 4 from the usual offset, giving the 50 in its message. The
    // short-rows case fails on one 24-byte read of both 12-byte rows.
    struct Case {
        const char* name;
        Bytes file;
        std::string message;
    } cases[] = {
        {"id", badId, "BMP b.bmp header corrupted, id invalid"},
        {"header108", with([](Bmp& b) { b.headerSize = 108; }),
         "BMP b.bmp header corrupted, header wrong size"},
        {"header8", with([](Bmp& b) { b.headerSize = 8; }),
         "BMP b.bmp header corrupted, header wrong size"},
        {"header52", with([](Bmp& b) { b.headerSize = 52; }),
         "BMP b.bmp header corrupted, invalid compression (0)"},
        {"bits", with([](Bmp& b) { b.bitsPerPixel = 7; }),
         "BMP b.bmp header corrupted, invalid bits per pixel (7)"},
        {"coreBits", with([](Bmp& b) { b.headerSize = 12, b.bitsPerPixel = 16; }),
         "BMP b.bmp header corrupted, invalid bits per pixel (16)"},
        {"planes", with([](Bmp& b) { b.planes = 2; }),
         "BMP b.bmp header corrupted, invalid planes (2)"},
        {"compression", with([](Bmp& b) { b.compression = 1; }),
         "BMP b.bmp header corrupted, invalid compression (1)"},
        {"colors", with([](Bmp& b) { b.bitsPerPixel = 8, b.colorsUsed = 300; }),
         "BMP b.bmp header corrupted, invalid no of used colors (300)"},
        {"dataOffset", with([](Bmp& b) { b.extraOffset = -4; }),
         "BMP b.bmp header corrupted, invalid data offset (50)"},
        {"width0", with([](Bmp& b) { b.width = 0; }), "Invalid image size 0x2 in b.bmp"},
        {"wide", with([](Bmp& b) { b.width = 70000; }), "Invalid image size 70000x2 in b.bmp"},
        {"shortHeader", Bytes(good.begin(), good.begin() + 20),
         "Failed to read 36 bytes from b.bmp"},
        {"shortRows", Bytes(good.begin(), good.end() - 1), "Failed to read 24 bytes from b.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(messageOf([&] { readRgba(*open(c.file, io::FILEFORMAT_BMP, "b.bmp")); }),
                  c.message);
    }
}

TEST(BmpReaderTest, StreamOfUnknownLengthFailsAtTheShortRow) {
    Bytes file = makeBmp(bmp24());
    file.resize(file.size() - 4);
    // Here the stream's length is unknown, so rows are read one at a time and the failure comes at
    // a single 12-byte row.
    lang::Ptr<img::ImageReader> reader =
        new img::ImageReader(new NamedStream(file, "b.bmp", false), io::FILEFORMAT_BMP);
    EXPECT_EQ(messageOf([&] { readRgba(*reader); }), "Failed to read 12 bytes from b.bmp");
}

// --- TGA ---

Tga tga24(int descriptor) {
    Tga t;
    t.width = 2;
    t.height = 2;
    t.descriptor = descriptor;
    t.data = {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10};  // stored rows: 1..6, then 7..12
    return t;
}

TEST(TgaReaderTest, RowOrderFollowsDescriptorBit5) {
    // With bit 5 clear, rows are stored bottom-up, so the second stored row, 7 to 12, comes first.
    lang::Ptr<img::ImageReader> reader = open(makeTga(tga24(0)), io::FILEFORMAT_TGA);
    EXPECT_EQ(reader->format(), SF(SF::SURFACE_R8G8B8));
    EXPECT_EQ(readRgba(*reader),
              (Bytes{7, 8, 9, 255, 10, 11, 12, 255, 1, 2, 3, 255, 4, 5, 6, 255}));

    reader = open(makeTga(tga24(0x20)), io::FILEFORMAT_TGA);
    EXPECT_EQ(readRgba(*reader),
              (Bytes{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}));
}

Bytes repeat(Bytes pixel, int n) {
    Bytes out;
    for (int i = 0; i < n; ++i) out.insert(out.end(), pixel.begin(), pixel.end());
    return out;
}

TEST(TgaReaderTest, RunLengthPacketsStopAtTheRowEnd) {
    Tga run;
    // Image type 10 is run-length coded: a header with its top bit set repeats one pixel (low 7
    // bits + 1) times, so 0xFF is a run of 128 and 0x89 a run of 10.
    run.imageType = 10;
    run.width = 10;
    run.height = 2;
    run.descriptor = 0x20;
    // A run of 128 fills the 10 pixels of row 0; row 1 starts a packet of its own.
    run.data = {0xFF, 30, 20, 10, 0x89, 3, 2, 1};

    // A raw packet of 12: its last two pixels are read and dropped.
    Tga raw = run;
    // 0x0B has its top bit clear, so it is a raw packet of 12 pixels; pixel i is stored with blue
    // i and reads as 0, 0, i, 255.
    raw.data = {0x0B};
    for (int i = 0; i < 12; ++i) raw.data.insert(raw.data.end(), {uint8_t(i), 0, 0});
    raw.data.insert(raw.data.end(), {0x89, 3, 2, 1});

    Bytes rawRow;
    for (int i = 0; i < 10; ++i) rawRow.insert(rawRow.end(), {0, 0, uint8_t(i), 255});

    struct Case {
        const char* name;
        Tga tga;
        Bytes rgba;
    } cases[] = {
        {"run", run, repeat({10, 20, 30, 255}, 10)},
        {"raw", raw, rawRow},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes expected = c.rgba;
        // Both cases share the second row, ten pixels of 1, 2, 3.
        const Bytes second = repeat({1, 2, 3, 255}, 10);
        expected.insert(expected.end(), second.begin(), second.end());
        EXPECT_EQ(readRgba(*open(makeTga(c.tga), io::FILEFORMAT_TGA)), expected);
    }
}

TEST(TgaReaderTest, EveryDepthReadsToItsPixels) {
    Tga r5;
    r5.width = 2;
    r5.depth = 16;
    // Both pixels read with alpha 255, so the attribute bit never reaches alpha.
    r5.data = {0xFF, 0x7F, 0x00, 0xFC};  // white without the attribute bit, red with it

    Tga a8;
    a8.width = 2;
    a8.depth = 32;
    // Alpha comes through as stored, 4 and 0, and the colour of the pixel with alpha 0 is kept.
    a8.data = {3, 2, 1, 4, 7, 6, 5, 0};

    Tga mapped;
    mapped.colorMapType = 1;
    mapped.imageType = 1;
    mapped.colorMapLength = 3;
    mapped.entryBits = 24;
    mapped.colorMap = {3, 2, 1, 6, 5, 4, 9, 8, 7};
    mapped.width = 3;
    mapped.depth = 8;
    // The five bytes of image id come before the colour map and must be skipped, so indices 2, 0,
    // 1 pick the third, first and second entries.
    mapped.idLength = 5;
    mapped.data = {2, 0, 1};

    // 16-bit entries hold five bits per channel, red highest.
    Tga mapped16 = mapped;
    mapped16.entryBits = 16;
    // The third entry holds 16 of 31 in each channel, which reads as 132.
    mapped16.colorMap = {0x00, 0x7C, 0xE0, 0x03, 0x10, 0x42};

    Tga gray;
    // Type 3 is grayscale, reported as P8 with each byte repeated in red, green and blue.
    gray.imageType = 3;
    gray.width = 2;
    gray.depth = 8;
    gray.data = {77, 200};

    struct Case {
        const char* name;
        Tga tga;
        SF::SurfaceFormatType format;
        Bytes rgba;
    } cases[] = {
        {"r5g5b5", r5, SF::SURFACE_R5G5B5, {255, 255, 255, 255, 255, 0, 0, 255}},
        {"a8r8g8b8", a8, SF::SURFACE_A8R8G8B8, {1, 2, 3, 4, 5, 6, 7, 0}},
        {"mapped", mapped, SF::SURFACE_P8, {7, 8, 9, 255, 1, 2, 3, 255, 4, 5, 6, 255}},
        {"mapped16",
         mapped16,
         SF::SURFACE_P8,
         {132, 132, 132, 255, 255, 0, 0, 255, 0, 255, 0, 255}},
        {"gray", gray, SF::SURFACE_P8, {77, 77, 77, 255, 200, 200, 200, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lang::Ptr<img::ImageReader> reader = open(makeTga(c.tga), io::FILEFORMAT_TGA);
        EXPECT_EQ(reader->format(), SF(c.format));
        EXPECT_EQ(readRgba(*reader), c.rgba);
    }
}

TEST(TgaReaderTest, BadHeadersFailWithTheirMessage) {
    auto with = [](auto change) {
        Tga t = tga24(0);
        change(t);
        return makeTga(t);
    };
    const Bytes good = makeTga(tga24(0));
    Tga rle = tga24(0);
    rle.imageType = 10;
    // The run header is followed by too few bytes for its pixel, so the read falls short.
    rle.data = {0x81, 1, 2};

    // A bad colour map type, depth or descriptor is reported as invalid bits per pixel. A colour
    // map type of 1 with the rest of the map left as tga24 has it is reported as an invalid map
    // type.
    struct Case {
        const char* name;
        Bytes file;
        std::string message;
    } cases[] = {
        {"mapType", with([](Tga& t) { t.colorMapType = 2; }), "Invalid bits per pixel in t.tga"},
        {"depth12", with([](Tga& t) { t.depth = 12; }), "Invalid bits per pixel in t.tga"},
        {"depth40", with([](Tga& t) { t.depth = 40; }), "Invalid bits per pixel in t.tga"},
        {"descriptor", with([](Tga& t) { t.descriptor = 0x40; }),
         "Invalid bits per pixel in t.tga"},
        {"mapLength",
         with([](Tga& t) { t.colorMapType = 1, t.colorMapLength = 300, t.entryBits = 24; }),
         "Invalid color map length in t.tga"},
        {"mapFirst", with([](Tga& t) {
             t.colorMapType = 1, t.colorMapLength = 2, t.entryBits = 24, t.firstEntry = 1;
         }),
         "Invalid color map length in t.tga"},
        {"mapMissing", with([](Tga& t) { t.colorMapType = 1; }), "Invalid color map type in t.tga"},
        {"width0", with([](Tga& t) { t.width = 0; }), "Invalid image size 0x2 in t.tga"},
        {"shortHeader", Bytes(good.begin(), good.begin() + 10),
         "Failed to read 18 bytes from t.tga"},
        {"shortRows", Bytes(good.begin(), good.end() - 1), "Failed to read 12 bytes from t.tga"},
        {"shortRle", makeTga(rle), "Failed to read 8 bytes from t.tga"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(messageOf([&] { readRgba(*open(c.file, io::FILEFORMAT_TGA, "t.tga")); }),
                  c.message);
    }
}

}  // namespace
