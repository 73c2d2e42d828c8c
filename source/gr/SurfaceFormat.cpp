/*
 * Describes surface pixel formats and converts pixels between them. Per-type tables give bits per
 * pixel, channel masks, names and float channel layouts, and from these come sizes, alpha and
 * memory use. Conversion runs through RowConverter, which studies a pair of formats once and then
 * picks a plain copy, byte moves, per-channel lookup tables, or a general per-pixel path through
 * 8-bit levels or floats, with nearest-entry matching for palettes. In convertRect, DXT sources
 * are decoded texel by texel into A8R8G8B8 runs, and PVRTC and ETC1 sources are decoded whole into
 * A8B8G8R8; both then pass through a converter. Every rectangle copyPixels ends in convertRect.
 */
#include <gr/GraphicsException.h>
#include <gr/SurfaceFormat.h>
#include <gr/impl/Half.h>
#include <gr/impl/TextureDecoder.h>

#include <endian.h>
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace gr {

// Per type, indexed by the type value: its own index, bits per pixel, then the red, green, blue
// and alpha masks. A zero mask means the channel is absent, so rows must stay in enum order.
const uint32_t FORMATDESC[SurfaceFormat::SURFACE_LAST][6] = {
    {0, 0, 0, 0, 0, 0},
    {1, 24, 0x00FF0000, 0x0000FF00, 0x000000FF, 0},
    {2, 24, 0x000000FF, 0x0000FF00, 0x00FF0000, 0},
    {3, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
    {4, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0},
    {5, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0},
    {6, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000},
    {7, 16, 0x0000F800, 0x000007E0, 0x0000001F, 0},
    {8, 16, 0x00007C00, 0x000003E0, 0x0000001F, 0},
    {9, 32, 0x0003F000, 0x00000FC0, 0x0000003F, 0},
    {10, 4, 0, 0, 0, 0},
    {11, 8, 0, 0, 0, 0},
    {12, 8, 0x000000FF, 0x000000FF, 0x000000FF, 0},
    {13, 16, 0x000000FF, 0x000000FF, 0x000000FF, 0x0000FF00},
    {14, 16, 0x00007C00, 0x000003E0, 0x0000001F, 0x00008000},
    {15, 16, 0x00000F00, 0x000000F0, 0x0000000F, 0},
    {16, 16, 0x00000F00, 0x000000F0, 0x0000000F, 0x0000F000},
    {17, 16, 0x0000000F, 0x000000F0, 0x00000F00, 0x0000F000},
    {18, 16, 0x0000F000, 0x00000F00, 0x000000F0, 0x0000000F},
    {19, 16, 0x0000001F, 0x000003E0, 0x00007C00, 0x00008000},
    {20, 16, 0x0000F800, 0x000007C0, 0x0000003E, 0x00000001},
    {21, 8, 0x000000E0, 0x0000001C, 0x00000003, 0},
    {22, 8, 0x000000E0, 0x00000018, 0x00000007, 0},
    {23, 8, 0, 0, 0, 0x000000FF},
    {24, 16, 0x000000E0, 0x0000001C, 0x00000003, 0x0000FF00},
    {25, 16, 0x000000E0, 0x00000018, 0x00000007, 0x0000FF00},
    {26, 0, 0, 0, 0, 0},
    {27, 0, 0, 0, 0, 0},
    {28, 0, 0, 0, 0, 0},
    {29, 2, 0, 0, 0, 0},
    {30, 2, 0, 0, 0, 0},
    {31, 4, 0, 0, 0, 0},
    {32, 4, 0, 0, 0, 0},
    {33, 4, 0, 0, 0, 0},
    {34, 16, 0, 0, 0, 0},
    {35, 32, 0, 0, 0, 0},
    {36, 64, 0, 0, 0, 0},
    {37, 32, 0, 0, 0, 0},
    {38, 64, 0, 0, 0, 0},
    {39, 128, 0, 0, 0, 0},
    {40, 32, 0, 0, 0, 0},
    {41, 24, 0, 0, 0, 0},
    {42, 16, 0, 0, 0, 0},
    {43, 32, 0, 0, 0, 0},
};

// Indexed by type; entry 0 also serves any invalid type in toString.
const char* const FORMAT_NAMES[SurfaceFormat::SURFACE_LAST] = {
    "UNKNOWN",
    "R8G8B8",
    "B8G8R8",
    "A8R8G8B8",
    "X8R8G8B8",
    "X8B8G8R8",
    "A8B8G8R8",
    "R5G6B5",
    "R5G5B5",
    "R6G6B6",
    "P4",
    "P8",
    "L8",
    "A8L8",
    "A1R5G5B5",
    "X4R4G4B4",
    "A4R4G4B4",
    "A4B4G4R4",
    "R4G4B4A4",
    "A1B5G5R5",
    "R5G5B5A1",
    "R3G3B2",
    "R3G2B3",
    "A8",
    "A8R3G3B2",
    "A8R3G2B3",
    "DXT1",
    "DXT3",
    "DXT5",
    "RGB_PVRTC_GL_2BPP",
    "RGBA_PVRTC_GL_2BPP",
    "RGB_PVRTC_GL_4BPP",
    "RGBA_PVRTC_GL_4BPP",
    "ETC1_RGB_4BPP",
    "R16F",
    "G16R16F",
    "A16B16G16R16F",
    "R32F",
    "G32R32F",
    "A32B32G32R32F",
    "D32",
    "D24",
    "D16",
    "D24S8",
};

// One row per float type, in type order from SURFACE_R16F. The columns are the type, the bits per
// channel, and the element index of red, green, blue and alpha within a pixel, or -1 when that
// channel is absent.
const int32_t HDR_INFO[6][6] = {
    {34, 16, 0, -1, -1, -1}, {35, 16, 0, 1, -1, -1}, {36, 16, 0, 1, 2, 3},
    {37, 32, 0, -1, -1, -1}, {38, 32, 0, 1, -1, -1}, {39, 32, 0, 1, 2, 3},
};

namespace {

// Rejects 0 as well as SURFACE_LAST and anything beyond it, so table lookups stay in range.
bool validType(int type) {
    return type > 0 && type < SurfaceFormat::SURFACE_LAST;
}

// One colour channel of a format: its mask, lowest bit and bit count.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int width = 0;
};

// The red, green, blue and alpha channels and the bits of a colour format.
struct Layout {
    Channel ch[4];
    int bits = 0;
};

// The shift is the mask's lowest set bit and the width its set-bit count, so masks are taken to be
// contiguous. For example, 0x07E0 gives shift 5 and width 6. An invalid type gives a layout of all
// zeros.
Layout layoutOf(SurfaceFormat format) {
    Layout layout;
    int type = format.type();
    if (!validType(type)) return layout;
    layout.bits = static_cast<int>(FORMATDESC[type][1]);
    for (int c = 0; c < 4; ++c) {
        uint32_t mask = FORMATDESC[type][2 + c];
        if (mask == 0) continue;
        layout.ch[c].mask = mask;
        layout.ch[c].shift = __builtin_ctz(mask);
        layout.ch[c].width = __builtin_popcount(mask);
    }
    return layout;
}

// Any size other than 32, 24 or 16 bits reads one byte. The cast on p[3] keeps the shift by 24 out
// of int's sign bit.
inline uint32_t readLE(const uint8_t* p, int bits) {
    switch (bits) {
        case 32:
            return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
        case 24:
            return p[0] | p[1] << 8 | p[2] << 16;
        case 16:
            return p[0] | p[1] << 8;
        default:
            return p[0];
    }
}

inline uint16_t readLE16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// A channel value of the given width as an 8-bit level: bit replication from
// 4 bits up, the left shift alone below (a set 1-bit alpha reads 128).
inline int widen(uint32_t v, int width) {
    if (width <= 0) return 0;
    if (width < 4) return static_cast<int>(v << (8 - width));
    if (width <= 8) return static_cast<int>((v << (8 - width)) | (v >> (2 * width - 8)));
    return static_cast<int>(v >> (width - 8));
}

// A palette entry's channel: the left shift alone.
inline int widenShift(uint32_t v, int width) {
    // Unlike widen, the low bits stay zero: 5-bit 31 gives 248.
    if (width <= 0) return 0;
    if (width <= 8) return static_cast<int>(v << (8 - width));
    return static_cast<int>(v >> (width - 8));
}

// Below 0 gives 0 (NaN too), above 1 gives 255, else truncated.
inline int floatToLevel(float f) {
    // The negated test catches NaN. Example: 0.5 gives 127.
    if (!(f >= 0.f)) return 0;
    if (f > 1.f) return 255;
    return static_cast<int>(f * 255.f);
}

const int32_t* hdrInfo(SurfaceFormat format) {
    // For the types isFloat accepts, type minus SURFACE_R16F must be a row of HDR_INFO.
    return format.isFloat() ? HDR_INFO[format.type() - SurfaceFormat::SURFACE_R16F] : nullptr;
}

// Elements are 16-bit halves read little-endian, or 32-bit floats copied in host byte order.
// memcpy allows unaligned pixels.
inline float readElement(const uint8_t* pixel, int bitsPerChannel, int element) {
    if (bitsPerChannel == 16) return Half::toFloat(readLE16(pixel + 2 * element));
    float f;
    std::memcpy(&f, pixel + 4 * element, sizeof f);
    return f;
}

inline void writeElement(uint8_t* pixel, int bitsPerChannel, int element, float value) {
    if (bitsPerChannel == 16) {
        uint16_t h = Half::fromFloat(value);
        pixel[2 * element] = static_cast<uint8_t>(h);
        pixel[2 * element + 1] = static_cast<uint8_t>(h >> 8);
    } else {
        std::memcpy(pixel + 4 * element, &value, sizeof value);
    }
}

// The rectangle's source bytes: rows a pitch apart, the last one only as
// long as it needs to be.
size_t rowsSize(size_t rows, size_t pitch, size_t lastRow) {
    // Example: 3 rows, pitch 100, last row 60 bytes give 260.
    return rows == 0 ? 0 : (rows - 1) * pitch + lastRow;
}

[[noreturn]] void throwTooShort(SurfaceFormat format, size_t given, size_t needed, int width,
                                int height) {
    throw GraphicsException(lang::Format("Not enough {0} data: {1} bytes given, {2} needed for {3}",
                                         format.toString(), given, needed,
                                         std::to_string(width) + "x" + std::to_string(height)));
}

// DXT colour block texel as A8R8G8B8; alpha 0 for the transparent black of a
// three-colour block.
uint32_t dxtColor(const uint8_t* block, int x, int y) {
    // The endpoints are 5-6-5 colours scaled to 8 bits, so a 5-bit 31 becomes 255. Each row has
    // one byte of 2-bit selectors, starting at byte 4.
    uint16_t c0 = readLE16(block);
    uint16_t c1 = readLE16(block + 2);
    int sel = (block[4 + y] >> (2 * x)) & 3;
    int r[4], g[4], b[4], a[4] = {255, 255, 255, 255};
    r[0] = ((c0 >> 11) & 31) * 255 / 31;
    g[0] = ((c0 >> 5) & 63) * 255 / 63;
    b[0] = (c0 & 31) * 255 / 31;
    r[1] = ((c1 >> 11) & 31) * 255 / 31;
    g[1] = ((c1 >> 5) & 63) * 255 / 63;
    b[1] = (c1 & 31) * 255 / 31;
    // When c0 is greater than c1 the block has four colours at thirds. Otherwise it has three: the
    // midpoint, then index 3 as transparent black.
    if (c0 > c1) {
        r[2] = (2 * r[0] + r[1] + 1) / 3;
        g[2] = (2 * g[0] + g[1] + 1) / 3;
        b[2] = (2 * b[0] + b[1] + 1) / 3;
        r[3] = (r[0] + 2 * r[1] + 1) / 3;
        g[3] = (g[0] + 2 * g[1] + 1) / 3;
        b[3] = (b[0] + 2 * b[1] + 1) / 3;
    } else {
        r[2] = (r[0] + r[1]) / 2;
        g[2] = (g[0] + g[1]) / 2;
        b[2] = (b[0] + b[1]) / 2;
        r[3] = g[3] = b[3] = a[3] = 0;
    }
    return static_cast<uint32_t>(a[sel]) << 24 | r[sel] << 16 | g[sel] << 8 | b[sel];
}

int dxt3Alpha(const uint8_t* block, int x, int y) {
    // Each row is 16 bits of 4-bit alphas, and times 17 maps 15 to 255.
    return ((readLE16(block + 2 * y) >> (4 * x)) & 15) * 17;
}

int dxt5Alpha(const uint8_t* block, int x, int y) {
    int a[8];
    a[0] = block[0];
    a[1] = block[1];
    // When a0 is greater than a1 there are eight levels between the endpoints. Otherwise there are
    // six, plus 0 and 255.
    if (a[0] > a[1]) {
        for (int i = 1; i <= 6; ++i) a[i + 1] = ((7 - i) * a[0] + i * a[1] + 3) / 7;
    } else {
        for (int i = 1; i <= 4; ++i) a[i + 1] = ((5 - i) * a[0] + i * a[1] + 2) / 5;
        a[6] = 0;
        a[7] = 255;
    }
    // The sixteen 3-bit indices fill bytes 2 to 7 in two 24-bit groups of eight texels each.
    // Example: x 1, y 2 gives n 9, the group at byte 5, bits 3 to 5.
    int n = y * 4 + x;
    const uint8_t* group = block + (n < 8 ? 2 : 5);
    uint32_t bits = readLE(group, 24);
    return a[(bits >> (3 * (n % 8))) & 7];
}

}  // namespace

int SurfaceFormat::bitsPerPixel() const {
    return validType(m_type) ? static_cast<int>(FORMATDESC[m_type][1]) : 0;
}

bool SurfaceFormat::hasAlpha() const {
    switch (m_type) {
        // The compressed formats have no masks in FORMATDESC, so their alpha is listed here. DXT1
        // counts because its three-colour blocks can be transparent.
        case SURFACE_DXT1:
        case SURFACE_DXT3:
        case SURFACE_DXT5:
        case SURFACE_RGBA_PVRTC_GL_2BPP:
        case SURFACE_RGBA_PVRTC_GL_4BPP:
            return true;
        default:
            return validType(m_type) && FORMATDESC[m_type][5] != 0;
    }
}

const char* SurfaceFormat::toString() const {
    return validType(m_type) ? FORMAT_NAMES[m_type] : FORMAT_NAMES[0];
}

size_t SurfaceFormat::getMemoryUsage(int width, int height) const {
    size_t w = width > 0 ? static_cast<size_t>(width) : 0;
    size_t h = height > 0 ? static_cast<size_t>(height) : 0;
    switch (m_type) {
        case SURFACE_DXT1:
            // Sizes round up to whole 4 x 4 blocks: 10 x 6 in DXT1 is 3 x 2 blocks of 8 bytes, or
            // 48.
            return ((w + 3) / 4) * ((h + 3) / 4) * 8;
        case SURFACE_DXT3:
        case SURFACE_DXT5:
            return ((w + 3) / 4) * ((h + 3) / 4) * 16;
        case SURFACE_RGB_PVRTC_GL_2BPP:
        case SURFACE_RGBA_PVRTC_GL_2BPP:
            // PVRTC sizes are taken over at least 16 x 8 texels at 2 bits and 8 x 8 texels at 4
            // bits.
            return std::max<size_t>(w, 16) * std::max<size_t>(h, 8) * 2 / 8;
        case SURFACE_RGB_PVRTC_GL_4BPP:
        case SURFACE_RGBA_PVRTC_GL_4BPP:
            return std::max<size_t>(w, 8) * std::max<size_t>(h, 8) * 4 / 8;
        case SURFACE_ETC1_RGB_4BPP:
            // Whole 4 x 4 blocks: partial blocks are stored complete.
            return std::max<size_t>((w + 3) / 4, 1) * std::max<size_t>((h + 3) / 4, 1) * 8;
        default:
            return w * h * static_cast<size_t>(bitsPerPixel()) / 8;
    }
}

size_t SurfaceFormat::getSourceSize(int srcPitch, int width, int height) const {
    // A negative pitch counts as 0.
    if (width <= 0 || height <= 0) return 0;
    size_t pitch = srcPitch > 0 ? static_cast<size_t>(srcPitch) : 0;
    switch (m_type) {
        case SURFACE_DXT1:
        case SURFACE_DXT3:
        case SURFACE_DXT5: {
            size_t blockSize = m_type == SURFACE_DXT1 ? 8 : 16;
            size_t blocksWide = (static_cast<size_t>(width) + 3) / 4;
            // Block rows are a pitch apart. Example: 10 x 6 DXT5 at pitch 64 gives 2 block rows,
            // the last 3 x 16 bytes, so 112.
            return rowsSize((static_cast<size_t>(height) + 3) / 4, pitch, blocksWide * blockSize);
        }
        case SURFACE_RGB_PVRTC_GL_2BPP:
        case SURFACE_RGBA_PVRTC_GL_2BPP:
            return TextureDecoder::getPVRTCSize(true, width, height);
        case SURFACE_RGB_PVRTC_GL_4BPP:
        case SURFACE_RGBA_PVRTC_GL_4BPP:
            return TextureDecoder::getPVRTCSize(false, width, height);
        case SURFACE_ETC1_RGB_4BPP:
            return TextureDecoder::getETC1Size(width, height);
        default: {
            // A 4-bit row's last pixel still needs its byte.
            size_t row = (static_cast<size_t>(width) * bitsPerPixel() + 7) / 8;
            return rowsSize(static_cast<size_t>(height), pitch, row);
        }
    }
}

namespace {

// Pixels of 1 to 4 bytes, little-endian.
template <int B>
inline uint32_t loadPixel(const uint8_t* p) {
    // memcpy plus le32toh reads the same little-endian value on any host and at any alignment.
    if constexpr (B == 4) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return le32toh(v);
    } else {
        uint32_t v = p[0];
        if (B > 1) v |= p[1] << 8;
        if (B > 2) v |= p[2] << 16;
        return v;
    }
}

template <int B>
inline void storePixel(uint8_t* p, uint32_t v) {
    if constexpr (B == 4) {
        v = htole32(v);
        std::memcpy(p, &v, 4);
    } else {
        p[0] = static_cast<uint8_t>(v);
        if (B > 1) p[1] = static_cast<uint8_t>(v >> 8);
        if (B > 2) p[2] = static_cast<uint8_t>(v >> 16);
    }
}

// Converts rows from one format into another. Everything that depends only on
// the two formats and the palettes is derived once, so a rectangle pays for
// it once rather than per row.
class RowConverter {
public:
    // Derives everything from the two formats and the palettes; the destination palette is read
    // here into m_paletteLevels.
    RowConverter(SurfaceFormat dst, SurfaceFormat dstPaletteFormat, const void* dstPalette,
                 SurfaceFormat src, SurfaceFormat srcPaletteFormat, const void* srcPalette);

    void run(uint8_t* d, const uint8_t* s, int count) const;

private:
    // NOTHING leaves the destination untouched. It is chosen for compressed or invalid formats and
    // for a paletted format without its palette.
    enum Mode { NOTHING, COPY, BYTES, PLAIN, GENERAL };

    Mode m_mode;
    SurfaceFormat m_dst;
    SurfaceFormat m_src;
    int m_dstBits;
    int m_srcBits;
    Layout m_sl;
    Layout m_dl;
    const int32_t* m_srcHdr;
    const int32_t* m_dstHdr;
    const uint8_t* m_srcPalette;
    // Which channels the source supplies. Absent ones leave destination bits as they were or at
    // the defaults.
    bool m_srcHas[4];
    // Plain formats: per source channel, its raw value to the destination bits
    // it leaves (later channels overwrite earlier ones where masks overlap).
    int m_active;
    int m_activeChannel[4];
    // Destination bits no source channel writes are set to one. Example: A8R8G8B8 from R5G6B5
    // keeps 0xFF000000, so the result is opaque.
    uint32_t m_keep;
    uint32_t m_table[4][256];
    // Whole-byte channels: which destination bytes are taken, to find overlaps.
    int m_byteOf[4];
    // Paletted destination: the levels of its entries.
    int m_paletteEntries;
    int m_paletteLevels[256][4];

    template <int SB, int DB>
    void runPlain(uint8_t* d, const uint8_t* s, int count) const;
    template <int SB, int DB>
    void runBytes(uint8_t* d, const uint8_t* s, int count) const;
    void runGeneral(uint8_t* d, const uint8_t* s, int count) const;
};

RowConverter::RowConverter(SurfaceFormat dst, SurfaceFormat dstPaletteFormat,
                           const void* dstPalette, SurfaceFormat src,
                           SurfaceFormat srcPaletteFormat, const void* srcPalette)
    : m_mode(NOTHING),
      m_dst(dst),
      m_src(src),
      m_dstBits(dst.bitsPerPixel()),
      m_srcBits(src.bitsPerPixel()),
      m_srcHdr(hdrInfo(src)),
      m_dstHdr(hdrInfo(dst)),
      m_srcPalette(static_cast<const uint8_t*>(srcPalette)),
      m_srcHas{},
      m_active(0),
      m_activeChannel{},
      m_keep(0),
      m_byteOf{-1, -1, -1, -1},
      m_paletteEntries(0) {
    // Equal types copy raw bytes, and paletted indices are copied without looking at either
    // palette.
    if (src.type() == dst.type()) {
        m_mode = COPY;
        return;
    }
    if (dst.isCompressed() || src.isCompressed()) return;
    if (!validType(dst.type()) || !validType(src.type())) return;
    const bool srcPaletted = src.isPaletted();
    const bool dstPaletted = dst.isPaletted();
    if ((srcPaletted && !srcPalette) || (dstPaletted && !dstPalette)) return;

    // Paletted formats take their channels from the palette entry format.
    m_sl = layoutOf(srcPaletted ? srcPaletteFormat : src);
    m_dl = layoutOf(dstPaletted ? dstPaletteFormat : dst);
    // A float source has all four channels, its absent ones at the defaults.
    for (int c = 0; c < 4; ++c) m_srcHas[c] = m_srcHdr || m_sl.ch[c].width > 0;

    if (dstPaletted) {
        // P4 has 16 entries and every other paletted type 256, spaced by the palette format's
        // bytes.
        m_paletteEntries = dst.type() == SurfaceFormat::SURFACE_P4 ? 16 : 256;
        const uint8_t* pal = static_cast<const uint8_t*>(dstPalette);
        const int stride = m_dl.bits / 8;
        for (int i = 0; i < m_paletteEntries; ++i) {
            uint32_t entry = readLE(pal + i * stride, m_dl.bits);
            for (int c = 0; c < 4; ++c)
                m_paletteLevels[i][c] =
                    widenShift((entry & m_dl.ch[c].mask) >> m_dl.ch[c].shift, m_dl.ch[c].width);
        }
    }

    // Only whole-byte pixels without palettes or floats take the table paths; 4-bit, paletted and
    // float formats go general.
    auto bytes = [](int bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; };
    if (!srcPaletted && !dstPaletted && !m_srcHdr && !m_dstHdr && bytes(m_srcBits) &&
        bytes(m_dstBits)) {
        m_mode = PLAIN;
        m_keep = 0xFFFFFFFF;
        uint32_t later = 0;
        // Alpha goes first, so later collects the masks of higher channels and a lower channel
        // only fills bits not already taken. For L8, whose three masks are all 0xFF, blue wins.
        for (int c = 3; c >= 0; --c) {
            const Channel& sc = m_sl.ch[c];
            const Channel& dc = m_dl.ch[c];
            if (!m_srcHas[c] || dc.width == 0) continue;
            m_keep &= ~dc.mask;
            const uint32_t visible = dc.mask & ~later;
            later |= dc.mask;
            for (uint32_t raw = 0; raw < 256; ++raw) {
                uint32_t level =
                    static_cast<uint32_t>(widen(raw & (sc.mask >> sc.shift), sc.width));
                // The raw value is widened to 8 bits, cut to the destination width and shifted
                // into place. Example: 5-bit red 31 becomes 255, which is 63 in six bits.
                m_table[c][raw] = ((level >> (8 - dc.width)) << dc.shift) & visible;
            }
            m_activeChannel[m_active++] = c;
        }
        // Channels of 8 bits on byte boundaries on both sides only move bytes.
        bool whole = true;
        for (int k = 0; k < m_active; ++k) {
            const Channel& sc = m_sl.ch[m_activeChannel[k]];
            const Channel& dc = m_dl.ch[m_activeChannel[k]];
            // m_byteOf catches two channels landing in the same destination byte, which moving
            // bytes cannot express.
            if (sc.width != 8 || dc.width != 8 || sc.shift % 8 || dc.shift % 8 ||
                m_byteOf[dc.shift / 8] != -1) {
                whole = false;
                break;
            }
            m_byteOf[dc.shift / 8] = sc.shift / 8;
        }
        if (whole) m_mode = BYTES;
        return;
    }
    m_mode = GENERAL;
}

void RowConverter::run(uint8_t* d, const uint8_t* s, int count) const {
    // count is in pixels for every mode.
    if (count <= 0) return;
    switch (m_mode) {
        case NOTHING:
            return;
        case COPY:
            std::memcpy(d, s, static_cast<size_t>(count) * m_dstBits / 8);
            return;
        case GENERAL:
            runGeneral(d, s, count);
            return;
        case BYTES:
        case PLAIN:
            break;
    }
        // One loop per pair of pixel widths keeps the inner loop free of branches.
#define KB_GR_RUN(SB, DB)                                          \
    if (m_srcBits == SB && m_dstBits == DB)                        \
    return m_mode == BYTES ? runBytes<SB / 8, DB / 8>(d, s, count) \
                           : runPlain<SB / 8, DB / 8>(d, s, count)
    KB_GR_RUN(32, 32);
    KB_GR_RUN(32, 24);
    KB_GR_RUN(32, 16);
    KB_GR_RUN(32, 8);
    KB_GR_RUN(24, 32);
    KB_GR_RUN(24, 24);
    KB_GR_RUN(24, 16);
    KB_GR_RUN(24, 8);
    KB_GR_RUN(16, 32);
    KB_GR_RUN(16, 24);
    KB_GR_RUN(16, 16);
    KB_GR_RUN(16, 8);
    KB_GR_RUN(8, 32);
    KB_GR_RUN(8, 24);
    KB_GR_RUN(8, 16);
    KB_GR_RUN(8, 8);
#undef KB_GR_RUN
}

template <int SB, int DB>
void RowConverter::runPlain(uint8_t* d, const uint8_t* s, int count) const {
    // Locals, because stores through the byte pointer could alias the members.
    // Unused slots read entry 0 of a zero table, so the loop is always four.
    static const uint32_t kZeros[1] = {0};
    // Each lookup index is masked to eight bits, so it stays inside a 256-entry table.
    const uint32_t keep = m_keep;
    uint32_t mask[4] = {}, shift[4] = {};
    const uint32_t* table[4] = {kZeros, kZeros, kZeros, kZeros};
    for (int k = 0; k < m_active; ++k) {
        const int c = m_activeChannel[k];
        mask[k] = m_sl.ch[c].mask;
        shift[k] = static_cast<uint32_t>(m_sl.ch[c].shift);
        table[k] = m_table[c];
    }
    for (int i = 0; i < count; ++i, s += SB, d += DB) {
        const uint32_t v = loadPixel<SB>(s);
        const uint32_t out = keep | table[0][((v & mask[0]) >> shift[0]) & 0xFF] |
                             table[1][((v & mask[1]) >> shift[1]) & 0xFF] |
                             table[2][((v & mask[2]) >> shift[2]) & 0xFF] |
                             table[3][((v & mask[3]) >> shift[3]) & 0xFF];
        storePixel<DB>(d, out);
    }
}

template <int SB, int DB>
void RowConverter::runBytes(uint8_t* d, const uint8_t* s, int count) const {
    // Each channel is a byte moved by shifts; unused slots move nothing.
    const uint32_t keep = m_keep;
    // A zero mask keeps the unused slots out of the result.
    uint32_t from[4] = {}, to[4] = {}, mask[4] = {};
    for (int k = 0; k < m_active; ++k) {
        const int c = m_activeChannel[k];
        from[k] = static_cast<uint32_t>(m_sl.ch[c].shift);
        to[k] = static_cast<uint32_t>(m_dl.ch[c].shift);
        mask[k] = 0xFF;
    }
    for (int i = 0; i < count; ++i, s += SB, d += DB) {
        const uint32_t v = loadPixel<SB>(s);
        const uint32_t out =
            keep | ((v >> from[0]) & mask[0]) << to[0] | ((v >> from[1]) & mask[1]) << to[1] |
            ((v >> from[2]) & mask[2]) << to[2] | ((v >> from[3]) & mask[3]) << to[3];
        storePixel<DB>(d, out);
    }
}

void RowConverter::runGeneral(uint8_t* d, const uint8_t* s, int count) const {
    const int srcPalStride = m_sl.bits / 8;
    for (int i = 0; i < count; ++i) {
        int level[4] = {0, 0, 0, 0};
        float value[4] = {0.f, 0.f, 0.f, 0.f};

        // Float source elements that are absent read 0, except alpha, which reads 1; NaN and
        // negatives give level 0.
        if (m_srcHdr) {
            const uint8_t* pixel = s + static_cast<size_t>(i) * (m_srcBits / 8);
            for (int c = 0; c < 4; ++c) {
                int element = m_srcHdr[2 + c];
                value[c] =
                    element >= 0 ? readElement(pixel, m_srcHdr[1], element) : (c == 3 ? 1.f : 0.f);
                level[c] = floatToLevel(value[c]);
            }
        } else {
            uint32_t color;
            if (m_src.isPaletted()) {
                int index;
                if (m_src.type() == SurfaceFormat::SURFACE_P8) {
                    index = s[i];
                } else {
                    // 4-bit sources hold even pixels in the high nibble: pixel 0 is byte 0 >> 4
                    // and pixel 1 is byte 0 & 15.
                    uint8_t byte = s[i / 2];
                    index = (i & 1) ? (byte & 0x0F) : (byte >> 4);
                }
                color = readLE(m_srcPalette + index * srcPalStride, m_sl.bits);
            } else {
                color = readLE(s + static_cast<size_t>(i) * (m_srcBits / 8), m_sl.bits);
            }
            for (int c = 0; c < 4; ++c) {
                level[c] = widen((color & m_sl.ch[c].mask) >> m_sl.ch[c].shift, m_sl.ch[c].width);
                // An absent source channel has level 0 and value 0.
                value[c] = m_srcHas[c] ? level[c] * (1.f / 255.f) : 0.f;
            }
        }

        if (m_dstHdr) {
            uint8_t* pixel = d + static_cast<size_t>(i) * (m_dstBits / 8);
            // Only elements the float destination has are written; its other bytes keep their
            // contents.
            for (int c = 0; c < 4; ++c)
                if (m_dstHdr[2 + c] >= 0)
                    writeElement(pixel, m_dstHdr[1], m_dstHdr[2 + c], value[c]);
            continue;
        }

        uint32_t out;
        if (m_paletteEntries > 0) {
            // Chooses the entry nearest by squared distance over all four levels. The start value
            // lies above the largest possible distance, 4 x 255 x 255. Ties keep the first entry,
            // and an exact match ends the search.
            int best = 0x40000000;
            int index = -1;
            for (int e = 0; e < m_paletteEntries; ++e) {
                int dist = 0;
                for (int c = 0; c < 4; ++c) {
                    int diff = m_paletteLevels[e][c] - level[c];
                    dist += diff * diff;
                }
                if (dist < best) {
                    best = dist;
                    index = e;
                    if (dist == 0) break;
                }
            }
            out = static_cast<uint32_t>(index);
        } else {
            // Starts with every bit set, which gives the same keep-as-ones rule as the table
            // paths.
            out = 0xFFFFFFFF;
            for (int c = 0; c < 4; ++c) {
                if (!m_srcHas[c] || m_dl.ch[c].width == 0) continue;
                out &= ~m_dl.ch[c].mask;
                out |= (static_cast<uint32_t>(level[c]) >> (8 - m_dl.ch[c].width))
                       << m_dl.ch[c].shift;
            }
        }

        switch (m_dstBits) {
            case 32:
            case 24:
            case 16:
            case 8: {
                uint8_t* pixel = d + static_cast<size_t>(i) * (m_dstBits / 8);
                for (int b = 0; b < m_dstBits / 8; ++b)
                    pixel[b] = static_cast<uint8_t>(out >> (8 * b));
                break;
            }
            case 4: {
                // Even pixels go to the low nibble and odd ones to the high nibble; the other
                // nibble keeps its value.
                uint8_t& byte = d[i / 2];
                if (i & 1)
                    byte = static_cast<uint8_t>((byte & 0x0F) | (out & 0x0F) << 4);
                else
                    byte = static_cast<uint8_t>((byte & 0xF0) | (out & 0x0F));
                break;
            }
            default:
                break;
        }
    }
}

}  // namespace

void SurfaceFormat::copyPixels(void* dst, const SurfaceFormat& dstPaletteFormat,
                               const void* dstPalette, const SurfaceFormat& srcFormat,
                               const void* src, const SurfaceFormat& srcPaletteFormat,
                               const void* srcPalette, int count) const {
    if (count <= 0 || !dst || !src) return;
    // A single row builds a converter for this call alone.
    RowConverter(*this, dstPaletteFormat, dstPalette, srcFormat, srcPaletteFormat, srcPalette)
        .run(static_cast<uint8_t*>(dst), static_cast<const uint8_t*>(src), count);
}

void SurfaceFormat::copyPixels(void* dst, int dstPitch, const SurfaceFormat& dstPaletteFormat,
                               const void* dstPalette, const SurfaceFormat& srcFormat,
                               const void* src, int srcPitch, const SurfaceFormat& srcPaletteFormat,
                               const void* srcPalette, int width, int height) const {
    // PVRTC and ETC1 sources are decoded whole, so their size is known;
    // other sources follow the caller's pitch.
    size_t srcBytes = std::numeric_limits<size_t>::max();
    switch (srcFormat.type()) {
        case SURFACE_RGB_PVRTC_GL_2BPP:
        case SURFACE_RGBA_PVRTC_GL_2BPP:
        case SURFACE_RGB_PVRTC_GL_4BPP:
        case SURFACE_RGBA_PVRTC_GL_4BPP:
        case SURFACE_ETC1_RGB_4BPP:
            srcBytes = srcFormat.getMemoryUsage(width, height);
            break;
        default:
            break;
    }
    convertRect(static_cast<uint8_t*>(dst), dstPitch, dstPaletteFormat, dstPalette, srcFormat,
                static_cast<const uint8_t*>(src), srcPitch, srcPaletteFormat, srcPalette, width,
                height, srcBytes);
}

void SurfaceFormat::copyPixels(void* dst, int dstPitch, const SurfaceFormat& dstPaletteFormat,
                               const void* dstPalette, const SurfaceFormat& srcFormat,
                               const void* src, int srcPitch, const SurfaceFormat& srcPaletteFormat,
                               const void* srcPalette, int width, int height,
                               size_t srcBytes) const {
    // A negative pitch is refused for uncompressed sources. The caller's srcBytes is then checked
    // in convertRect.
    if (width > 0 && height > 0 && srcPitch < 0 && !srcFormat.isCompressed())
        throw GraphicsException(lang::Format("Invalid source pitch {0} for {1} pixels", srcPitch,
                                             srcFormat.toString()));
    convertRect(static_cast<uint8_t*>(dst), dstPitch, dstPaletteFormat, dstPalette, srcFormat,
                static_cast<const uint8_t*>(src), srcPitch, srcPaletteFormat, srcPalette, width,
                height, srcBytes);
}

void SurfaceFormat::convertRect(uint8_t* dst, ptrdiff_t dstPitch,
                                const SurfaceFormat& dstPaletteFormat, const void* dstPalette,
                                const SurfaceFormat& srcFormat, const uint8_t* src,
                                ptrdiff_t srcPitch, const SurfaceFormat& srcPaletteFormat,
                                const void* srcPalette, int width, int height,
                                size_t srcBytes) const {
    if (width <= 0 || height <= 0 || !dst || !src) return;
    const SurfaceFormat::SurfaceFormatType type = srcFormat.type();
    // needed comes from getSourceSize with this pitch, and a shorter source throws before any byte
    // is read.
    if (srcBytes != std::numeric_limits<size_t>::max()) {
        size_t needed = srcFormat.getSourceSize(static_cast<int>(srcPitch), width, height);
        if (srcBytes < needed) throwTooShort(srcFormat, srcBytes, needed, width, height);
    }

    if (type == SURFACE_ETC1_RGB_4BPP ||
        (type >= SURFACE_RGB_PVRTC_GL_2BPP && type <= SURFACE_RGBA_PVRTC_GL_4BPP)) {
        // Decoded into 32-bit colour first, then converted like any source, so
        // the destination's format and pitch are honoured.
        std::vector<uint8_t> decoded(static_cast<size_t>(width) * height * 4);
        if (type == SURFACE_ETC1_RGB_4BPP)
            TextureDecoder::decodeETC1(src, srcBytes, width, height, decoded.data());
        else
            TextureDecoder::decodePVRTC(
                src, srcBytes,
                type == SURFACE_RGB_PVRTC_GL_2BPP || type == SURFACE_RGBA_PVRTC_GL_2BPP, width,
                height, decoded.data());
        convertRect(dst, dstPitch, dstPaletteFormat, dstPalette, SURFACE_A8B8G8R8, decoded.data(),
                    static_cast<ptrdiff_t>(width) * 4, SurfaceFormat(), nullptr, width, height,
                    decoded.size());
        return;
    }

    // DXT1 to DXT5 must be consecutive in the enum for this range.
    if (type >= SURFACE_DXT1 && type <= SURFACE_DXT5) {
        const int blockSize = type == SURFACE_DXT1 ? 8 : 16;
        // One converter from A8R8G8B8 to the destination serves every run.
        const RowConverter texels(*this, dstPaletteFormat, dstPalette, SURFACE_A8R8G8B8,
                                  SurfaceFormat(), nullptr);
        // Texels are decoded a run at a time and converted as A8R8G8B8.
        enum { RUN = 64 };
        uint8_t run[RUN * 4];
        for (int y = 0; y < height; ++y) {
            // Each four texel rows share one row of blocks, srcPitch apart.
            const uint8_t* blockRow = src + (y / 4) * srcPitch;
            uint8_t* out = dst + y * dstPitch;
            for (int x0 = 0; x0 < width; x0 += RUN) {
                int n = std::min<int>(RUN, width - x0);
                for (int k = 0; k < n; ++k) {
                    int x = x0 + k;
                    const uint8_t* block = blockRow + static_cast<size_t>(x / 4) * blockSize;
                    uint32_t texel;
                    if (type == SURFACE_DXT1) {
                        texel = dxtColor(block, x % 4, y % 4);
                    } else {
                        int alpha = type == SURFACE_DXT3 ? dxt3Alpha(block, x % 4, y % 4)
                                                         : dxt5Alpha(block, x % 4, y % 4);
                        texel = (dxtColor(block + 8, x % 4, y % 4) & 0x00FFFFFF) |
                                static_cast<uint32_t>(alpha) << 24;
                    }
                    // Little-endian bytes, so an A8R8G8B8 texel is stored as blue, green, red,
                    // alpha.
                    for (int b = 0; b < 4; ++b)
                        run[4 * k + b] = static_cast<uint8_t>(texel >> (8 * b));
                }
                // The destination offset is x0 times the destination's bits per pixel, in bytes.
                texels.run(out + static_cast<size_t>(x0) * bitsPerPixel() / 8, run, n);
            }
        }
        return;
    }

    const RowConverter rows(*this, dstPaletteFormat, dstPalette, srcFormat, srcPaletteFormat,
                            srcPalette);
    // Other sources convert row by row, each pitch applied to its own side.
    for (int y = 0; y < height; ++y) rows.run(dst + y * dstPitch, src + y * srcPitch, width);
}

}  // namespace gr
