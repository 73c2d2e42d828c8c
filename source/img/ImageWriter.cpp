/*
 * Encodes in-memory pixels to a PNG, JPEG or raw byte stream on an io::OutputStream. write
 * dispatches by file format. writePNG and writeJPG validate the source with checkSource, set up a
 * libpng or libjpeg object held in a PngWrite or JpegWrite whose destructor releases it, and hand
 * the work to writePngImage or writeJpegImage, which own the setjmp point. The output callbacks
 * forward bytes to the stream; if the stream throws, they store the exception and raise a library
 * error instead. The public method then rethrows the stored exception, or throws an IOException
 * carrying the library's message.
 */
#include <img/ImageWriter.h>

#include "detail/Jpeg.h"
#include "detail/Png.h"

#include <io/IOException.h>
#include <lang/Format.h>

#include <jerror.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace img {

namespace {

using SF = gr::SurfaceFormat;

// Refuses what the libraries would fail on after output has begun, so a
// failed write leaves the stream untouched.
void checkSource(const io::OutputStream& out, const void* pixels, int width, int height,
                 gr::SurfaceFormat format, long long maxSize, const char* kind) {
    // Each side must be from 1 to maxSize, and pixels must be non-null.
    if (width < 1 || height < 1 || width > maxSize || height > maxSize || !pixels)
        throw io::IOException(lang::Format("Invalid {0} image size {1}x{2} while saving \"{3}\"",
                                           kind, width, height, out.toString()));
    // The type must lie strictly between SURFACE_UNKNOWN and SURFACE_LAST and below SURFACE_D32,
    // and it may be neither compressed nor paletted.
    if (format.type() <= SF::SURFACE_UNKNOWN || format.type() >= SF::SURFACE_LAST ||
        format.isCompressed() || format.isPaletted() || format.type() >= SF::SURFACE_D32)
        throw io::IOException(lang::Format("Unsupported {0} source format {1} while saving \"{2}\"",
                                           kind, format.toString(), out.toString()));
}

// --- PNG ---

struct PngWrite : detail::PngErrors {
    png_structp png = nullptr;
    png_infop info = nullptr;
    io::OutputStream* out = nullptr;

    PngWrite() = default;
    PngWrite(const PngWrite&) = delete;
    PngWrite& operator=(const PngWrite&) = delete;
    // The info struct is passed for release only when it was created.
    ~PngWrite() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

// libpng's write callback. The io pointer is the PngWrite given to png_set_write_fn. Lengths above
// INT_MAX are written in INT_MAX chunks because write takes an int count.
void writeData(png_structp png, png_bytep data, png_size_t length) {
    PngWrite* w = static_cast<PngWrite*>(png_get_io_ptr(png));
    bool failed = false;
    try {
        while (length > 0) {
            const int n = static_cast<int>(std::min<png_size_t>(length, INT_MAX));
            w->out->write(data, n);
            data += n;
            length -= n;
        }
    } catch (...) {
        w->failure = std::current_exception();
        failed = true;
    }
    // png_error jumps back to the setjmp in writePngImage, so it is called only after the catch
    // block has ended, never jumping out of an active handler.
    if (failed) png_error(png, "Write Error");
}

// libpng asks for flushes, but nothing is buffered here, so there is nothing to do.
void flushData(png_structp) {}

// Makes every libpng call of a write; the landing point of libpng's errors,
// holding no C++ object that a jump could skip.
bool writePngImage(PngWrite* w, const uint8_t* pixels, size_t srcPitch, int width, int height,
                   gr::SurfaceFormat srcFormat, gr::SurfaceFormat rowFormat, int colorType,
                   ImageWriter::PngFilters filters, uint8_t* row) {
    // Returns false when libpng reports an error; the caller then inspects w->failure and
    // w->message.
    if (setjmp(png_jmpbuf(w->png))) return false;
    png_set_write_fn(w->png, w, writeData, flushData);
    // Eight bits per channel, non-interlaced, RGB or RGBA according to colorType.
    png_set_IHDR(w->png, w->info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 8, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // For any other setting, libpng keeps its default filters.
    if (filters == ImageWriter::PngFilters::NONE) png_set_filter(w->png, 0, PNG_FILTER_NONE);
    // A8R8G8B8 and R8G8B8 hold blue first in memory.
    png_set_bgr(w->png);
    png_write_info(w->png, w->info);
    for (int y = 0; y < height; ++y) {
        // Each source row, srcPitch bytes after the previous one, is converted into row in
        // rowFormat before it is written.
        rowFormat.copyPixels(row, SF(), nullptr, srcFormat, pixels + srcPitch * y, SF(), nullptr,
                             width);
        png_write_row(w->png, row);
    }
    png_write_end(w->png, w->info);
    return true;
}

// --- JPEG ---

const int JPEG_BUFFER_SIZE = 16384;

// Holds one write's compressor, error manager and destination. created becomes true only after
// jpeg_create_compress has run, so the destructor destroys only what exists.
struct JpegWrite {
    struct Destination {
        jpeg_destination_mgr pub;  // first, so the library's pointer casts back
        JpegWrite* owner;
        // Allocated by initDestination from the image pool and freed by the library along with
        // that pool.
        JOCTET* buffer;
    };

    jpeg_compress_struct cinfo;
    detail::JpegErrorManager errors;
    Destination destination;
    io::OutputStream* out = nullptr;
    std::exception_ptr failure;
    bool created = false;

    JpegWrite() = default;
    JpegWrite(const JpegWrite&) = delete;
    JpegWrite& operator=(const JpegWrite&) = delete;
    ~JpegWrite() {
        if (created) jpeg_destroy_compress(&cinfo);
    }
};

// Recovers the Destination from cinfo->dest, which writeJpegImage points at the struct's first
// member, pub.
JpegWrite::Destination* destinationOf(j_compress_ptr cinfo) {
    return reinterpret_cast<JpegWrite::Destination*>(cinfo->dest);
}

// Writes the buffer's first n bytes; a stream failure is kept and ends the
// compression through the library's error exit.
void flushBuffer(j_compress_ptr cinfo, int n) {
    JpegWrite::Destination* dest = destinationOf(cinfo);
    bool failed = false;
    try {
        if (n > 0) dest->owner->out->write(dest->buffer, n);
    } catch (...) {
        dest->owner->failure = std::current_exception();
        failed = true;
    }
    // The error exit jumps to the setjmp in writeJpegImage, so it runs only after the catch block
    // has ended.
    if (failed) ERREXIT(cinfo, JERR_FILE_WRITE);
}

// Called by jpeg_start_compress; hands the library an empty buffer of JPEG_BUFFER_SIZE bytes.
void initDestination(j_compress_ptr cinfo) {
    JpegWrite::Destination* dest = destinationOf(cinfo);
    dest->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, JPEG_BUFFER_SIZE * sizeof(JOCTET)));
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = JPEG_BUFFER_SIZE;
}

// Called when the buffer is full, so the whole buffer is written before it is handed back empty.
// TRUE tells libjpeg that no suspension is needed.
boolean emptyOutputBuffer(j_compress_ptr cinfo) {
    flushBuffer(cinfo, JPEG_BUFFER_SIZE);
    JpegWrite::Destination* dest = destinationOf(cinfo);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = JPEG_BUFFER_SIZE;
    return TRUE;
}

// Called by jpeg_finish_compress; writes only the used part, for example 16384 - 1000 = 15384
// bytes when 1000 are still free.
void termDestination(j_compress_ptr cinfo) {
    flushBuffer(cinfo,
                JPEG_BUFFER_SIZE - static_cast<int>(destinationOf(cinfo)->pub.free_in_buffer));
}

// Makes every libjpeg call of a write; the landing point of the library's
// errors, holding no C++ object that a jump could skip.
bool writeJpegImage(JpegWrite* w, const uint8_t* rgb, int width, int height, int quality) {
    // The error manager is installed before setjmp and before jpeg_create_compress, because
    // creation can already report errors through it.
    w->cinfo.err = detail::initJpegErrors(&w->errors);
    if (setjmp(w->errors.jump)) return false;
    jpeg_create_compress(&w->cinfo);
    // Set only after creation returns, so the destructor never destroys an object that was not
    // created.
    w->created = true;

    w->destination.owner = w;
    w->destination.pub.init_destination = initDestination;
    w->destination.pub.empty_output_buffer = emptyOutputBuffer;
    w->destination.pub.term_destination = termDestination;
    w->cinfo.dest = &w->destination.pub;

    w->cinfo.image_width = static_cast<JDIMENSION>(width);
    w->cinfo.image_height = static_cast<JDIMENSION>(height);
    w->cinfo.input_components = 3;
    w->cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&w->cinfo);
    // TRUE limits the quantisation tables to baseline values.
    jpeg_set_quality(&w->cinfo, quality, TRUE);
    // TRUE writes complete tables, so the output stands alone as a JPEG.
    jpeg_start_compress(&w->cinfo, TRUE);
    while (w->cinfo.next_scanline < w->cinfo.image_height) {
        // rgb holds packed rows of width * 3 bytes, so the current row starts at width * 3 *
        // next_scanline.
        JSAMPROW row[1] = {const_cast<JSAMPLE*>(rgb) +
                           static_cast<size_t>(width) * 3 * w->cinfo.next_scanline};
        jpeg_write_scanlines(&w->cinfo, row, 1);
    }
    jpeg_finish_compress(&w->cinfo);
    return true;
}

}  // namespace

void ImageWriter::write(io::OutputStream& out, io::FileFormat fileFormat, const void* pixels,
                        int width, int height, gr::SurfaceFormat format, gr::SurfaceFormat) {
    switch (fileFormat) {
        case io::FILEFORMAT_JPG:
            // JPEG quality is fixed at 100 on this path.
            writeJPG(out, pixels, width, height, format, 100);
            break;
        case io::FILEFORMAT_PNG:
            writePNG(out, pixels, width, height, format);
            break;
        case io::FILEFORMAT_RAW: {
            // RAW writes the pixels unchanged, getMemoryUsage bytes in the given format. A size of
            // zero writes nothing, even when pixels is null.
            size_t bytes = format.getMemoryUsage(width, height);
            if (bytes > 0 && !pixels)
                throw io::IOException(
                    lang::Format("Invalid RAW image size {0}x{1} while saving \"{2}\"", width,
                                 height, out.toString()));
            const uint8_t* p = static_cast<const uint8_t*>(pixels);
            // Written in INT_MAX chunks because write takes an int count.
            while (bytes > 0) {
                const int n = static_cast<int>(std::min<size_t>(bytes, INT_MAX));
                out.write(p, n);
                p += n;
                bytes -= n;
            }
            break;
        }
        default:
            throw io::IOException(
                lang::Format("Unsupported ImageWriter file format {0}", io::toString(fileFormat)));
    }
}

void ImageWriter::writePNG(io::OutputStream& out, const void* pixels, int width, int height,
                           gr::SurfaceFormat format, PngFilters filters) {
    // The smaller of libpng's width and height limits bounds both sides.
    checkSource(out, pixels, width, height, format,
                std::min(PNG_USER_WIDTH_MAX, PNG_USER_HEIGHT_MAX), "PNG");

    PngWrite w;
    w.out = &out;
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, static_cast<detail::PngErrors*>(&w),
                                    detail::pngError, detail::pngWarning);
    if (!w.png)
        throw io::IOException(lang::Format(
            "png_create_write_struct failed while saving \"{0}\" ({1}x{2}, srcformat {3})",
            out.toString(), width, height, format.toString()));
    w.info = png_create_info_struct(w.png);
    if (!w.info)
        throw io::IOException(
            lang::Format("png_create_info_struct failed while saving \"{0}\" ({1}x{2}, format {3})",
                         out.toString(), width, height, format.toString()));

    const bool alpha = format.hasAlpha();
    const SF rowFormat = alpha ? SF::SURFACE_A8R8G8B8 : SF::SURFACE_R8G8B8;
    // Holds one converted row and is reused for every row of the image.
    std::vector<uint8_t> row(rowFormat.getMemoryUsage(width, 1), 0);
    // Source rows are taken as packed: the pitch is one row's getMemoryUsage.
    if (!writePngImage(&w, static_cast<const uint8_t*>(pixels), format.getMemoryUsage(width, 1),
                       width, height, format, rowFormat,
                       alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, filters,
                       row.data())) {
        // A stored stream exception takes precedence, because in that case the library message
        // only reports the failed write.
        if (w.failure) std::rethrow_exception(w.failure);
        throw io::IOException(
            lang::Format("PNG {0} writing failed: {1}", out.toString(), w.message));
    }
}

void ImageWriter::writeJPG(io::OutputStream& out, const void* pixels, int width, int height,
                           gr::SurfaceFormat format, int quality) {
    checkSource(out, pixels, width, height, format, JPEG_MAX_DIMENSION, "JPEG");

    std::vector<uint8_t> rgb(static_cast<size_t>(width) * 3 * height, 0);
    // The whole image is first converted into packed rows of 3 bytes per pixel. B8G8R8 stores red
    // first in memory, which is the order JCS_RGB expects.
    SF(SF::SURFACE_B8G8R8)
        .copyPixels(rgb.data(), width * 3, SF(), nullptr, format, pixels,
                    static_cast<int>(format.getMemoryUsage(width, 1)), SF(), nullptr, width,
                    height);

    // Value-initialised, so the library structs start zeroed and created starts false.
    JpegWrite w{};
    w.out = &out;
    if (!writeJpegImage(&w, rgb.data(), width, height, quality)) {
        if (w.failure) std::rethrow_exception(w.failure);
        throw io::IOException(
            lang::Format("JPEG {0} writing failed: {1}", out.toString(), w.errors.message));
    }
}

}  // namespace img
