/*
 * Reads the header of a BMP, TGA, JPG, PNG or PVR image when the reader is constructed, then hands
 * out its surfaces one by one through readSurface. The header readers fill the shared state (size,
 * format, palette, bits per pixel, scanline bytes, surface count), and readSurface checks the
 * destination against it before sending the call to a per-format reader. BMP and TGA are decoded
 * row by row through readScanlines, while the default branch copies from surfaces already held in
 * m_surfaces. Each finished surface advances m_surfaceIndex, and a failure jumps it to the end so
 * later calls throw. The remaining helpers read, skip and bound stream data so that a forged
 * header fails before large buffers are made.
 */
#include <img/ImageReader.h>

#include "detail/Jpeg.h"
#include "detail/Png.h"

#include <io/IOException.h>
#include <lang/Format.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace img {

namespace {

std::string sizeText(long long width, long long height) {
    return lang::Format("{0}x{1}", width, height).format();
}

}  // namespace

// Uses default-constructed Limits as the texture size and byte budget that checkSize and
// checkBytes enforce.
ImageReader::ImageReader(lang::Ptr<io::InputStream> in, io::FileFormat fileFormat)
    : ImageReader(std::move(in), fileFormat, Limits()) {}

ImageReader::ImageReader(lang::Ptr<io::InputStream> in, io::FileFormat fileFormat,
                         const Limits& limits)
    : m_in(std::move(in)), m_fileFormat(fileFormat), m_limits(limits) {
    // The header is parsed here, so a constructed reader already knows the size and format of its
    // first surface.
    switch (fileFormat) {
        case io::FILEFORMAT_BMP:
            readHeader_bmp();
            break;
        case io::FILEFORMAT_TGA:
            readHeader_tga();
            break;
        case io::FILEFORMAT_JPG:
            readHeader_jpg();
            break;
        case io::FILEFORMAT_PNG:
            readHeader_png();
            break;
        case io::FILEFORMAT_PVR:
            readHeader_pvr();
            break;
        default:
            throw io::IOException(
                lang::Format("Unsupported image file format while reading {0}", name()));
    }
}

ImageReader::~ImageReader() = default;

void ImageReader::readSurface(void* dst, int dstPitch, int width, int height,
                              gr::SurfaceFormat dstFormat, const void* dstPalette,
                              gr::SurfaceFormat dstPaletteFormat) {
    // Past the last surface, or after a failed read, every call ends here.
    if (m_surfaceIndex >= m_surfaceCount)
        throw io::IOException(lang::Format("No surface left to read in {0}", name()));
    // Compressed blocks are copied whole: only the whole surface fits the copy.
    const bool rawCopy = m_format.isCompressed() && dstFormat == m_format;
    // A smaller destination takes only part of the image, but a raw compressed copy must match the
    // surface exactly.
    if (width < 0 || height < 0 || width > m_width || height > m_height || !dst ||
        (rawCopy && (width != m_width || height != m_height)))
        throw io::IOException(
            lang::Format("Invalid destination of {0}x{1} pixels for {2}", width, height, name()));
    // A failed read leaves the reader unusable.
    try {
        // JPG and PNG have their own readers, BMP and TGA share the row reader, and the default
        // branch copies from buffered surfaces.
        switch (m_fileFormat) {
            case io::FILEFORMAT_JPG:
                readSurface_jpg(dst, dstPitch, width, height, dstFormat, dstPalette,
                                dstPaletteFormat);
                break;
            case io::FILEFORMAT_BMP:
            case io::FILEFORMAT_TGA:
                readScanlines(dst, dstPitch, width, height, dstFormat, dstPalette,
                              dstPaletteFormat);
                break;
            case io::FILEFORMAT_PNG:
                readSurface_png(dst, dstPitch, width, height, dstFormat, dstPalette,
                                dstPaletteFormat);
                break;
            default:
                readSurfaceFromSurfaceBuffer(dst, dstPitch, width, height, dstFormat, dstPalette,
                                             dstPaletteFormat);
                break;
        }
    } catch (...) {
        m_surfaceIndex = m_surfaceCount;
        throw;
    }
}

void ImageReader::readScanlines(void* dst, int dstPitch, int width, int height,
                                gr::SurfaceFormat dstFormat, const void* dstPalette,
                                gr::SurfaceFormat dstPaletteFormat) {
    // Scratch row for data that is converted or copied rather than decoded straight into the
    // destination.
    m_scanline.resize(2 * static_cast<size_t>(m_bytesPerScanline));
    uint8_t* const row = m_scanline.data();
    // Bytes of width source pixels, rounded up to whole bytes: width 5 at 4 bits gives (20+7)/8 =
    // 3.
    const size_t rowBytes = (static_cast<size_t>(width) * m_bitsPerPixel + 7) / 8;
    const bool copy = dstFormat == m_format;
    // Rows the destination takes unchanged are decoded straight into it.
    const bool direct = copy && m_fileFormat == io::FILEFORMAT_JPG && width == m_width;

    for (int c = 0; c < height; ++c) {
        // A bottom-up file stores the last row first, so file row c lands at destination row
        // height-1-c: with height 4, c=0 goes to row 3.
        uint8_t* out = static_cast<uint8_t*>(dst) +
                       static_cast<ptrdiff_t>(m_bottomUp ? height - 1 - c : c) * dstPitch;
        uint8_t* in = direct ? out : row;
        switch (m_fileFormat) {
            case io::FILEFORMAT_JPG:
                readScanline_jpg(in);
                break;
            case io::FILEFORMAT_BMP:
            case io::FILEFORMAT_TGA:
                // The raw read takes the whole padded scanline, so the stream stays aligned on the
                // next row even when width is smaller.
                if (m_rle)
                    readScanline_tgaRLE(in);
                else
                    readFully(m_in, in, m_bytesPerScanline);
                break;
            default:
                throw io::IOException(
                    lang::Format("Unsupported image file format while reading {0}", name()));
        }
        if (direct) continue;
        // Only width pixels are written to the destination row; copyPixels converts formats and
        // resolves palettes on the way.
        if (copy)
            std::memcpy(out, row, rowBytes);
        else
            dstFormat.copyPixels(out, dstPaletteFormat, dstPalette, m_format, row, m_paletteFormat,
                                 m_palette, width);
    }
    ++m_surfaceIndex;
}

void ImageReader::readSurfaceFromSurfaceBuffer(void* dst, int dstPitch, int width, int height,
                                               gr::SurfaceFormat dstFormat, const void* dstPalette,
                                               gr::SurfaceFormat dstPaletteFormat) {
    // m_width and m_height already describe this surface, so readSurface checked the destination
    // against its own size.
    const Surface& surface = m_surfaces[m_surfaceIndex];
    const gr::SurfaceFormat::SurfaceFormatType type = m_format.type();
    const bool sameCompressed = m_format.isCompressed() && dstFormat == m_format;

    if (sameCompressed) {
        // readSurface has required equal dimensions here, so the destination must hold all of
        // surface.data.
        std::memcpy(dst, surface.data.data(), surface.data.size());
    } else {
        // Bytes per source row; for DXT1 to DXT5 it is one row of 4x4 blocks: width 10 in DXT5
        // gives (10+3)/4 = 3 blocks of 16 = 48 bytes.
        long long pitch = static_cast<long long>(surface.width) * m_bitsPerPixel / 8;
        if (type >= gr::SurfaceFormat::SURFACE_DXT1 && type <= gr::SurfaceFormat::SURFACE_DXT5)
            pitch = (surface.width + 3LL) / 4 * (type == gr::SurfaceFormat::SURFACE_DXT1 ? 8 : 16);
        // Refuses a surface whose data is shorter than width by height pixels need at this pitch,
        // before copyPixels reads it.
        if (pitch > INT_MAX ||
            m_format.getSourceSize(static_cast<int>(pitch), width, height) > surface.data.size())
            throw io::IOException(lang::Format("Surface {0} of {1} is too short for {2}x{3} pixels",
                                               m_surfaceIndex, name(), width, height));
        dstFormat.copyPixels(dst, dstPitch, dstPaletteFormat, dstPalette, m_format,
                             surface.data.data(), static_cast<int>(pitch), m_paletteFormat,
                             m_palette, width, height, surface.data.size());
    }

    ++m_surfaceIndex;
    // Loads the next surface's size so that mip levels or faces of other sizes are checked against
    // their own dimensions.
    if (m_surfaceIndex < m_surfaceCount) {
        m_width = m_surfaces[m_surfaceIndex].width;
        m_height = m_surfaces[m_surfaceIndex].height;
    }
}

// Loops because read may return fewer bytes than asked; a result of zero or less ends the loop,
// and any shortfall throws.
void ImageReader::readFully(const lang::Ptr<io::InputStream>& in, void* buffer, int bytes) {
    int got = 0;
    while (got < bytes) {
        int n = in->read(static_cast<uint8_t*>(buffer) + got, bytes - got);
        if (n <= 0) break;
        got += n;
    }
    if (got < bytes)
        throw io::IOException(
            lang::Format("Failed to read {0} bytes from {1}", bytes, in->toString()));
}

// Each entry is a little-endian value of entryBytes bytes, stored as four bytes: bits 16-23, 8-15,
// 0-7, then 24-31. Stored bytes B,G,R,X thus become R,G,B,X, and 3-byte entries get a zero fourth
// byte.
void ImageReader::readColorMap(const lang::Ptr<io::InputStream>& in, int entryBytes, int entries,
                               unsigned char* palette) {
    if (entryBytes < 1 || entryBytes > 4 || entries < 0 || entries > 256)
        throw io::IOException(lang::Format("Invalid color map of {0} entries of {1} bytes in {2}",
                                           entries, entryBytes, in->toString()));
    // The check above keeps entries times entryBytes within this 1024-byte buffer.
    uint8_t bytes[256 * 4];
    readFully(in, bytes, entries * entryBytes);
    for (int i = 0; i < entries; ++i) {
        uint32_t v = 0;
        for (int b = 0; b < entryBytes; ++b) v |= uint32_t(bytes[i * entryBytes + b]) << (8 * b);
        unsigned char* entry = palette + 4 * i;
        entry[0] = static_cast<unsigned char>(v >> 16);
        entry[1] = static_cast<unsigned char>(v >> 8);
        entry[2] = static_cast<unsigned char>(v);
        entry[3] = static_cast<unsigned char>(v >> 24);
    }
}

unsigned ImageReader::getUInt16LE(const void* data, int offset) {
    const uint8_t* p = static_cast<const uint8_t*>(data) + offset;
    return unsigned(p[0]) | unsigned(p[1]) << 8;
}

uint32_t ImageReader::getUInt32LE(const void* data, int offset) {
    const uint8_t* p = static_cast<const uint8_t*>(data) + offset;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Takes long long, so 32-bit header values are compared before any narrowing. Sizes outside
// 1..MAX_SIZE count as corrupt, while sizes within it but above m_limits.maxSize fail as too large
// for a texture.
void ImageReader::checkSize(long long width, long long height) const {
    if (width < 1 || height < 1 || width > MAX_SIZE || height > MAX_SIZE)
        throw io::IOException(
            lang::Format("Invalid image size {0}x{1} in {2}", width, height, name()));
    if (width > m_limits.maxSize || height > m_limits.maxSize)
        throw io::IOException(
            lang::Format("Image {0} is {1} pixels, larger than the largest texture ({2}x{2})",
                         name(), sizeText(width, height), m_limits.maxSize));
}

void ImageReader::checkBytes(int width, int height, gr::SurfaceFormat format, int levels,
                             int faces) const {
    // Summed in 64 bits: each level fits, a chain of many faces may not.
    unsigned long long bytes = 0;
    for (int level = 0; level < levels; ++level) {
        // Shifting an int by 32 or more is undefined, so the shift stops at 31 and each level is
        // at least 1x1: 8x4 with 3 levels sums 8x4, 4x2 and 2x1.
        const int shift = std::min(level, 31);
        bytes += format.getMemoryUsage(std::max(1, width >> shift), std::max(1, height >> shift));
    }
    bytes *= static_cast<unsigned>(faces);
    if (bytes > m_limits.maxBytes)
        throw io::IOException(lang::Format(
            "Image {0} of {1} pixels takes {2} bytes decoded, more than the budget of {3} bytes",
            name(), sizeText(width, height), bytes,
            static_cast<unsigned long long>(m_limits.maxBytes)));
}

void ImageReader::checkAvailable(long long bytes) const {
    // A negative count means the stream length is unknown, and then nothing is checked.
    const int available = m_in->available();
    if (available >= 0 && available < bytes)
        throw io::IOException(lang::Format("Failed to read {0} bytes from {1}", bytes, name()));
}

void ImageReader::skipFully(long long bytes) {
    while (bytes > 0) {
        // skip takes an int, so larger counts are skipped in chunks of at most INT_MAX.
        const int n = m_in->skip(static_cast<int>(std::min<long long>(bytes, INT_MAX)));
        if (n <= 0)
            throw io::IOException(lang::Format("Failed to read {0} bytes from {1}", bytes, name()));
        bytes -= n;
    }
}

void ImageReader::readBuffer(std::vector<uint8_t>& buffer, size_t bytes) {
    checkAvailable(static_cast<long long>(bytes));
    if (bytes > INT_MAX)
        throw io::IOException(lang::Format("Failed to read {0} bytes from {1}", bytes, name()));
    size_t done = 0;
    // With the length known the whole buffer is made at once. Otherwise it grows from 1 MiB,
    // doubling each step, so a forged size allocates only about as much as data actually arrives:
    // 5 MiB is read as 1, then 2, then the last 2.
    size_t step = m_in->available() >= 0 ? bytes : size_t(1) << 20;
    while (done < bytes) {
        const size_t end = std::min(bytes, done + step);
        buffer.resize(end);
        readFully(m_in, buffer.data() + done, static_cast<int>(end - done));
        done = end;
        step *= 2;
    }
    buffer.resize(bytes);
}

// The stream's own description, used in every error message.
std::string ImageReader::name() const {
    return m_in->toString();
}

}  // namespace img
