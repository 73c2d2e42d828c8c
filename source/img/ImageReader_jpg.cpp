#include <img/ImageReader.h>

#include "detail/Jpeg.h"

#include <io/IOException.h>
#include <lang/Format.h>
#include <lang/log.h>

#include <jerror.h>
// The entropy decoder's methods, to see whether blocks are decoded from data.
#include <jpegint.h>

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
        if (!src->owner->truncated)
            src->owner->corruptWarningsAtEnd = src->owner->errors.corruptWarnings;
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

boolean decodeMcu(j_decompress_ptr cinfo, JBLOCKROW* blocks) {
    Jpeg* j = sourceOf(cinfo)->owner;
    if (j->truncated) j->decodedPastEnd = true;
    return j->decodeMcu(cinfo, blocks);
}

// Each scan's start may choose another block decoder.
void watchBlocks(j_decompress_ptr cinfo) {
    if (cinfo->entropy->decode_mcu == decodeMcu) return;
    sourceOf(cinfo)->owner->decodeMcu = cinfo->entropy->decode_mcu;
    cinfo->entropy->decode_mcu = decodeMcu;
}

void startPass(j_decompress_ptr cinfo) {
    sourceOf(cinfo)->owner->startPass(cinfo);
    watchBlocks(cinfo);
}

// Called before the first block of the image is decoded, once the entropy
// decoder is made: from here on its blocks are watched.
void progressMonitor(j_common_ptr common) {
    j_decompress_ptr cinfo = reinterpret_cast<j_decompress_ptr>(common);
    if (!cinfo->entropy || cinfo->entropy->start_pass == startPass) return;
    sourceOf(cinfo)->owner->startPass = cinfo->entropy->start_pass;
    cinfo->entropy->start_pass = startPass;
    watchBlocks(cinfo);
}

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
    j->progress = jpeg_progress_mgr();
    j->progress.progress_monitor = progressMonitor;
    j->cinfo.progress = &j->progress;

    jpeg_read_header(&j->cinfo, TRUE);
    j->multiScan = jpeg_has_multiple_scans(&j->cinfo);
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

// Whether the data ended before the image did, so that rows would be made up:
// the Huffman decoder warned of corrupt data after the end, the arithmetic
// decoder went on to a block after it, or passes of a multi-scan image are
// missing. Sequential multi-scan files do not show which scans came, so any
// early end counts there. The Huffman decoder reads a few bytes ahead, so
// only its warning tells blocks without data.
bool dataMissing(const Jpeg& j) {
    if (!j.truncated) return false;
    if (j.errors.corruptWarnings > j.corruptWarningsAtEnd) return true;
    if (j.cinfo.arith_code && j.decodedPastEnd) return true;
    if (!j.multiScan) return false;
    if (!j.cinfo.progressive_mode || !j.cinfo.coef_bits) return true;
    for (int c = 0; c < j.cinfo.num_components; ++c)
        for (int k = 0; k < DCTSIZE2; ++k)
            if (j.cinfo.coef_bits[c][k] != 0) return true;
    return false;
}

// Releases the decompressor and reports why the read ended: data that ended
// before the image did, or the library's or the stream's error.
[[noreturn]] void fail(std::unique_ptr<Jpeg>& jpeg, const std::string& name) {
    std::string cause = jpeg->errors.message;
    // The library names the memory cap by the fallback it lacks.
    if (!cause.empty() && jpeg->errors.pub.msg_code == JERR_NO_BACKING_STORE)
        cause = lang::Format("it needs more than {0} MB of decoder memory", MAX_JPEG_MEMORY >> 20)
                    .format();
    if (jpeg->failure) {
        try {
            std::rethrow_exception(jpeg->failure);
        } catch (const std::exception& e) {
            cause = e.what();
        } catch (...) {
        }
    }
    const bool truncated = cause.empty() && dataMissing(*jpeg);
    jpeg.reset();
    if (truncated) throw io::IOException(lang::Format("JPEG {0} is truncated", name));
    if (cause.empty()) throw io::IOException(lang::Format("JPEG {0} reading failed", name));
    throw io::IOException(lang::Format("JPEG {0} reading failed: {1}", name, cause));
}

// The file's colour space as the refusal of a file without three channels
// names it.
std::string colorSpaceName(const jpeg_decompress_struct& cinfo) {
    switch (cinfo.jpeg_color_space) {
        case JCS_GRAYSCALE:
            return "Grayscale";
        case JCS_CMYK:
        case JCS_YCCK:
            return "CMYK";
        default:
            return lang::Format("{0}-channel", cinfo.num_components).format();
    }
}

}  // namespace

void ImageReader::readHeader_jpg() {
    m_jpeg.reset(new Jpeg());
    Jpeg* j = m_jpeg.get();
    j->in = m_in;
    if (!readHeader(j)) fail(m_jpeg, name());
    checkSize(j->cinfo.image_width, j->cinfo.image_height);
    // Before the decompressor's buffers are made: rows of 3 bytes a pixel.
    checkBytes(static_cast<int>(j->cinfo.image_width), static_cast<int>(j->cinfo.image_height),
               gr::SurfaceFormat::SURFACE_B8G8R8);
    if (!startDecompress(j) || dataMissing(*j)) fail(m_jpeg, name());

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
        const std::string space = colorSpaceName(j->cinfo);
        m_jpeg.reset();
        throw io::IOException(lang::Format("{0} JPG ({1}) is not supported", space, name()));
    }
}

void ImageReader::readSurface_jpg(void* dst, int dstPitch, int width, int height,
                                  gr::SurfaceFormat dstFormat, const void* dstPalette,
                                  gr::SurfaceFormat dstPaletteFormat) {
    readScanlines(dst, dstPitch, width, height, dstFormat, dstPalette, dstPaletteFormat);
    Jpeg* j = m_jpeg.get();
    // Every row came from real data; a missing end marker only warns.
    if (j->truncated)
        lang::log::log("img", __FILE__, __func__, __LINE__, lang::log::WARNING, "JPEG %s: %s",
                       name().c_str(), j->errors.warning);
    // A caller that took fewer rows leaves the rest undecoded. Once every row
    // is in, trouble after the image data (trailing bytes) does no harm to the
    // pixels and is only logged.
    if (j->cinfo.output_scanline == j->cinfo.output_height && !finishDecompress(j))
        lang::log::log("img", __FILE__, __func__, __LINE__, lang::log::WARNING, "JPEG %s: %s",
                       name().c_str(), j->errors.message);
    m_jpeg.reset();
}

void ImageReader::readScanline_jpg(unsigned char* row) {
    Jpeg* j = m_jpeg.get();
    if (!readRow(j, row) || dataMissing(*j)) fail(m_jpeg, name());
}

}  // namespace img
