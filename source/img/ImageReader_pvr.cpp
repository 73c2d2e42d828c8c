/*
 * Reads PVR texture headers in the version 3 layout and in the older version 2 layout, maps each
 * format code to a gr::SurfaceFormat, and reads every mip level and face into m_surfaces.
 * readHeader_pvr reads the first four bytes and picks the layout. Both paths validate sizes and
 * counts with checkSize and checkBytes before any pixel data is read. Each surface is then read by
 * readSurface_pvr, which shrinks the base size per level, and the first surface supplies the
 * image's width and height.
 */
#include <img/ImageReader.h>

#include <io/IOException.h>
#include <lang/Exception.h>
#include <lang/Format.h>

#include <algorithm>
#include <cstring>

namespace img {

namespace {

using Type = gr::SurfaceFormat::SurfaceFormatType;
using SF = gr::SurfaceFormat;

const uint32_t PVR3_VERSION = 0x03525650;  // "PVR" 3

// Maps a version 3 format id, used when the high format word is zero, to a compressed surface
// format. Any other id gives SURFACE_UNKNOWN, which readHeader_pvr3 turns into an exception.
Type compressedFormat(uint32_t id) {
    switch (id) {
        case 0:
            return SF::SURFACE_RGB_PVRTC_GL_2BPP;
        case 1:
            return SF::SURFACE_RGBA_PVRTC_GL_2BPP;
        case 2:
            return SF::SURFACE_RGB_PVRTC_GL_4BPP;
        case 3:
            return SF::SURFACE_RGBA_PVRTC_GL_4BPP;
        case 6:
            return SF::SURFACE_ETC1_RGB_4BPP;
        case 7:
            return SF::SURFACE_DXT1;
        case 9:
            return SF::SURFACE_DXT3;
        case 11:
            return SF::SURFACE_DXT5;
        default:
            return SF::SURFACE_UNKNOWN;
    }
}

// Channel letters in channel order and the bits of each, as the header
// stores them: the letters in the low four bytes, the bits in the high ones.
struct ChannelLayout {
    // Compared as exactly four bytes, so the terminating zero pads shorter layouts: "rgb" matches
    // r, g, b and a zero fourth letter.
    char letters[5];
    // Unlisted entries are zero, so the header's fourth bit count must also be zero for a
    // three-channel layout to match.
    uint8_t bits[4];
    Type type;
};

// Searched in order and the first full match wins. Letters and bits together make each entry
// distinct: "rgb" with 5,6,5 gives R5G6B5, while "rgb" with 8,8,8 gives B8G8R8.
const ChannelLayout CHANNEL_LAYOUTS[] = {
    {"a", {8}, SF::SURFACE_A8},
    {"l", {8}, SF::SURFACE_L8},
    {"la", {8, 8}, SF::SURFACE_A8L8},
    {"rgb", {5, 6, 5}, SF::SURFACE_R5G6B5},
    {"rgb", {8, 8, 8}, SF::SURFACE_B8G8R8},
    {"rgba", {5, 5, 5, 1}, SF::SURFACE_R5G5B5A1},
    {"rgba", {4, 4, 4, 4}, SF::SURFACE_R4G4B4A4},
    {"rgba", {8, 8, 8, 8}, SF::SURFACE_A8B8G8R8},
    {"bgra", {8, 8, 8, 8}, SF::SURFACE_A8R8G8B8},
};

// Both pointers must reach four bytes. All four letters and all four bit counts have to equal an
// entry's; otherwise the result is SURFACE_UNKNOWN.
Type channelFormat(const uint8_t* letters, const uint8_t* bits) {
    for (const ChannelLayout& layout : CHANNEL_LAYOUTS) {
        bool match = true;
        for (int i = 0; i < 4 && match; ++i)
            match =
                letters[i] == static_cast<uint8_t>(layout.letters[i]) && bits[i] == layout.bits[i];
        if (match) return layout.type;
    }
    return SF::SURFACE_UNKNOWN;
}

// Maps the low byte of the version 2 flags to a format. Only the codes 0x18 and 0x19 look at the
// alpha flag, to choose the RGB or RGBA variant.
Type pixelType(uint32_t type, bool alpha) {
    switch (type) {
        case 0x10:
            return SF::SURFACE_R4G4B4A4;
        case 0x11:
            return SF::SURFACE_R5G5B5A1;
        case 0x12:
            return SF::SURFACE_A8B8G8R8;
        case 0x13:
            return SF::SURFACE_R5G6B5;
        case 0x15:
            return SF::SURFACE_B8G8R8;
        case 0x16:
            return SF::SURFACE_L8;
        case 0x17:
            return SF::SURFACE_A8L8;
        case 0x18:
            return alpha ? SF::SURFACE_RGBA_PVRTC_GL_2BPP : SF::SURFACE_RGB_PVRTC_GL_2BPP;
        case 0x19:
            return alpha ? SF::SURFACE_RGBA_PVRTC_GL_4BPP : SF::SURFACE_RGB_PVRTC_GL_4BPP;
        case 0x1A:
            return SF::SURFACE_A8R8G8B8;
        case 0x20:
            return SF::SURFACE_DXT1;
        case 0x22:
            return SF::SURFACE_DXT3;
        case 0x24:
            return SF::SURFACE_DXT5;
        case 0x36:
            return SF::SURFACE_ETC1_RGB_4BPP;
        default:
            return SF::SURFACE_UNKNOWN;
    }
}

// A full chain from 16384 down to 1 has 15 levels; 32 is where the shift stops.
const uint32_t MAX_MIP_LEVELS = 32;
const uint32_t MAX_FACES = 6;
const uint32_t MAX_V2_SURFACES = 4096;

}  // namespace

void ImageReader::readHeader_pvr() {
    uint8_t first[4];
    readFully(m_in, first, 4);
    const uint32_t version = getUInt32LE(first, 0);
    // Neither PVR layout is paletted.
    m_paletteFormat = SF::SURFACE_UNKNOWN;
    if (version == PVR3_VERSION)
        readHeader_pvr3();
    else
        readHeader_pvr2(version);
    // Both readers refuse zero counts, so m_surfaces holds at least one entry and element 0
    // exists.
    m_surfaceCount = static_cast<int>(m_surfaces.size());
    m_width = m_surfaces[0].width;
    m_height = m_surfaces[0].height;
}

void ImageReader::readHeader_pvr3() {
    // Sized and offset like the whole header. The four bytes already read are left out of h, so
    // each offset below equals the field's offset in the file.
    uint8_t h[52];
    readFully(m_in, h + 4, 48);
    const uint32_t formatLow = getUInt32LE(h, 8);
    const uint32_t formatHigh = getUInt32LE(h, 12);
    const uint32_t height = getUInt32LE(h, 24);
    const uint32_t width = getUInt32LE(h, 28);
    const uint32_t depth = getUInt32LE(h, 32);
    const uint32_t layers = getUInt32LE(h, 36);
    const uint32_t faces = getUInt32LE(h, 40);
    const uint32_t mips = getUInt32LE(h, 44);
    const uint32_t metadata = getUInt32LE(h, 48);

    // A zero high word means formatLow is a compressed format id. Otherwise the two words hold
    // channel letters and their bit counts.
    if (formatHigh == 0) {
        m_format = compressedFormat(formatLow);
        if (m_format == SF::SURFACE_UNKNOWN)
            throw lang::Exception(
                lang::Format("Unsupported surface format {0} while reading PVR texture: {1}",
                             formatLow, name()));
    } else {
        m_format = channelFormat(h + 8, h + 12);
        if (m_format == SF::SURFACE_UNKNOWN)
            throw lang::Exception(
                lang::Format("Unsupported surface format {0,x}{1,x} while reading PVR texture: {2}",
                             formatHigh, formatLow, name()));
    }
    checkSize(width, height);
    // Zero counts are refused as well as too many, so the loops below read at least one surface.
    // The message multiplies layers by depth in 64 bits so the product cannot wrap.
    if (mips < 1 || mips > MAX_MIP_LEVELS || faces < 1 || faces > MAX_FACES || layers < 1 ||
        depth < 1)
        throw io::IOException(
            lang::Format("Invalid PVR texture {0}: {1} levels, {2} faces, {3} layers", name(), mips,
                         faces, static_cast<unsigned long long>(layers) * depth));
    checkBytes(static_cast<int>(width), static_cast<int>(height), m_format, static_cast<int>(mips),
               static_cast<int>(faces));
    // The metadata block lies between the header and the pixel data and is skipped unread.
    skipFully(metadata);

    m_mipLevels = static_cast<int>(mips);
    m_bitsPerPixel = m_format.bitsPerPixel();
    // One entry per level and face, indexed m + f * mips: with 3 levels, face 2 at level 1 lands
    // at 1 + 2 * 3 = 7.
    m_surfaces.resize(static_cast<size_t>(mips) * faces);
    // File order: level, layer, face, slice; layers and slices replace each other.
    for (uint32_t m = 0; m < mips; ++m)
        for (uint32_t layer = 0; layer < layers; ++layer)
            for (uint32_t f = 0; f < faces; ++f)
                for (uint32_t slice = 0; slice < depth; ++slice)
                    readSurface_pvr(m_surfaces[m + f * mips], static_cast<int>(width),
                                    static_cast<int>(height), static_cast<int>(m));
}

// headerSize is the first word, already read, which in this layout holds the header's own length.
void ImageReader::readHeader_pvr2(uint32_t headerSize) {
    // The 52-byte header, or the older 44-byte one without tag and surface count.
    if (headerSize != 52 && headerSize != 44)
        throw io::IOException(
            lang::Format("Invalid PVR header size {0} in {1}", headerSize, name()));
    uint8_t h[52] = {};
    readFully(m_in, h + 4, static_cast<int>(headerSize - 4));
    const uint32_t height = getUInt32LE(h, 4);
    const uint32_t width = getUInt32LE(h, 8);
    const uint32_t mipCount = getUInt32LE(h, 12);
    const uint32_t flags = getUInt32LE(h, 16);
    const uint32_t bitsPerPixel = getUInt32LE(h, 24);
    uint32_t surfaces = headerSize == 52 ? getUInt32LE(h, 48) : 1;

    // The low flag byte picks the pixel type, and bit 0x8000 marks alpha.
    m_format = pixelType(flags & 0xFF, (flags & 0x8000) != 0);
    if (m_format == SF::SURFACE_UNKNOWN)
        throw lang::Exception(lang::Format(
            "Unsupported surface format {0} while reading PVR texture: {1}", flags & 0xFF, name()));
    checkSize(width, height);
    // Old writers leave the surface count 0 for a plain texture.
    if (surfaces == 0) surfaces = 1;
    // mipCount counts the levels below the base, so levels = mipCount + 1 is at most 32. The
    // message adds 1.0 so that a count of 0xFFFFFFFF is shown without wrapping to 0.
    if (mipCount >= MAX_MIP_LEVELS || surfaces > MAX_V2_SURFACES)
        throw io::IOException(lang::Format("Invalid PVR texture {0}: {1} levels, {2} surfaces",
                                           name(), mipCount + 1.0, surfaces));

    const uint32_t levels = mipCount + 1;
    checkBytes(static_cast<int>(width), static_cast<int>(height), m_format,
               static_cast<int>(levels), static_cast<int>(surfaces));
    m_mipLevels = static_cast<int>(levels);
    // Taken from the header as stored, not derived from m_format.
    m_bitsPerPixel = static_cast<int>(bitsPerPixel);
    // The surface count reaches checkAvailable before m_surfaces is resized to it.
    checkAvailable(static_cast<long long>(levels) * surfaces);
    m_surfaces.resize(static_cast<size_t>(levels) * surfaces);
    // File order: surface, level.
    for (uint32_t s = 0; s < surfaces; ++s)
        for (uint32_t m = 0; m < levels; ++m)
            readSurface_pvr(m_surfaces[m + s * levels], static_cast<int>(width),
                            static_cast<int>(height), static_cast<int>(m));
}

// Level m is the base size shifted right m times, never below 1: a 100x30 base gives 12x3 at level
// 3 and 1x1 at level 6, where 30 >> 6 is 0. The shift is clamped to 31 because shifting an int by
// its width or more is undefined. The byte count comes from m_format at the reduced size.
void ImageReader::readSurface_pvr(Surface& surface, int baseWidth, int baseHeight, int level) {
    const int shift = std::min(level, 31);
    surface.width = std::max(1, baseWidth >> shift);
    surface.height = std::max(1, baseHeight >> shift);
    readBuffer(surface.data, m_format.getMemoryUsage(surface.width, surface.height));
}

}  // namespace img
