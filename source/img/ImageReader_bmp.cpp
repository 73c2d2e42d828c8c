/*
 * Parses the BMP file header and a 12, 40 or 64-byte info header, reads the palette, and skips to
 * the pixel data so that readScanlines can read rows straight from the stream. Only uncompressed
 * images of 4, 8, 16, 24 or 32 bits per pixel are accepted; anything else throws.
 */
#include <img/ImageReader.h>

#include <io/IOException.h>
#include <lang/Format.h>

#include <cstring>

namespace img {

void ImageReader::readHeader_bmp() {
    uint8_t file[14];
    readFully(m_in, file, sizeof file);
    if (getUInt16LE(file, 0) != 0x4D42)
        throw io::IOException(lang::Format("BMP {0} header corrupted, id invalid", name()));
    // Offset of the pixel data from the start of the file.
    const uint32_t dataOffset = getUInt32LE(file, 10);

    uint8_t info[64];
    readFully(m_in, info, 4);
    const uint32_t headerSize = getUInt32LE(info, 0);
    // The bounds keep the rest of the header within the 64-byte info buffer.
    if (headerSize < 12 || headerSize > 64)
        throw io::IOException(lang::Format("BMP {0} header corrupted, header wrong size", name()));
    readFully(m_in, info + 4, static_cast<int>(headerSize - 4));

    long long width = 0;
    long long height = 0;
    int bitsPerPixel = 0;
    int colors = 0;
    int entryBytes = 0;
    bool topDown = false;
    // The 12-byte header has unsigned 16-bit sizes, so its rows are always bottom-up; 8-bit images
    // carry a full 256-entry palette of 3-byte entries.
    if (headerSize == 12) {
        width = getUInt16LE(info, 4);
        height = getUInt16LE(info, 6);
        bitsPerPixel = static_cast<int>(getUInt16LE(info, 10));
        if (bitsPerPixel != 8 && bitsPerPixel != 24)
            throw io::IOException(lang::Format(
                "BMP {0} header corrupted, invalid bits per pixel ({1})", name(), bitsPerPixel));
        if (bitsPerPixel == 8) {
            colors = 256;
            entryBytes = 3;
        }
    } else if (headerSize == 40 || headerSize == 64) {
        // Full 32-bit fields: a negative height marks rows stored top first.
        width = static_cast<int32_t>(getUInt32LE(info, 4));
        height = static_cast<int32_t>(getUInt32LE(info, 8));
        if (height < 0) {
            topDown = true;
            height = -height;
        }
        const unsigned planes = getUInt16LE(info, 12);
        bitsPerPixel = static_cast<int>(getUInt16LE(info, 14));
        const uint32_t compression = getUInt32LE(info, 16);
        const uint32_t used = getUInt32LE(info, 32);
        if (bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24 &&
            bitsPerPixel != 32)
            throw io::IOException(lang::Format(
                "BMP {0} header corrupted, invalid bits per pixel ({1})", name(), bitsPerPixel));
        if (planes != 1)
            throw io::IOException(
                lang::Format("BMP {0} header corrupted, invalid planes ({1})", name(), planes));
        if (compression != 0)
            throw io::IOException(lang::Format(
                "BMP {0} header corrupted, invalid compression ({1})", name(), compression));
        if (bitsPerPixel <= 8) {
            if (used > 256)
                throw io::IOException(lang::Format(
                    "BMP {0} header corrupted, invalid no of used colors ({1})", name(), used));
            // A zero used count means a full palette: 4 bits with used 0 gives 16 entries of 4
            // bytes.
            colors = used != 0 ? static_cast<int>(used) : 1 << bitsPerPixel;
            entryBytes = 4;
        }
    } else {
        // Any other header size is refused.
        throw io::IOException(
            lang::Format("BMP {0} header corrupted, invalid compression ({1})", name(), 0));
    }

    std::memset(m_palette, 0, sizeof m_palette);
    // Images above 8 bits have no palette; colors is 0 and nothing is read, with 4 passed only to
    // satisfy the entry-size check.
    readColorMap(m_in, entryBytes > 0 ? entryBytes : 4, colors, m_palette);

    // Gap between the palette and the pixels: an offset of 1078 with a 40-byte header and 256
    // four-byte entries leaves 1078-14-40-1024 = 0.
    const long long skip = static_cast<long long>(dataOffset) - 14 - headerSize -
                           static_cast<long long>(colors) * entryBytes;
    if (skip < 0)
        throw io::IOException(lang::Format("BMP {0} header corrupted, invalid data offset ({1})",
                                           name(), dataOffset));
    // Checked before skipping, so a forged size fails before any further reading.
    checkSize(width, height);
    skipFully(skip);

    m_surfaceCount = 1;
    m_width = static_cast<int>(width);
    m_height = static_cast<int>(height);
    m_bitsPerPixel = bitsPerPixel;
    // Rows are padded to multiples of 4 bytes: 24 bits at width 5 gives (120+31)/32*4 = 16 bytes.
    m_bytesPerScanline = (bitsPerPixel * m_width + 31) / 32 * 4;
    m_bottomUp = !topDown;

    m_paletteFormat = gr::SurfaceFormat::SURFACE_UNKNOWN;
    switch (bitsPerPixel) {
        case 4:
            m_format = gr::SurfaceFormat::SURFACE_P4;
            m_paletteFormat = gr::SurfaceFormat::SURFACE_X8B8G8R8;
            break;
        case 8:
            m_format = gr::SurfaceFormat::SURFACE_P8;
            m_paletteFormat = gr::SurfaceFormat::SURFACE_X8B8G8R8;
            break;
        case 16:
            m_format = gr::SurfaceFormat::SURFACE_R5G5B5;
            break;
        case 24:
            m_format = gr::SurfaceFormat::SURFACE_R8G8B8;
            break;
        default:
            m_format = gr::SurfaceFormat::SURFACE_X8R8G8B8;
            break;
    }
    checkBytes(m_width, m_height, m_format);
    // When the stream length is known, all padded rows must still be there.
    checkAvailable(static_cast<long long>(m_bytesPerScanline) * m_height);
}

}  // namespace img
