#pragma once

#include <cstddef>
#include <cstdint>

namespace gr {

// A pixel format: one of 44 types with a fixed description of bits per pixel
// and channel masks. A pixel of an uncompressed, unpaletted format is an
// unsigned little-endian integer of the format's width.
class SurfaceFormat {
public:
    enum SurfaceFormatType : int {
        SURFACE_UNKNOWN = 0,
        SURFACE_R8G8B8,
        SURFACE_B8G8R8,
        SURFACE_A8R8G8B8,
        SURFACE_X8R8G8B8,
        SURFACE_X8B8G8R8,
        SURFACE_A8B8G8R8,
        SURFACE_R5G6B5,
        SURFACE_R5G5B5,
        SURFACE_R6G6B6,
        SURFACE_P4,
        SURFACE_P8,
        SURFACE_L8,
        SURFACE_A8L8,
        SURFACE_A1R5G5B5,
        SURFACE_X4R4G4B4,
        SURFACE_A4R4G4B4,
        SURFACE_A4B4G4R4,
        SURFACE_R4G4B4A4,
        SURFACE_A1B5G5R5,
        SURFACE_R5G5B5A1,
        SURFACE_R3G3B2,
        SURFACE_R3G2B3,
        SURFACE_A8,
        SURFACE_A8R3G3B2,
        SURFACE_A8R3G2B3,
        SURFACE_DXT1,
        SURFACE_DXT3,
        SURFACE_DXT5,
        SURFACE_RGB_PVRTC_GL_2BPP,
        SURFACE_RGBA_PVRTC_GL_2BPP,
        SURFACE_RGB_PVRTC_GL_4BPP,
        SURFACE_RGBA_PVRTC_GL_4BPP,
        SURFACE_ETC1_RGB_4BPP,
        SURFACE_R16F,
        SURFACE_G16R16F,
        SURFACE_A16B16G16R16F,
        SURFACE_R32F,
        SURFACE_G32R32F,
        SURFACE_A32B32G32R32F,
        SURFACE_D32,
        SURFACE_D24,
        SURFACE_D16,
        SURFACE_D24S8,
        SURFACE_LAST
    };

    SurfaceFormat() : m_type(SURFACE_UNKNOWN) {}
    SurfaceFormat(SurfaceFormatType type) : m_type(type) {}

    SurfaceFormatType type() const { return m_type; }
    int bitsPerPixel() const;
    bool hasAlpha() const;
    const char* toString() const;

    // DXT, PVRTC and ETC1: 26 to 33.
    bool isCompressed() const { return m_type >= SURFACE_DXT1 && m_type <= SURFACE_ETC1_RGB_4BPP; }
    bool isPaletted() const { return m_type == SURFACE_P4 || m_type == SURFACE_P8; }
    bool isFloat() const { return m_type >= SURFACE_R16F && m_type <= SURFACE_A32B32G32R32F; }

    // Bytes a surface of this size takes; with height 1 the pitch of one row
    // of an uncompressed format. Computed in 64 bits: large textures pass 2^31.
    size_t getMemoryUsage(int width, int height) const;

    // Converts one row of count pixels from srcFormat into this format. The
    // palettes are read only for P4 and P8. A combination that is not handled
    // (a compressed format on either side) leaves the destination untouched.
    void copyPixels(void* dst, const SurfaceFormat& dstPaletteFormat, const void* dstPalette,
                    const SurfaceFormat& srcFormat, const void* src,
                    const SurfaceFormat& srcPaletteFormat, const void* srcPalette, int count) const;

    // Converts a rectangle, rows a pitch apart in bytes (for DXT sources the
    // source pitch is the distance between rows of 4 by 4 blocks). Decodes
    // DXT, PVRTC and ETC1 sources; PVRTC and ETC1 sources are taken to hold
    // getMemoryUsage(width, height) bytes.
    void copyPixels(void* dst, int dstPitch, const SurfaceFormat& dstPaletteFormat,
                    const void* dstPalette, const SurfaceFormat& srcFormat, const void* src,
                    int srcPitch, const SurfaceFormat& srcPaletteFormat, const void* srcPalette,
                    int width, int height) const;

    // The same, for a source of srcBytes bytes: a source shorter than the
    // rectangle needs throws gr::GraphicsException and nothing is read past it.
    void copyPixels(void* dst, int dstPitch, const SurfaceFormat& dstPaletteFormat,
                    const void* dstPalette, const SurfaceFormat& srcFormat, const void* src,
                    int srcPitch, const SurfaceFormat& srcPaletteFormat, const void* srcPalette,
                    int width, int height, size_t srcBytes) const;

    // Bytes a rectangle source of this format needs with the given pitch.
    size_t getSourceSize(int srcPitch, int width, int height) const;

    bool operator==(const SurfaceFormat& other) const { return m_type == other.m_type; }
    bool operator!=(const SurfaceFormat& other) const { return m_type != other.m_type; }

private:
    SurfaceFormatType m_type;

    void convertRect(uint8_t* dst, ptrdiff_t dstPitch, const SurfaceFormat& dstPaletteFormat,
                     const void* dstPalette, const SurfaceFormat& srcFormat, const uint8_t* src,
                     ptrdiff_t srcPitch, const SurfaceFormat& srcPaletteFormat,
                     const void* srcPalette, int width, int height, size_t srcBytes) const;
};

// Per type: the type, bits per pixel, red, green, blue and alpha masks.
extern const uint32_t FORMATDESC[SurfaceFormat::SURFACE_LAST][6];

// Names of the types, as toString gives them.
extern const char* const FORMAT_NAMES[SurfaceFormat::SURFACE_LAST];

// The floating-point types 34 to 39: the type, bits per channel, and the
// element index of red, green, blue and alpha (-1 when absent).
extern const int32_t HDR_INFO[6][6];

// The 8-byte DXT colour block: two R5G6B5 colours and 2-bit texel selectors,
// byte 4 + row for each row, bits 2 x column for each column.
struct DXTColBlock {
    uint8_t col0[2];
    uint8_t col1[2];
    uint8_t row[4];
};

}  // namespace gr
