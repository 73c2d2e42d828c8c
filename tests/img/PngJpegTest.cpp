/*
 * Exercises the image reader on PNG and JPEG files built by the fixtures. It covers which surface
 * format each PNG layout maps to and the pixels it yields once converted to A8B8G8R8, how
 * readSurface treats destination size and pitch, and which message each broken file produces. A
 * reader delivers its one surface a single time: after it has been read, or after a read failed,
 * the next read reports that no surface is left. JPEG cases compare against decodeJpeg, the
 * fixture's own decode of the same file, and ImgLog captures what the reader logs under the tag
 * img.
 */
#include "Fixtures.h"

#include <img/ImageReader.h>
#include <io/IOException.h>
#include <lang/log.h>

#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

namespace {

using namespace fixtures;
using SF = gr::SurfaceFormat;

// A 2 by 2 image as 8-bit RGB rows: red, green / blue, grey-blue.
const Bytes RGB = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};

// GIF is not among the kinds the reader opens, and the message carries the stream name given to
// open.
TEST(ImageReaderTest, UnsupportedFileKindNamesTheStream) {
    EXPECT_EQ(messageOf([] { open(Bytes(64, 0), io::FILEFORMAT_GIF, "a.gif"); }),
              "Unsupported image file format while reading a.gif");
}

TEST(ImageReaderTest, HelpersReadLittleEndian) {
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05};
    // Offset 1 skips the first byte. Bytes 02 03 read little-endian give 0x0302, and 02 03 04 05
    // give 0x05040302.
    EXPECT_EQ(img::ImageReader::getUInt16LE(bytes, 1), 0x0302u);
    EXPECT_EQ(img::ImageReader::getUInt32LE(bytes, 1), 0x05040302u);

    // Blue, green, red (, alpha) in the file; red, green, blue, alpha in memory.
    lang::Ptr<io::InputStream> in = new NamedStream({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "map");
    unsigned char palette[12] = {};
    // Two three-byte entries consume bytes 1 to 6. Each entry is reversed from blue, green, red
    // into red, green, blue, and the fourth byte of each expected entry is 0.
    img::ImageReader::readColorMap(in, 3, 2, palette);
    EXPECT_EQ(Bytes(palette, palette + 8), (Bytes{3, 2, 1, 0, 6, 5, 4, 0}));
    // The stream now holds only 4 bytes, but two four-byte entries need 8, so the read fails and
    // names the stream.
    EXPECT_EQ(messageOf([&] { img::ImageReader::readColorMap(in, 4, 2, palette); }),
              "Failed to read 8 bytes from map");
}

// --- PNG ---

Bytes gradient(int w, int h, int components) {
    // Each sample is x × 4 + y × 2 + c × 50 taken modulo 256, so the values vary with position and
    // channel.
    Bytes b(size_t(w) * h * components);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < components; ++c)
                b[(size_t(y) * w + x) * components + c] = uint8_t(x * 4 + y * 2 + c * 50);
    return b;
}

// One row of the PNG table: the fixture description, the surface format the reader must report,
// and the expected converted pixels.
struct PngCase {
    const char* name;
    Png png;
    SF::SurfaceFormatType format;
    Bytes rgba;  // the 2 by 2 image read as A8B8G8R8
};

// Every table case is 2 by 2, so the pixels must hold exactly the packed rows for that colour type
// and depth.
Png png(int colorType, int depth, Bytes pixels) {
    Png p;
    p.width = 2;
    p.height = 2;
    p.colorType = colorType;
    p.bitDepth = depth;
    p.pixels = std::move(pixels);
    return p;
}

// The default empty trns adds no transparency to the palette.
Png withPalette(Png p, Bytes palette, Bytes trns = {}) {
    p.palette = std::move(palette);
    p.trns = std::move(trns);
    return p;
}

std::vector<PngCase> pngCases() {
    // Holds the same colours as RGB, so palette index i yields pixel i of the reference image.
    const Bytes palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};
    Png interlaced = png(PNG_COLOR_TYPE_RGB, 8, RGB);
    interlaced.interlaced = true;
    Png rgb16 = png(PNG_COLOR_TYPE_RGB, 16,
                    {0xFF, 0xFF, 0, 0, 0,    0,    0,    0,    0xFF, 0xFF, 0,    0,
                     0,    0,    0, 0, 0xFF, 0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80});
    Png rgb16Key = rgb16;
    // A key of 0x8080 in all three channels matches only the last pixel, which the expected output
    // makes transparent.
    rgb16Key.trnsRgb[0] = 0x8080;
    rgb16Key.trnsRgb[1] = 0x8080;
    rgb16Key.trnsRgb[2] = 0x8080;
    const Png gray2 = png(PNG_COLOR_TYPE_GRAY, 2, {0x10, 0xB0});  // levels 0 1 / 2 3
    // A colour key makes its pixels transparent at every depth.
    Png grayKey = png(PNG_COLOR_TYPE_GRAY, 8, {0, 100, 200, 255});
    // Level 100 matches the second pixel, whose expected alpha is 0.
    grayKey.trnsGray = 100;
    Png gray2Key = gray2;
    // Level 2 of the two-bit image scales to 170 (2 × 85), and that pixel is the one made
    // transparent.
    gray2Key.trnsGray = 2;
    Png rgbKey = png(PNG_COLOR_TYPE_RGB, 8, RGB);
    // The key 0, 255, 0 matches the green second pixel.
    rgbKey.trnsRgb[0] = 0;
    rgbKey.trnsRgb[1] = 255;
    rgbKey.trnsRgb[2] = 0;
    // Text chunks are skipped.
    Png text = png(PNG_COLOR_TYPE_RGB, 8, RGB);
    // A 3000-byte text chunk sits among the image chunks, and the pixels must come out as for
    // plain rgb.
    text.text = std::string(3000, 'x');
    return {
        {"rgb",
         png(PNG_COLOR_TYPE_RGB, 8, RGB),
         SF::SURFACE_B8G8R8,
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 255}},
        {"interlaced",
         interlaced,
         SF::SURFACE_B8G8R8,
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 255}},
        {"rgba",
         png(PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}),
         SF::SURFACE_A8B8G8R8,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"gray",
         png(PNG_COLOR_TYPE_GRAY, 8, {0, 100, 200, 255}),
         SF::SURFACE_L8,
         {0, 0, 0, 255, 100, 100, 100, 255, 200, 200, 200, 255, 255, 255, 255, 255}},
        {"grayKey",
         grayKey,
         SF::SURFACE_A8L8,
         {0, 0, 0, 255, 100, 100, 100, 0, 200, 200, 200, 255, 255, 255, 255, 255}},
        {"gray2bitKey",
         gray2Key,
         SF::SURFACE_A8L8,
         {0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 0, 255, 255, 255, 255}},
        {"rgbKey",
         rgbKey,
         SF::SURFACE_A8B8G8R8,
         {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 255, 10, 20, 30, 255}},
        {"text",
         text,
         SF::SURFACE_B8G8R8,
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 255}},
        {"grayAlpha",
         png(PNG_COLOR_TYPE_GRAY_ALPHA, 8, {0, 10, 100, 20, 200, 30, 255, 40}),
         SF::SURFACE_A8L8,
         {0, 0, 0, 10, 100, 100, 100, 20, 200, 200, 200, 30, 255, 255, 255, 40}},
        {"gray2bit",
         gray2,
         SF::SURFACE_L8,
         {0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255}},
        {"palette8",
         withPalette(png(PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2, 3}), palette),
         SF::SURFACE_P8,
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 255}},
        // Entries past the end of the transparency chunk stay opaque.
        {"palette8ShortTrns",
         withPalette(png(PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2, 3}), palette, {0, 128}),
         SF::SURFACE_P8,
         {255, 0, 0, 0, 0, 255, 0, 128, 0, 0, 255, 255, 10, 20, 30, 255}},
        // Low-depth palettes are expanded to colour, not kept paletted.
        {"palette4",
         withPalette(png(PNG_COLOR_TYPE_PALETTE, 4, {0x01, 0x23}), palette),
         SF::SURFACE_B8G8R8,
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 255}},
        {"palette4Trns",
         withPalette(png(PNG_COLOR_TYPE_PALETTE, 4, {0x01, 0x23}), palette, {7}),
         SF::SURFACE_A8B8G8R8,
         {255, 0, 0, 7, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 255}},
        // 16-bit samples come down to 8 bits.
        {"rgb16",
         rgb16,
         SF::SURFACE_B8G8R8,
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 128, 128, 128, 255}},
        {"rgb16Trns",
         rgb16Key,
         SF::SURFACE_A8B8G8R8,
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 128, 128, 128, 0}},
    };
}

TEST(PngReaderTest, EveryLayoutReadsToItsPixels) {
    // Each layout must report its format and a single 2 by 2 level, then give the listed pixels
    // once converted.
    for (const PngCase& c : pngCases()) {
        SCOPED_TRACE(c.name);
        lang::Ptr<img::ImageReader> reader = open(makePng(c.png), io::FILEFORMAT_PNG);
        EXPECT_EQ(reader->format(), SF(c.format));
        EXPECT_EQ(reader->mipLevels(), 1);
        EXPECT_EQ(reader->surfaceWidth(), 2);
        EXPECT_EQ(reader->surfaceHeight(), 2);
        EXPECT_EQ(readRgba(*reader), c.rgba);
    }
}

TEST(PngReaderTest, PalettedImageKeepsItsIndicesInItsOwnFormat) {
    // Indices 3 2 1 0 with an eight-bit palette. Read in its own P8 format, the reader returns the
    // indices themselves, not colours.
    const Png p = withPalette(png(PNG_COLOR_TYPE_PALETTE, 8, {3, 2, 1, 0}), RGB);
    lang::Ptr<img::ImageReader> reader = open(makePng(p), io::FILEFORMAT_PNG);
    EXPECT_EQ(readNext(*reader, SF::SURFACE_P8), (Bytes{3, 2, 1, 0}));
}

TEST(PngReaderTest, SurfaceIsDeliveredOnceAndNoLargerThanItIs) {
    lang::Ptr<img::ImageReader> reader =
        open(makePng(png(PNG_COLOR_TYPE_RGB, 8, RGB)), io::FILEFORMAT_PNG, "x.png");
    // The image is 2 by 2, so a 3 by 2 destination is refused with the stream name.
    uint8_t big[64];
    EXPECT_EQ(
        messageOf([&] { reader->readSurface(big, 12, 3, 2, SF::SURFACE_A8B8G8R8, nullptr, SF()); }),
        "Invalid destination of 3x2 pixels for x.png");
    // A smaller rectangle is the top left of the image.
    reader->readSurface(big, 4, 1, 2, SF::SURFACE_A8B8G8R8, nullptr, SF());
    EXPECT_EQ(Bytes(big, big + 8), (Bytes{255, 0, 0, 255, 0, 0, 255, 255}));
    EXPECT_EQ(messageOf([&] { readRgba(*reader); }), "No surface left to read in x.png");
}

TEST(PngReaderTest, OwnFormatHonoursTheDestinationPitch) {
    lang::Ptr<img::ImageReader> reader =
        open(makePng(png(PNG_COLOR_TYPE_RGB, 8, RGB)), io::FILEFORMAT_PNG);
    // Filled with 0xCD so that any byte the reader must not touch stays visible.
    Bytes out(16, 0xCD);
    // A pitch of 8 with 2 × 3 = 6 bytes per row leaves two bytes at the end of each row, which
    // must keep 0xCD.
    reader->readSurface(out.data(), 8, 2, 2, SF::SURFACE_B8G8R8, nullptr, SF());
    EXPECT_EQ(out, (Bytes{255, 0, 0, 0, 255, 0, 0xCD, 0xCD, 0, 0, 255, 10, 20, 30, 0xCD, 0xCD}));
}

TEST(ImageReaderTest, FailedReadLeavesTheReaderUnusable) {
    // A 64 by 64 gradient gives the file enough image data for the flipped byte to land inside it.
    Png big = png(PNG_COLOR_TYPE_RGB, 8, gradient(64, 64, 3));
    big.width = big.height = 64;
    Bytes png = makePng(big);
    png[png.size() - 30] ^= 0xFF;  // in the image data
    // The JPEG variant drops the last third of the file.
    const Bytes jpeg = makeJpeg(64, 64, 3, gradient(64, 64, 3));
    struct Case {
        io::FileFormat format;
        Bytes file;
    } cases[] = {
        {io::FILEFORMAT_PNG, png},
        {io::FILEFORMAT_JPG, Bytes(jpeg.begin(), jpeg.end() - jpeg.size() / 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(io::toString(c.format));
        lang::Ptr<img::ImageReader> reader = open(c.file, c.format, "cut");
        // Each target format gets a fresh reader. Both the reader's own format and the converted
        // A8B8G8R8 path must fail once and then refuse further reads.
        for (SF::SurfaceFormatType format : {reader->format().type(), SF::SURFACE_A8B8G8R8}) {
            lang::Ptr<img::ImageReader> r = open(c.file, c.format, "cut");
            // Any message will do for the first failure. The check that matters is that the second
            // read reports no surface left.
            EXPECT_NE(messageOf([&] { readNext(*r, format); }), "");
            EXPECT_EQ(messageOf([&] { readNext(*r, format); }), "No surface left to read in cut");
        }
    }
}

TEST(PngReaderTest, BadFilesFailWithTheirName) {
    const Bytes good = makePng(png(PNG_COLOR_TYPE_RGB, 8, RGB));
    Bytes badCrc = good;
    // Byte 29 is the first CRC byte of IHDR: the 8 signature bytes come first, then the length,
    // type and 13 data bytes fill bytes 8 to 28.
    badCrc[29] ^= 0xFF;  // the IHDR checksum
    Bytes truncated(good.begin(), good.end() - 20);

    // A 16384 by 16384 header with a few bytes of data: refused before the
    // 800 MB buffer is made.
    Bytes huge = makePng(png(PNG_COLOR_TYPE_RGB, 8, RGB));
    // Bytes 16 to 19 hold the width and 20 to 23 the height, big-endian. 00 00 40 00 is 16384 for
    // both.
    for (int at : {16, 20}) {
        huge[at] = 0;
        huge[at + 1] = 0;
        huge[at + 2] = 0x40;
        huge[at + 3] = 0;
    }
    // The CRC covers the chunk type and data, bytes 12 to 28, 17 bytes in all, and is stored
    // big-endian at 29. The header therefore still passes its check, and the size is what fails.
    const uint32_t crc = uint32_t(crc32(crc32(0, nullptr, 0), huge.data() + 12, 17));
    for (int i = 0; i < 4; ++i) huge[29 + i] = uint8_t(crc >> (24 - 8 * i));

    Bytes tooWide = huge;
    // Byte 18 is the second-lowest width byte, so 0x4000 becomes 0x4100. The CRC is then
    // recomputed for the changed header.
    tooWide[18] = 0x41;  // 16640 pixels
    const uint32_t crc2 = uint32_t(crc32(crc32(0, nullptr, 0), tooWide.data() + 12, 17));
    for (int i = 0; i < 4; ++i) tooWide[29 + i] = uint8_t(crc2 >> (24 - 8 * i));

    struct Case {
        const char* name;
        Bytes file;
        std::string message;
    } cases[] = {
        {"notPng", Bytes(good.begin() + 1, good.end()),
         "png_check_sig failed while loading \"f.png\". File is not png?"},
        {"empty", {}, "Failed to read 8 bytes from f.png"},
        {"badCrc", badCrc, "PNG f.png reading failed: IHDR: CRC error"},
        {"truncated", truncated, "PNG f.png reading failed: IDAT chunk of "},
        {"huge", huge, "PNG f.png is too short for 16384x16384 pixels"},
        {"tooWide", tooWide, "Invalid image size 16640x16384 in f.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string message;
        try {
            // open and readRgba both run inside the try, so a failure in either is captured. Only
            // a prefix of the message is compared, because the truncated case's message continues
            // with detail not listed here.
            lang::Ptr<img::ImageReader> reader = open(c.file, io::FILEFORMAT_PNG, "f.png");
            readRgba(*reader);
        } catch (const io::IOException& e) {
            message = e.what();
        }
        EXPECT_EQ(message.substr(0, c.message.size()), c.message);
        // Every message must carry the file name, whichever step produced it.
        EXPECT_NE(message.find("f.png"), std::string::npos) << message;
    }
}

// The signature and header of a PNG, then a chunk of the given type whose
// length claims a gigabyte, and 16 bytes of it: 57 bytes in all.
Bytes hugeChunk(const char* type) {
    const Bytes good = makePng(png(PNG_COLOR_TYPE_RGB, 8, RGB));
    // The first 33 bytes are the signature and the 25-byte IHDR chunk. Then come four length bytes
    // of 0x40000000 (1073741824), the four-letter type, and 'x' padding up to 57 bytes, which is
    // 16 bytes of chunk data.
    Bytes file(good.begin(), good.begin() + 33);
    for (int shift : {24, 16, 8, 0}) file.push_back(uint8_t(0x40000000u >> shift));
    file.insert(file.end(), type, type + 4);
    file.resize(57, 'x');
    return file;
}

TEST(PngReaderTest, ChunkLongerThanTheFileIsNeverBuffered) {
    // Text chunks, other ancillary chunks and a private chunk type all pass through the same
    // length check.
    for (const char* type : {"tEXt", "zTXt", "iTXt", "sCAL", "sPLT", "pCAL", "prVt"}) {
        SCOPED_TRACE(type);
        const Bytes file = hugeChunk(type);
        // With the stream length known, the claimed length is compared against what remains and
        // refused before any buffer of that size exists.
        EXPECT_EQ(messageOf([&] { open(file, io::FILEFORMAT_PNG, "f.png"); }),
                  std::string("PNG f.png reading failed: ") + type +
                      " chunk of 1073741824 bytes runs past the end of the file");
        // Where the length is not known the chunk is skipped in small reads.
        lang::Ptr<NamedStream> in = new NamedStream(file, "f.png", false);
        // Without a known length, the chunk is consumed until the stream runs out. Only the prefix
        // is checked because the count in the message varies, and largestRead confirms that no
        // single read exceeded 64 KiB.
        EXPECT_EQ(messageOf([&] { img::ImageReader reader(in, io::FILEFORMAT_PNG); }).substr(0, 15),
                  "Failed to read ");
        EXPECT_LE(in->largestRead(), 65536);
    }
}

TEST(PngReaderTest, StreamFailureInsideTheLibraryReachesTheCaller) {
    const Bytes good = makePng(png(PNG_COLOR_TYPE_RGB, 8, RGB));
    EXPECT_EQ(messageOf([&] {
                  // Only the first 40 bytes are served, so the stream fails while the library
                  // reads the header. The stream's own message comes out unchanged, with no PNG
                  // prefix.
                  img::ImageReader reader(new FailingStream(Bytes(good.begin(), good.begin() + 40)),
                                          io::FILEFORMAT_PNG);
              }),
              "disk gone");
}

// --- JPEG ---

// Keeps the messages the image library logs while it lives.
class ImgLog : public lang::log::Listener {
public:
    // Registers on construction and unregisters on destruction, so lines only collects while the
    // object lives. Messages with other tags are dropped.
    ImgLog() { lang::log::addListener(this); }
    ~ImgLog() { lang::log::removeListener(this); }
    void onLogEvent(const lang::log::Event& event) override {
        if (event.tag == "img") lines.push_back(event.message);
    }
    std::vector<std::string> lines;
};

// Where the last scan of a JPEG file starts (its SOS marker).
size_t lastScan(const Bytes& file) {
    // Searches backwards from the last position a two-byte marker can start, so the result is the
    // final FF DA marker.
    size_t at = file.size() - 2;
    while (!(file[at] == 0xFF && file[at + 1] == 0xDA)) --at;
    return at;
}

TEST(JpegReaderTest, ReadsWhatTheLibraryDecodes) {
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        // 37 by 21 is not a multiple of 8, so partial blocks at the right and bottom edges are
        // exercised.
        const Bytes file = makeJpeg(37, 21, 3, gradient(37, 21, 3), 90, progressive);
        // The expected pixels come from the fixture's decode of the same file. The test checks
        // that the reader passes on the library's output, not that it reproduces exact colours.
        const Bytes expected = decodeJpeg(file);

        lang::Ptr<img::ImageReader> reader = open(file, io::FILEFORMAT_JPG);
        EXPECT_EQ(reader->format(), SF(SF::SURFACE_B8G8R8));
        EXPECT_EQ(reader->surfaceWidth(), 37);
        EXPECT_EQ(reader->surfaceHeight(), 21);
        EXPECT_EQ(reader->mipLevels(), 1);
        EXPECT_EQ(readNext(*reader, SF::SURFACE_B8G8R8), expected);

        // Converted rows: the same colours, opaque.
        reader = open(file, io::FILEFORMAT_JPG);
        const Bytes rgba = readRgba(*reader);
        // Each three-byte pixel must match the first three bytes of its converted four-byte pixel,
        // and its alpha must be 255.
        for (size_t i = 0; i < expected.size() / 3; ++i) {
            ASSERT_EQ(Bytes(&rgba[4 * i], &rgba[4 * i + 3]),
                      Bytes(&expected[3 * i], &expected[3 * i + 3]));
            ASSERT_EQ(rgba[4 * i + 3], 255);
        }
        // The open helper, called without a name, uses test.img, as this message shows.
        EXPECT_EQ(messageOf([&] { readRgba(*reader); }), "No surface left to read in test.img");
    }
}

TEST(JpegReaderTest, BadFilesFailWithTheirName) {
    const Bytes baseline = makeJpeg(64, 64, 3, gradient(64, 64, 3));
    const Bytes progressive = makeJpeg(64, 64, 3, gradient(64, 64, 3), 90, true);
    const Bytes restarts = makeJpeg(64, 64, 3, gradient(64, 64, 3), 90, false, 1);
    Bytes garbage = baseline;
    // Bytes 2 to 199 become i × 37 modulo 256. The first two bytes are kept, so the failure comes
    // from a bad marker further in.
    for (size_t i = 2; i < 200; ++i) garbage[i] = uint8_t(i * 37);
    Bytes notJpeg = baseline;
    // The second byte 0x00 replaces the code that should follow the leading 0xFF.
    notJpeg[1] = 0x00;

    struct Case {
        const char* name;
        Bytes file;
        std::string message;
    } cases[] = {
        {"gray", makeJpeg(8, 8, 1, gradient(8, 8, 1)), "Grayscale JPG (p.jpg) is not supported"},
        {"cmyk", makeJpeg(8, 8, 4, gradient(8, 8, 4)), "CMYK JPG (p.jpg) is not supported"},
        // The library's reason follows the reader's own text.
        {"empty", {}, "JPEG p.jpg reading failed: Empty input file"},
        {"notJpeg", notJpeg, "JPEG p.jpg reading failed: Not a JPEG file: starts with 0xff 0x00"},
        {"garbage", garbage, "JPEG p.jpg reading failed: Unsupported marker type 0x24"},
        {"headerOnly", Bytes(baseline.begin(), baseline.begin() + 100),
         "JPEG p.jpg reading failed: JPEG datastream contains no image"},
        {"truncatedBaseline", Bytes(baseline.begin(), baseline.end() - baseline.size() / 3),
         "JPEG p.jpg is truncated"},
        {"truncatedProgressive",
         Bytes(progressive.begin(), progressive.end() - progressive.size() / 3),
         "JPEG p.jpg is truncated"},
        // A few bytes short of the end of the scan: the last blocks are made up.
        {"endOfScanMissing", Bytes(baseline.begin(), baseline.end() - 10),
         "JPEG p.jpg is truncated"},
        {"truncatedRestarts", Bytes(restarts.begin(), restarts.end() - restarts.size() / 3),
         "JPEG p.jpg is truncated"},
        // Every scan read is whole, but the last one is missing.
        {"lastScanMissing", Bytes(progressive.begin(), progressive.begin() + lastScan(progressive)),
         "JPEG p.jpg is truncated"},
    };
    // Each message is compared whole, so the reader's prefix and the library's reason must both
    // match exactly.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(messageOf([&] {
                      lang::Ptr<img::ImageReader> reader =
                          open(c.file, io::FILEFORMAT_JPG, "p.jpg");
                      readRgba(*reader);
                  }),
                  c.message);
    }
}

// Sets the size in the frame header (baseline or progressive) of a JPEG file.
Bytes withSize(Bytes file, int width, int height) {
    // Searches from byte 2 for FF C0 or FF C2. The same offsets as in jpegOfSize then hold the
    // height and the width.
    size_t sof = 2;
    while (!(file[sof] == 0xFF && (file[sof + 1] == 0xC0 || file[sof + 1] == 0xC2))) ++sof;
    file[sof + 5] = uint8_t(height >> 8);
    file[sof + 6] = uint8_t(height);
    file[sof + 7] = uint8_t(width >> 8);
    file[sof + 8] = uint8_t(width);
    return file;
}

TEST(JpegReaderTest, OversizedHeaderIsRefused) {
    const Bytes small = makeJpeg(8, 8, 3, gradient(8, 8, 3));
    // 8 × 20488 × 3 is under 500 KB, far below the default budget, so the refusal comes from the
    // height alone.
    EXPECT_EQ(messageOf([&] { open(withSize(small, 8, 20488), io::FILEFORMAT_JPG, "big.jpg"); }),
              "Invalid image size 8x20488 in big.jpg");
    // A progressive image buffers all its coefficients: 16384 by 16384 would
    // take 768 MB, more than the decoder is allowed even where the caller
    // allows the pixels.
    const Bytes progressive = makeJpeg(8, 8, 3, gradient(8, 8, 3), 90, true);
    img::ImageReader::Limits limits;
    // 1 GiB lets the 805306368 decoded bytes pass the pixel budget, which leaves the decoder's own
    // memory cap to refuse the file.
    limits.maxBytes = size_t(1) << 30;
    EXPECT_EQ(messageOf([&] {
                  img::ImageReader reader(
                      new NamedStream(withSize(progressive, 16384, 16384), "big.jpg"),
                      io::FILEFORMAT_JPG, limits);
              }),
              "JPEG big.jpg reading failed: it needs more than 512 MB of decoder memory");
}

// Pixels with detail everywhere, so that every block takes data of its own.
Bytes texture(int w, int h) {
    Bytes b(size_t(w) * h * 3);
    // A fixed seed makes the linear congruential sequence, and so every fixture built from it,
    // repeatable. The top byte of each state is used.
    uint32_t state = 12345;
    for (uint8_t& v : b) {
        state = state * 1103515245u + 12345u;
        v = uint8_t(state >> 24);
    }
    return b;
}

TEST(JpegReaderTest, WholeScanWithoutEndMarkerIsReadWithAWarning) {
    const Bytes pixels = gradient(37, 21, 3);
    const Bytes detailed = texture(37, 21);
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"baseline", makeJpeg(37, 21, 3, pixels)},
        {"progressive", makeJpeg(37, 21, 3, pixels, 90, true)},
        {"restarts", makeJpeg(37, 21, 3, pixels, 90, false, 1)},
        {"arithmetic", makeJpeg(37, 21, 3, detailed, 90, false, 0, true)},
        {"arithmeticProgressive", makeJpeg(37, 21, 3, detailed, 90, true, 0, true)},
        {"arithmeticRestarts", makeJpeg(37, 21, 3, detailed, 90, false, 1, true)},
    };
    // One listener serves all cases. lines is cleared per case, so each case expects exactly one
    // warning.
    ImgLog log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every fixture must end in FF D9, so that the cut removes just the end marker.
        ASSERT_EQ(Bytes(c.file.end() - 2, c.file.end()), (Bytes{0xFF, 0xD9}));
        const Bytes cut(c.file.begin(), c.file.end() - 2);
        log.lines.clear();
        // Without the end marker, the pixels must still equal the library's decode of the whole
        // file.
        EXPECT_EQ(readNext(*open(cut, io::FILEFORMAT_JPG, "c.jpg"), SF::SURFACE_B8G8R8),
                  decodeJpeg(c.file));
        EXPECT_EQ(log.lines, std::vector<std::string>{"JPEG c.jpg: Premature end of JPEG file"});
    }
}

// The arithmetic decoder takes the end of the data for zero bits without a
// warning: a cut file must not decode to made-up blocks.
TEST(JpegReaderTest, CutArithmeticFilesAreTruncated) {
    const Bytes pixels = texture(96, 64);
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"baseline", makeJpeg(96, 64, 3, pixels, 90, false, 0, true)},
        {"progressive", makeJpeg(96, 64, 3, pixels, 90, true, 0, true)},
        {"restarts", makeJpeg(96, 64, 3, pixels, 90, false, 1, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole, it reads as the library decodes it.
        EXPECT_EQ(readNext(*open(c.file, io::FILEFORMAT_JPG, "a.jpg"), SF::SURFACE_B8G8R8),
                  decodeJpeg(c.file));
        for (int percent : {10, 50, 90}) {
            SCOPED_TRACE(percent);
            // Keeps the first 10, 50 or 90 percent of the file. Each cut must fail as truncated
            // instead of decoding zero bits into blocks.
            const Bytes cut(c.file.begin(), c.file.begin() + c.file.size() * percent / 100);
            EXPECT_EQ(messageOf([&] { readRgba(*open(cut, io::FILEFORMAT_JPG, "a.jpg")); }),
                      "JPEG a.jpg is truncated");
        }
    }
}

TEST(JpegReaderTest, StreamFailureEndsTheRead) {
    const Bytes file = makeJpeg(64, 64, 3, gradient(64, 64, 3));
    // The stream fails after 700 bytes. Its message follows the reader's JPEG prefix, with failing
    // as the stream name.
    EXPECT_EQ(messageOf([&] {
                  img::ImageReader reader(
                      new FailingStream(Bytes(file.begin(), file.begin() + 700)),
                      io::FILEFORMAT_JPG);
                  readRgba(reader);
              }),
              "JPEG failing reading failed: disk gone");
}

}  // namespace
