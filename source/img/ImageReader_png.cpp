#include <img/ImageReader.h>

#include "detail/Png.h"

#include <io/IOException.h>
#include <lang/Format.h>

#include <climits>
#include <cstdio>
#include <cstring>

namespace img {

namespace {

// Deflate cannot expand data more than 1032 to 1: a file claiming more pixels
// than its remaining bytes can hold is refused before the buffer is made.
const long long MAX_INFLATE_RATIO = 1032;

// Only the header, palette, transparency and image chunks are read; every
// other chunk is skipped without being buffered. The limits bound what the
// library may still allocate or keep for a chunk: far more than a palette or
// a transparency chunk needs.
const png_alloc_size_t MAX_CHUNK_BYTES = 8000000;
const png_uint_32 MAX_CACHED_CHUNKS = 32;

using PngRead = detail::PngDecoder;

// Refuses a chunk whose data and checksum run past the end of a stream of
// known length, before the library sizes anything by its length. A type that
// is not four letters is left to the library's own check.
void checkChunk(png_structp png, const lang::Ptr<io::InputStream>& in, png_const_bytep header) {
    for (int i = 4; i < 8; ++i)
        if ((header[i] | 0x20) < 'a' || (header[i] | 0x20) > 'z') return;
    const int available = in->available();
    const png_uint_32 length = png_get_uint_32(header);
    if (available < 0 || length + 4ULL <= static_cast<unsigned long long>(available)) return;
    char message[128];
    std::snprintf(message, sizeof message, "%.4s chunk of %lu bytes runs past the end of the file",
                  reinterpret_cast<const char*>(header + 4), static_cast<unsigned long>(length));
    png_error(png, message);
}

void readData(png_structp png, png_bytep data, png_size_t length) {
    PngRead* r = static_cast<PngRead*>(png_get_io_ptr(png));
    bool failed = false;
    try {
        if (length > INT_MAX)
            throw io::IOException(lang::Format("Failed to read {0} bytes from {1}",
                                               static_cast<unsigned long long>(length),
                                               (*r->in)->toString()));
        ImageReader::readFully(*r->in, data, static_cast<int>(length));
    } catch (...) {
        r->failure = std::current_exception();
        failed = true;
    }
    if (failed) png_error(png, "Read Error");
    if ((png_get_io_state(png) & PNG_IO_MASK_LOC) == PNG_IO_CHUNK_HDR && length == 8)
        checkChunk(png, *r->in, data);
}

void getHeader(PngRead* r) {
    png_get_IHDR(r->png, r->info, &r->width, &r->height, &r->bitDepth, &r->colorType, nullptr,
                 nullptr, nullptr);
    r->channels = png_get_channels(r->png, r->info);
    r->rowBytes = png_get_rowbytes(r->png, r->info);
}

// The functions below make every libpng call of a read. Each is the landing
// point of libpng's errors and holds no C++ object that a jump could skip.
bool readInfo(PngRead* r) {
    if (setjmp(png_jmpbuf(r->png))) return false;
    png_set_keep_unknown_chunks(r->png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_chunk_malloc_max(r->png, MAX_CHUNK_BYTES);
    png_set_chunk_cache_max(r->png, MAX_CACHED_CHUNKS);
    png_set_read_fn(r->png, r, readData);
    png_set_sig_bytes(r->png, 8);
    png_read_info(r->png, r->info);
    getHeader(r);
    return true;
}

// All transforms are asked for before the update: libpng ignores later ones.
bool setTransforms(PngRead* r) {
    if (setjmp(png_jmpbuf(r->png))) return false;
    if (r->bitDepth < 8) png_set_expand(r->png);
    // 16-bit samples are reduced to the 8 bits the formats hold.
    if (r->bitDepth > 8) png_set_scale_16(r->png);
    // A colour key becomes alpha; an 8-bit palette takes its alphas instead.
    if (png_get_valid(r->png, r->info, PNG_INFO_tRNS) && r->colorType != PNG_COLOR_TYPE_PALETTE)
        png_set_tRNS_to_alpha(r->png);
    png_set_interlace_handling(r->png);
    png_read_update_info(r->png, r->info);
    getHeader(r);
    return true;
}

bool readImage(PngRead* r, png_bytepp rows) {
    if (setjmp(png_jmpbuf(r->png))) return false;
    png_read_image(r->png, rows);
    return true;
}

[[noreturn]] void fail(const PngRead& r, const std::string& name) {
    if (r.failure) std::rethrow_exception(r.failure);
    throw io::IOException(lang::Format("PNG {0} reading failed: {1}", name, r.message));
}

}  // namespace

void ImageReader::readHeader_png() {
    png_byte signature[8];
    readFully(m_in, signature, 8);
    if (png_sig_cmp(signature, 0, 8) != 0)
        throw io::IOException(
            lang::Format("png_check_sig failed while loading \"{0}\". File is not png?", name()));

    m_png.reset(new PngRead());
    PngRead& r = *m_png;
    r.in = &m_in;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, static_cast<detail::PngErrors*>(&r),
                                   detail::pngError, detail::pngWarning);
    if (!r.png)
        throw io::IOException(
            lang::Format("png_create_read_struct failed while loading \"{0}\"", name()));
    r.info = png_create_info_struct(r.png);
    if (!r.info)
        throw io::IOException(
            lang::Format("png_create_info_struct failed while loading \"{0}\"", name()));

    if (!readInfo(&r)) fail(r, name());
    checkSize(r.width, r.height);
    const long long packedBytes =
        (static_cast<long long>(r.width) * r.channels * r.bitDepth + 7) / 8 * r.height;
    const int available = m_in->available();
    if (available >= 0 && packedBytes > (available + 1LL) * MAX_INFLATE_RATIO)
        throw io::IOException(
            lang::Format("PNG {0} is too short for {1}x{2} pixels", name(), r.width, r.height));

    // The palette and its transparency are taken while the image is still paletted.
    const bool lowDepth = r.bitDepth < 8;
    png_colorp plte = nullptr;
    int plteCount = 0;
    png_bytep trns = nullptr;
    int trnsCount = 0;
    if (r.colorType == PNG_COLOR_TYPE_PALETTE && !lowDepth) {
        png_get_PLTE(r.png, r.info, &plte, &plteCount);
        if (png_get_valid(r.png, r.info, PNG_INFO_tRNS))
            png_get_tRNS(r.png, r.info, &trns, &trnsCount, nullptr);
    }
    if (!setTransforms(&r)) fail(r, name());

    switch (r.colorType) {
        case PNG_COLOR_TYPE_GRAY:
            m_format = gr::SurfaceFormat::SURFACE_L8;
            break;
        case PNG_COLOR_TYPE_RGB:
            m_format = gr::SurfaceFormat::SURFACE_B8G8R8;
            break;
        case PNG_COLOR_TYPE_PALETTE:
            m_format = gr::SurfaceFormat::SURFACE_P8;
            m_paletteFormat = gr::SurfaceFormat::SURFACE_A8R8G8B8;
            std::memset(m_palette, 0xFF, sizeof m_palette);
            for (int i = 0; i < plteCount && i < 256; ++i) {
                m_palette[4 * i + 0] = plte[i].blue;
                m_palette[4 * i + 1] = plte[i].green;
                m_palette[4 * i + 2] = plte[i].red;
            }
            for (int i = 0; i < trnsCount && i < 256; ++i) m_palette[4 * i + 3] = trns[i];
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            m_format = gr::SurfaceFormat::SURFACE_A8L8;
            break;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            m_format = gr::SurfaceFormat::SURFACE_A8B8G8R8;
            break;
        default:
            break;
    }

    m_width = static_cast<int>(r.width);
    m_height = static_cast<int>(r.height);
    m_bitsPerPixel = m_format.bitsPerPixel();
    const size_t pitch = m_format.getMemoryUsage(m_width, 1);
    // Guards the buffer against a transform result the formats do not describe.
    if (r.bitDepth != 8 || pitch == 0 || r.rowBytes != pitch)
        throw io::IOException(
            lang::Format("PNG {0} reading failed: {1}", name(), "unsupported pixel layout"));
    // Expanded pixels, not the packed ones the inflate guard counts: a 1-bit
    // image grows 8 to 32 times.
    checkBytes(m_width, m_height, m_format);
    m_bytesPerScanline = static_cast<int>(pitch);
    m_mipLevels = 1;
    m_surfaceCount = 1;
}

void ImageReader::readSurface_png(void* dst, int dstPitch, int width, int height,
                                  gr::SurfaceFormat dstFormat, const void* dstPalette,
                                  gr::SurfaceFormat dstPaletteFormat) {
    // The whole image in the file's own format goes straight into the
    // destination; anything else through the surface buffer.
    const size_t pitch = static_cast<size_t>(m_bytesPerScanline);
    const bool direct = dstFormat == m_format && width == m_width && height == m_height &&
                        dstPitch >= m_bytesPerScanline;
    uint8_t* base = static_cast<uint8_t*>(dst);
    size_t step = static_cast<size_t>(dstPitch);
    if (!direct) {
        m_surfaces.resize(1);
        Surface& surface = m_surfaces[0];
        surface.width = m_width;
        surface.height = m_height;
        surface.data.assign(pitch * m_height, 0);
        base = surface.data.data();
        step = pitch;
    }
    std::vector<png_bytep> rows(m_height);
    for (int y = 0; y < m_height; ++y) rows[y] = base + step * y;
    const bool ok = readImage(m_png.get(), rows.data());
    const std::unique_ptr<detail::PngDecoder> png = std::move(m_png);
    if (!ok) fail(*png, name());

    if (direct)
        ++m_surfaceIndex;
    else
        readSurfaceFromSurfaceBuffer(dst, dstPitch, width, height, dstFormat, dstPalette,
                                     dstPaletteFormat);
}

}  // namespace img
