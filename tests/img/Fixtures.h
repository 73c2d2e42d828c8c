#pragma once

// Image files made in memory for the tests: PNG and JPEG through the codec
// libraries themselves, BMP, TGA and PVR byte by byte.
#include <gr/SurfaceFormat.h>
#include <img/ImageReader.h>
#include <io/InputStream.h>
#include <io/OutputStream.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

using Bytes = std::vector<uint8_t>;

// A memory stream with a file name, optionally hiding its length.
class NamedStream : public io::InputStream {
public:
    NamedStream(Bytes bytes, std::string name, bool knownLength = true);
    int read(void* buffer, int n) override;
    int skip(int n) override;
    int available() const override;
    std::string toString() const override { return m_name; }
    // The most bytes asked for by one read.
    int largestRead() const { return m_largestRead; }
    // The bytes read or skipped so far.
    size_t position() const { return m_position; }

private:
    Bytes m_bytes;
    size_t m_position = 0;
    std::string m_name;
    bool m_knownLength;
    int m_largestRead = 0;
};

// Hands out its bytes, then throws io::IOException "disk gone" on the next read.
class FailingStream : public io::InputStream {
public:
    explicit FailingStream(Bytes bytes);
    int read(void* buffer, int n) override;
    int available() const override { return -1; }
    std::string toString() const override { return "failing"; }

private:
    Bytes m_bytes;
    size_t m_position = 0;
};

// Collects what is written; throws io::IOException "disk full" once more than
// limit bytes would be held.
class LimitedOutput : public io::OutputStream {
public:
    explicit LimitedOutput(size_t limit = SIZE_MAX)
        : io::OutputStream(lang::Ptr<io::OutputStream>()), m_limit(limit) {}
    void write(const void* data, int n) override;
    std::string toString() const override { return "out.img"; }
    Bytes bytes;

private:
    size_t m_limit;
};

lang::Ptr<img::ImageReader> open(const Bytes& file, io::FileFormat format,
                                 const std::string& name = "test.img");

// Reads the next surface into a tightly packed buffer of the given format.
Bytes readNext(img::ImageReader& reader, gr::SurfaceFormat format);

// RGBA bytes (red first) of a surface read as A8B8G8R8.
Bytes readRgba(img::ImageReader& reader);

// The message of the exception that f throws, or "" when it throws none.
template <class F>
std::string messageOf(F f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// --- PNG ---
struct Png {
    int width = 1;
    int height = 1;
    int colorType = 2;  // PNG_COLOR_TYPE_RGB
    int bitDepth = 8;
    bool interlaced = false;
    Bytes pixels;                   // rows packed as the PNG stores them, top first
    Bytes palette;                  // red, green, blue per entry
    Bytes trns;                     // palette alphas
    int trnsGray = -1;              // a transparent grey level, or
    int trnsRgb[3] = {-1, -1, -1};  // a transparent colour
    std::string text;               // a tEXt and a zTXt chunk of this text
    // Every pixel 0, written a row at a time: pixels stays empty, so a huge
    // image costs no huge buffer.
    bool zeroRows = false;
};
Bytes makePng(const Png& png);

// --- JPEG ---
// Pixels are RGB (components 3), grey (components 1) or CMYK (components 4),
// rows top first.
// restartRows puts a restart marker after every that many rows of blocks;
// arithmetic codes the data with libjpeg's arithmetic coder, not Huffman's.
Bytes makeJpeg(int width, int height, int components, const Bytes& pixels, int quality = 90,
               bool progressive = false, int restartRows = 0, bool arithmetic = false);
// The decode of a plain libjpeg read: RGB rows, top first.
Bytes decodeJpeg(const Bytes& file, int* width = nullptr, int* height = nullptr);

// --- BMP ---
struct Bmp {
    int width = 1;
    int height = 1;  // negative: rows stored top first
    int bitsPerPixel = 24;
    int headerSize = 40;
    int planes = 1;
    int compression = 0;
    int colorsUsed = 0;
    Bytes colorMap;       // file entries as stored (3 or 4 bytes each)
    Bytes rows;           // rows as stored (padded), in file order
    int extraOffset = 0;  // added to the true pixel data offset
};
Bytes makeBmp(const Bmp& bmp);

// --- TGA ---
struct Tga {
    int idLength = 0;
    int colorMapType = 0;
    int imageType = 2;
    int firstEntry = 0;
    int colorMapLength = 0;
    int entryBits = 0;
    int width = 1;
    int height = 1;
    int depth = 24;
    int descriptor = 0;
    Bytes colorMap;
    Bytes data;  // pixel data as stored (raw or run-length packets)
};
Bytes makeTga(const Tga& tga);

// --- PVR ---
struct Pvr3 {
    uint32_t formatLow = 0;   // compressed id, or channel letters
    uint32_t formatHigh = 0;  // 0, or channel bits
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t depth = 1;
    uint32_t layers = 1;
    uint32_t faces = 1;
    uint32_t mips = 1;
    Bytes metadata;
    Bytes data;
};
Bytes makePvr3(const Pvr3& pvr);
// Letters (up to four) and bits packed as the version 3 header holds them.
uint32_t channelLetters(const char* letters);
uint32_t channelBits(int b0, int b1 = 0, int b2 = 0, int b3 = 0);

struct Pvr2 {
    uint32_t headerSize = 52;
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t mipCount = 0;
    uint32_t flags = 0;
    uint32_t bitsPerPixel = 0;
    uint32_t surfaces = 1;
    Bytes data;
};
Bytes makePvr2(const Pvr2& pvr);

// Writes little-endian numbers.
void put16(Bytes& b, uint32_t v);
void put32(Bytes& b, uint32_t v);

}  // namespace fixtures
