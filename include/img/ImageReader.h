#pragma once

#include <gr/SurfaceFormat.h>
#include <io/FileFormat.h>
#include <io/InputStream.h>
#include <lang/Object.h>
#include <lang/Ptr.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace img {

namespace detail {
struct JpegDecoder;
struct PngDecoder;
}  // namespace detail

// Turns a BMP, TGA, JPEG, PNG or PVR file into pixels of any gr::SurfaceFormat.
// The header (for PVR every surface) is read at construction; then each
// readSurface call delivers the next surface (mip level) converted into the
// caller's buffer, decoding the pixels of the other kinds as it goes. A reader
// is single use, and unusable after a failure. Every failure throws
// io::IOException (PVR format errors lang::Exception) naming the stream by its
// toString() text.
class ImageReader : public lang::Object {
public:
    // Largest width or height ever taken: small enough that no byte size of a
    // surface can overflow.
    enum { MAX_SIZE = 16384 };

    // Decoded bytes an image may take unless the caller says otherwise.
    static const size_t DEFAULT_MAX_BYTES = size_t(128) << 20;

    // What one image may take, decided from its header before any pixels are
    // decoded or buffered: a small file can describe gigabytes of pixels.
    struct Limits {
        // Largest width or height: the drawing context's largest texture
        // (at most MAX_SIZE).
        int maxSize = MAX_SIZE;
        // Bytes of all the surfaces the reader delivers, in its format().
        size_t maxBytes = DEFAULT_MAX_BYTES;
    };

    // A whole decoded surface (PVR, and PNG when converted).
    struct Surface {
        std::vector<uint8_t> data;
        int width = 0;
        int height = 0;
    };

    ImageReader(lang::Ptr<io::InputStream> in, io::FileFormat fileFormat);
    // Refuses an image outside limits with io::IOException naming the stream
    // and the image's size.
    ImageReader(lang::Ptr<io::InputStream> in, io::FileFormat fileFormat, const Limits& limits);
    ~ImageReader() override;

    int mipLevels() const { return m_mipLevels; }
    gr::SurfaceFormat format() const { return m_format; }
    // The size of the surface that readSurface delivers next.
    int surfaceWidth() const { return m_width; }
    int surfaceHeight() const { return m_height; }

    // Copies the next surface into dst, rows dstPitch bytes apart, converted to
    // dstFormat (matched against dstPalette for a paletted destination). width
    // and height may not exceed the surface's size, and must equal it when a
    // compressed surface is copied in its own format.
    void readSurface(void* dst, int dstPitch, int width, int height, gr::SurfaceFormat dstFormat,
                     const void* dstPalette, gr::SurfaceFormat dstPaletteFormat);

    // Reads exactly bytes bytes or throws io::IOException.
    static void readFully(const lang::Ptr<io::InputStream>& in, void* buffer, int bytes);
    // Reads entries little-endian colours of entryBytes (1 to 4) bytes stored
    // blue, green, red (, alpha) into 4-byte palette entries red, green, blue,
    // alpha.
    static void readColorMap(const lang::Ptr<io::InputStream>& in, int entryBytes, int entries,
                             unsigned char* palette);
    static unsigned getUInt16LE(const void* data, int offset);
    static uint32_t getUInt32LE(const void* data, int offset);

private:
    lang::Ptr<io::InputStream> m_in;
    io::FileFormat m_fileFormat;
    Limits m_limits;
    int m_width = 0;
    int m_height = 0;
    int m_bitsPerPixel = 0;
    int m_bytesPerScanline = 0;
    int m_mipLevels = 1;
    int m_surfaceCount = 0;
    int m_surfaceIndex = 0;
    uint8_t m_palette[256 * 4] = {};
    gr::SurfaceFormat m_format;
    gr::SurfaceFormat m_paletteFormat;
    bool m_bottomUp = false;
    bool m_rle = false;
    std::vector<Surface> m_surfaces;
    std::unique_ptr<detail::JpegDecoder> m_jpeg;
    std::unique_ptr<detail::PngDecoder> m_png;
    std::vector<uint8_t> m_scanline;

    void readHeader_bmp();
    void readHeader_tga();
    void readHeader_jpg();
    void readHeader_png();
    void readHeader_pvr();
    void readHeader_pvr3();
    void readHeader_pvr2(uint32_t headerSize);
    void readSurface_pvr(Surface& surface, int baseWidth, int baseHeight, int level);

    void readScanlines(void* dst, int dstPitch, int width, int height, gr::SurfaceFormat dstFormat,
                       const void* dstPalette, gr::SurfaceFormat dstPaletteFormat);
    void readSurfaceFromSurfaceBuffer(void* dst, int dstPitch, int width, int height,
                                      gr::SurfaceFormat dstFormat, const void* dstPalette,
                                      gr::SurfaceFormat dstPaletteFormat);
    void readSurface_png(void* dst, int dstPitch, int width, int height,
                         gr::SurfaceFormat dstFormat, const void* dstPalette,
                         gr::SurfaceFormat dstPaletteFormat);
    void readSurface_jpg(void* dst, int dstPitch, int width, int height,
                         gr::SurfaceFormat dstFormat, const void* dstPalette,
                         gr::SurfaceFormat dstPaletteFormat);
    void readScanline_tgaRLE(unsigned char* row);
    void readScanline_jpg(unsigned char* row);

    // Refuses sizes outside 1..MAX_SIZE, and beyond the limits' largest side.
    void checkSize(long long width, long long height) const;
    // Refuses levels mip levels of faces surfaces each, from width x height
    // down, that take more than the limits' bytes in format.
    void checkBytes(int width, int height, gr::SurfaceFormat format, int levels = 1,
                    int faces = 1) const;
    // Fails early when the stream tells it holds fewer than bytes bytes.
    void checkAvailable(long long bytes) const;
    void skipFully(long long bytes);
    // Reads bytes bytes into buffer, growing it only as data arrives when the
    // stream cannot tell its length.
    void readBuffer(std::vector<uint8_t>& buffer, size_t bytes);
    std::string name() const;
};

}  // namespace img
