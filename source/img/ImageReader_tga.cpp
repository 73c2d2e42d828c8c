/*
 * Parses the 18-byte TGA header into the reader's state (size, bit depth, row order, run-length
 * flag, surface format and palette) and decodes run-length-encoded scanlines one at a time.
 * readHeader_tga must run first, because readScanline_tgaRLE relies on m_width, m_bitsPerPixel and
 * the stream position left after the colour map.
 */
#include <img/ImageReader.h>

#include <io/IOException.h>
#include <lang/Format.h>

#include <algorithm>
#include <cstring>

namespace img {

void ImageReader::readHeader_tga() {
    uint8_t h[18];
    readFully(m_in, h, sizeof h);
    const int idLength = h[0];
    const int colorMapType = h[1];
    const int imageType = h[2];
    const unsigned firstEntry = getUInt16LE(h, 3);
    const unsigned colorMapLength = getUInt16LE(h, 5);
    const int entryBits = h[7];
    const int width = static_cast<int>(getUInt16LE(h, 12));
    const int height = static_cast<int>(getUInt16LE(h, 14));
    const int depth = h[16];
    const int descriptor = h[17];

    // Only the depths the formats below describe: a deeper pixel would not fit
    // the run-length decoder's pixel.
    if (colorMapType > 1 || (depth != 8 && depth != 16 && depth != 24 && depth != 32) ||
        (descriptor & 0xC0) != 0)
        throw io::IOException(lang::Format("Invalid bits per pixel in {0}", name()));

    // Raw row length: 100 pixels at depth 24 take 100 * 3 = 300 bytes.
    m_bytesPerScanline = width * ((depth + 7) / 8);
    skipFully(idLength);

    // Entries are four bytes each, and any bytes the colour map does not cover stay zero.
    std::memset(m_palette, 0, sizeof m_palette);
    if (colorMapLength > 0) {
        // At most 256 entries fit the palette and bytes[], and only maps that start at entry 0 are
        // accepted.
        if (colorMapLength > 256 || firstEntry != 0)
            throw io::IOException(lang::Format("Invalid color map length in {0}", name()));
        if (entryBits == 15 || entryBits == 16) {
            // 5 bits per channel, red highest: widened to the 8-bit entries.
            uint8_t bytes[256 * 2];
            readFully(m_in, bytes, static_cast<int>(colorMapLength) * 2);
            for (unsigned i = 0; i < colorMapLength; ++i) {
                const unsigned v = getUInt16LE(bytes, static_cast<int>(2 * i));
                const unsigned rgb[3] = {(v >> 10) & 31, (v >> 5) & 31, v & 31};
                for (int c = 0; c < 3; ++c)
                    m_palette[4 * i + c] = static_cast<uint8_t>(rgb[c] << 3 | rgb[c] >> 2);
            }
        } else {
            // Other entry sizes are read with entryBits / 8 bytes per entry.
            readColorMap(m_in, entryBits / 8, static_cast<int>(colorMapLength), m_palette);
        }
    } else if (colorMapType == 1) {
        // A colour map type of 1 with zero entries is refused.
        throw io::IOException(lang::Format("Invalid color map type in {0}", name()));
    } else if (depth == 8) {
        // A grey-scale image: its levels are its own palette.
        for (int i = 0; i < 256; ++i) {
            std::memset(m_palette + 4 * i, i, 3);
            m_palette[4 * i + 3] = 0xFF;
        }
    }

    checkSize(width, height);
    m_surfaceCount = 1;
    m_width = width;
    m_height = height;
    m_bitsPerPixel = depth;
    // A set bit 0x20 in the descriptor means rows run top down. A clear bit means the file stores
    // the bottom row first.
    m_bottomUp = (descriptor & 0x20) == 0;
    // Types 9 to 11 are the run-length variants of types 1 to 3.
    m_rle = imageType > 8;

    m_paletteFormat = gr::SurfaceFormat::SURFACE_UNKNOWN;
    switch (depth) {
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
        // Only depth 32 reaches this case, since the depth check above refused every other value.
        default:
            m_format = gr::SurfaceFormat::SURFACE_A8R8G8B8;
            break;
    }
    checkBytes(m_width, m_height, m_format);
    // The least the rows can take: raw, or one run packet per 128 pixels.
    const long long pixelBytes = depth / 8;
    // Example: width 300 at depth 24 needs at least (300 + 127) / 128 = 3 run packets of 1 + 3
    // bytes, so 12 bytes per row.
    checkAvailable(m_rle ? (width + 127LL) / 128 * (1 + pixelBytes) * height
                         : static_cast<long long>(m_bytesPerScanline) * height);
}

// Decodes one row of m_width pixels into row, which must hold m_bytesPerScanline bytes. Each
// packet header gives 1 to 128 pixels in its low seven bits. With the high bit set, one pixel
// follows and is repeated; otherwise that many literal pixels follow.
void ImageReader::readScanline_tgaRLE(unsigned char* row) {
    const int n = m_bitsPerPixel / 8;
    uint8_t pixel[4];
    int x = 0;
    while (x < m_width) {
        uint8_t packet;
        readFully(m_in, &packet, 1);
        const int count = (packet & 0x7F) + 1;
        if (packet & 0x80) {
            readFully(m_in, pixel, n);
            // Copies stop at the row end.
            for (int k = std::min(count, m_width - x); k > 0; --k, ++x)
                std::memcpy(row + x * n, pixel, n);
        } else {
            // Every literal pixel is read, even past the row end, so the stream stays on the next
            // packet boundary; only the pixels inside the row are stored.
            for (int k = 0; k < count; ++k) {
                readFully(m_in, pixel, n);
                if (x < m_width) std::memcpy(row + x++ * n, pixel, n);
            }
        }
    }
}

}  // namespace img
