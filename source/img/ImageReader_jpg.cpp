#include <img/ImageReader.h>

#include "detail/Jpeg.h"

#include <io/IOException.h>
#include <lang/Format.h>
#include <lang/log.h>

#include <jerror.h>

namespace img {

namespace {

using Jpeg = detail::JpegDecoder;

// More than a progressive 16384 by 8192 image needs; keeps a forged header
// from making the library allocate gigabytes.
const long MAX_JPEG_MEMORY = 512L << 20;

Jpeg::Source* sourceOf(j_decompress_ptr cinfo) {
    return reinterpret_cast<Jpeg::Source*>(cinfo->src);
}

void initSource(j_decompress_ptr cinfo) {
    sourceOf(cinfo)->startOfFile = true;
}

boolean fillInputBuffer(j_decompress_ptr cinfo) {
    Jpeg::Source* src = sourceOf(cinfo);
    int n = 0;
    bool failed = false;
    try {
        n = src->owner->in->read(src->buffer, sizeof src->buffer);
    } catch (...) {
        src->owner->failure = std::current_exception();
        failed = true;
    }
    if (failed) ERREXIT(cinfo, JERR_FILE_READ);
    if (n <= 0) {
        if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->owner->truncated = true;
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        n = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = static_cast<size_t>(n);
    src->startOfFile = false;
    return TRUE;
}

void skipInputData(j_decompress_ptr cinfo, long count) {
    Jpeg::Source* src = sourceOf(cinfo);
    if (count <= 0) return;
    while (count > static_cast<long>(src->pub.bytes_in_buffer)) {
        count -= static_cast<long>(src->pub.bytes_in_buffer);
        fillInputBuffer(cinfo);
    }
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= static_cast<size_t>(count);
}

void termSource(j_decompress_ptr) {}

// The functions below make every libjpeg call of a read. Each is the landing
// point of the library's errors and holds no C++ object that a jump could skip.
bool readHeader(Jpeg* j) {
    j->cinfo.err = detail::initJpegErrors(&j->errors);
    if (setjmp(j->errors.jump)) return false;
    jpeg_create_decompress(&j->cinfo);
    j->created = true;
    j->cinfo.mem->max_memory_to_use = MAX_JPEG_MEMORY;

    j->source.owner = j;
    j->source.startOfFile = true;
    j->source.pub.init_source = initSource;
    j->source.pub.fill_input_buffer = fillInputBuffer;
    j->source.pub.skip_input_data = skipInputData;
    j->source.pub.resync_to_restart = jpeg_resync_to_restart;
    j->source.pub.term_source = termSource;
    j->source.pub.bytes_in_buffer = 0;
    j->source.pub.next_input_byte = nullptr;
    j->cinfo.src = &j->source.pub;

    jpeg_read_header(&j->cinfo, TRUE);
    return true;
}

bool startDecompress(Jpeg* j) {
    if (setjmp(j->errors.jump)) return false;
    jpeg_start_decompress(&j->cinfo);
    return true;
}

bool readRow(Jpeg* j, unsigned char* row) {
    if (setjmp(j->errors.jump)) return false;
    JSAMPROW rows[1] = {row};
    return jpeg_read_scanlines(&j->cinfo, rows, 1) == 1;
}

bool finishDecompress(Jpeg* j) {
    if (setjmp(j->errors.jump)) return false;
    jpeg_finish_decompress(&j->cinfo);
    return true;
}

// Releases the decompressor and reports why the read ended: the library's or
// the stream's error (logged, the message stays the reader's own), or data
// that ended before the image did.
[[noreturn]] void fail(std::unique_ptr<Jpeg>& jpeg, const std::string& name) {
    const bool truncated = jpeg->truncated && !jpeg->failure && jpeg->errors.message[0] == 0;
    if (jpeg->failure) {
        try {
            std::rethrow_exception(jpeg->failure);
        } catch (const std::exception& e) {
            lang::log::log("img", __FILE__, __func__, __LINE__, lang::log::WARNING, "JPEG %s: %s",
                           name.c_str(), e.what());
        } catch (...) {
        }
    } else if (jpeg->errors.message[0]) {
        lang::log::log("img", __FILE__, __func__, __LINE__, lang::log::WARNING, "JPEG %s: %s",
                       name.c_str(), jpeg->errors.message);
    }
    jpeg.reset();
    if (truncated) throw io::IOException(lang::Format("JPEG {0} is truncated", name));
    throw io::IOException(lang::Format("JPEG {0} reading failed", name));
}

}  // namespace

void ImageReader::readHeader_jpg() {
    m_jpeg.reset(new Jpeg());
    Jpeg* j = m_jpeg.get();
    j->in = m_in;
    if (!readHeader(j)) fail(m_jpeg, name());
    checkSize(j->cinfo.image_width, j->cinfo.image_height);
    if (!startDecompress(j) || j->truncated) fail(m_jpeg, name());

    m_width = static_cast<int>(j->cinfo.output_width);
    m_height = static_cast<int>(j->cinfo.output_height);
    m_bitsPerPixel = 8 * j->cinfo.output_components;
    m_bytesPerScanline = j->cinfo.output_components * m_width;
    m_mipLevels = 1;
    m_surfaceCount = 1;
    m_bottomUp = false;
    m_format = gr::SurfaceFormat::SURFACE_B8G8R8;
    m_paletteFormat = gr::SurfaceFormat::SURFACE_UNKNOWN;
    if (j->cinfo.output_components != 3) {
        m_jpeg.reset();
        throw io::IOException(lang::Format("Grayscale JPG ({0}) is not supported", name()));
    }
}

void ImageReader::readSurface_jpg(void* dst, int dstPitch, int width, int height,
                                  gr::SurfaceFormat dstFormat, const void* dstPalette,
                                  gr::SurfaceFormat dstPaletteFormat) {
    readScanlines(dst, dstPitch, width, height, dstFormat, dstPalette, dstPaletteFormat);
    Jpeg* j = m_jpeg.get();
    // A caller that took fewer rows leaves the rest undecoded. Once every row
    // is in, trouble after the image data (no end marker, trailing bytes) does
    // no harm to the pixels and is only logged.
    if (j->cinfo.output_scanline == j->cinfo.output_height && !finishDecompress(j))
        lang::log::log("img", __FILE__, __func__, __LINE__, lang::log::WARNING, "JPEG %s: %s",
                       name().c_str(), j->errors.message);
    m_jpeg.reset();
}

void ImageReader::readScanline_jpg(unsigned char* row) {
    Jpeg* j = m_jpeg.get();
    if (!readRow(j, row) || j->truncated) fail(m_jpeg, name());
}

}  // namespace img
