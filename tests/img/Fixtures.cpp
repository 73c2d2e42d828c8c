/*
 * Builds image files in memory for the image tests and supplies the streams they read and write
 * through. NamedStream serves a byte vector while recording its position and the largest single
 * request, FailingStream throws once its bytes run out, and LimitedOutput collects output up to a
 * limit. PNG and JPEG files go through libpng and libjpeg, whose errors longjmp back to a setjmp
 * inside a helper, so the public maker can still destroy the codec structs before throwing
 * std::runtime_error. BMP, TGA and PVR files are assembled field by field with put16 and put32,
 * taking every value from the description structs unchecked.
 */
#include "Fixtures.h"

#include <io/IOException.h>
#include <lang/Format.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace fixtures {

NamedStream::NamedStream(Bytes bytes, std::string name, bool knownLength)
    : io::InputStream(lang::Ptr<io::InputStream>()),
      m_bytes(std::move(bytes)),
      m_name(std::move(name)),
      m_knownLength(knownLength) {}

int NamedStream::read(void* buffer, int n) {
    // Only requests above the running maximum count, so a negative n never lowers it below its
    // starting 0.
    m_largestRead = std::max(m_largestRead, n);
    // Negative n is treated as 0, and at the end the count is 0, so a read past the end returns 0
    // rather than failing.
    const size_t count = std::min(m_bytes.size() - m_position, size_t(std::max(n, 0)));
    if (count > 0) std::memcpy(buffer, m_bytes.data() + m_position, count);
    m_position += count;
    return int(count);
}

int NamedStream::skip(int n) {
    // Same clamping as read: skipping 10 with 4 bytes left moves to the end and returns 4, without
    // touching largestRead.
    const size_t count = std::min(m_bytes.size() - m_position, size_t(std::max(n, 0)));
    m_position += count;
    return int(count);
}

int NamedStream::available() const {
    // -1 hides the length, so a reader that relies on available() must cope with an unknown size.
    return m_knownLength ? int(m_bytes.size() - m_position) : -1;
}

FailingStream::FailingStream(Bytes bytes)
    : io::InputStream(lang::Ptr<io::InputStream>()), m_bytes(std::move(bytes)) {}

int FailingStream::read(void* buffer, int n) {
    // The throw happens only when a read starts at the end, so a read that exactly drains the
    // bytes still succeeds and the next one fails.
    if (m_position == m_bytes.size()) throw io::IOException(lang::Format("disk gone"));
    const size_t count = std::min(m_bytes.size() - m_position, size_t(n));
    std::memcpy(buffer, m_bytes.data() + m_position, count);
    m_position += count;
    return int(count);
}

void LimitedOutput::write(const void* data, int n) {
    // Checked before appending, so a refused write leaves bytes unchanged: with limit 100 and 90
    // bytes held, writing 20 throws, while writing 10 reaches exactly 100 and is accepted.
    if (bytes.size() + n > m_limit) throw io::IOException(lang::Format("disk full"));
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + n);
}

lang::Ptr<img::ImageReader> open(const Bytes& file, io::FileFormat format,
                                 const std::string& name) {
    // The stream keeps its length known, so available() reports the bytes left.
    return new img::ImageReader(new NamedStream(file, name), format);
}

Bytes readNext(img::ImageReader& reader, gr::SurfaceFormat format) {
    const int w = reader.surfaceWidth();
    const int h = reader.surfaceHeight();
    const size_t pitch = format.getMemoryUsage(w, 1);
    // Every byte starts as 0xCD, so pixels the reader leaves unwritten show up in a comparison.
    // Uncompressed formats take one row's size times the height, for example 5 wide A8B8G8R8 gives
    // pitch 20 and 60 bytes for 3 rows; compressed formats take the whole surface size instead.
    Bytes out(format.isCompressed() ? format.getMemoryUsage(w, h) : pitch * h, 0xCD);
    reader.readSurface(out.data(), int(pitch), w, h, format, nullptr, gr::SurfaceFormat());
    return out;
}

Bytes readRgba(img::ImageReader& reader) {
    return readNext(reader, gr::SurfaceFormat::SURFACE_A8B8G8R8);
}

void put16(Bytes& b, uint32_t v) {
    // Low byte first: 0x1234 becomes 0x34 then 0x12.
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void put32(Bytes& b, uint32_t v) {
    // Two halves, low first, so 0x11223344 becomes 44 33 22 11.
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// --- PNG ---

namespace {

void pngWrite(png_structp png, png_bytep data, png_size_t n) {
    // The io pointer is the Bytes vector registered in png_set_write_fn, so every encoded chunk is
    // appended to it.
    Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

// Output goes straight into memory, so flushing has nothing to do.
void pngFlush(png_structp) {}

bool encodePng(png_structp png, png_infop info, const Png& desc, Bytes* out) {
    // libpng errors longjmp back here and the function returns false; keeping the setjmp inside
    // this helper lets makePng clean up the same way whether encoding succeeded or not.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, out, pngWrite, pngFlush);
    png_set_IHDR(png, info, desc.width, desc.height, desc.bitDepth, desc.colorType,
                 desc.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    if (!desc.palette.empty()) {
        // Each entry takes three bytes, so a palette of 6 bytes gives 2 entries and a trailing
        // partial entry is ignored.
        const int n = int(desc.palette.size() / 3);
        for (int i = 0; i < n; ++i)
            palette[i] = {desc.palette[3 * i], desc.palette[3 * i + 1], desc.palette[3 * i + 2]};
        png_set_PLTE(png, info, palette, n);
    }
    png_color_16 color = {};
    // Only one tRNS form is written, in this order of preference: palette alphas, then a grey
    // level, then a colour; only trnsRgb[0] decides whether the colour is used.
    if (!desc.trns.empty()) {
        png_set_tRNS(png, info, desc.trns.data(), int(desc.trns.size()), nullptr);
    } else if (desc.trnsGray >= 0) {
        color.gray = png_uint_16(desc.trnsGray);
        png_set_tRNS(png, info, nullptr, 0, &color);
    } else if (desc.trnsRgb[0] >= 0) {
        color.red = png_uint_16(desc.trnsRgb[0]);
        color.green = png_uint_16(desc.trnsRgb[1]);
        color.blue = png_uint_16(desc.trnsRgb[2]);
        png_set_tRNS(png, info, nullptr, 0, &color);
    }
    png_text text[2] = {};
    if (!desc.text.empty()) {
        // Both chunks share the key and the text; only their compression differs, giving one tEXt
        // and one zTXt chunk.
        for (png_text& t : text) {
            t.key = const_cast<char*>("Comment");
            t.text = const_cast<char*>(desc.text.c_str());
        }
        text[0].compression = PNG_TEXT_COMPRESSION_NONE;
        text[1].compression = PNG_TEXT_COMPRESSION_zTXt;
        png_set_text(png, info, text, 2);
    }
    if (desc.zeroRows) {
        // zlib's run-length strategy with no row filters, applied before any data is written,
        // keeps the all-zero rows compact.
        png_set_compression_strategy(png, Z_RLE);
        png_set_filter(png, 0, PNG_FILTER_NONE);
    }
    png_write_info(png, info);
    if (desc.bitDepth == 16) png_set_swap(png);  // rows hold little-endian samples
    // Taken after png_write_info, so it follows the header: 5 pixels of 8-bit RGB give 15 bytes,
    // and of 16-bit RGB 30.
    const size_t rowBytes = png_get_rowbytes(png, info);
    if (desc.zeroRows) {
        const Bytes zeros(rowBytes, 0);
        // One zero row is reused for every row, so memory stays at one row whatever the height.
        for (int y = 0; y < desc.height; ++y) png_write_row(png, zeros.data());
        png_write_end(png, info);
        return true;
    }
    // desc.pixels must hold rowBytes times height bytes; each row pointer indexes into it, and
    // png_write_image runs the Adam7 passes itself when interlaced.
    std::vector<png_bytep> rows(desc.height);
    for (int y = 0; y < desc.height; ++y)
        rows[y] = const_cast<png_bytep>(desc.pixels.data()) + rowBytes * y;
    png_write_image(png, rows.data());
    png_write_end(png, info);
    return true;
}

}  // namespace

Bytes makePng(const Png& desc) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Bytes out;
    // encodePng takes both structs so they can be destroyed here after success or failure, and
    // only then does the exception leave.
    const bool ok = encodePng(png, info, desc, &out);
    png_destroy_write_struct(&png, &info);
    if (!ok) throw std::runtime_error("makePng failed");
    return out;
}

// --- JPEG ---

namespace {

struct JpegFixtureErrors {
    // pub must stay the first member: cinfo->err points at it, and jpegFixtureExit casts that
    // pointer back to the whole struct to reach jump.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void jpegFixtureExit(j_common_ptr cinfo) {
    // Replaces libjpeg's default exit handler, so an error returns to the helper's setjmp instead
    // of ending the process.
    std::longjmp(reinterpret_cast<JpegFixtureErrors*>(cinfo->err)->jump, 1);
}

bool encodeJpeg(jpeg_compress_struct* cinfo, JpegFixtureErrors* errors, int width, int height,
                int components, const Bytes& pixels, int quality, bool progressive, int restartRows,
                bool arithmetic, unsigned char** buffer, unsigned long* size) {
    // The error manager and the jump target are set before jpeg_create_compress, so an error
    // raised while creating is already caught.
    cinfo->err = jpeg_std_error(&errors->pub);
    errors->pub.error_exit = jpegFixtureExit;
    if (setjmp(errors->jump)) return false;
    jpeg_create_compress(cinfo);
    jpeg_mem_dest(cinfo, buffer, size);
    cinfo->image_width = width;
    cinfo->image_height = height;
    cinfo->input_components = components;
    // Three components are read as RGB, four as CMYK, and any other count as greyscale.
    cinfo->in_color_space = components == 3 ? JCS_RGB : components == 4 ? JCS_CMYK : JCS_GRAYSCALE;
    // jpeg_set_defaults reads in_color_space, so it must come after it; the options set afterwards
    // would otherwise be reset by the defaults.
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    if (progressive) jpeg_simple_progression(cinfo);
    cinfo->restart_in_rows = restartRows;
    cinfo->arith_code = arithmetic ? TRUE : FALSE;
    jpeg_start_compress(cinfo, TRUE);
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(pixels.data()) + size_t(cinfo->next_scanline) * width * components;
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

bool decodeJpegRows(jpeg_decompress_struct* cinfo, JpegFixtureErrors* errors, const Bytes& file,
                    Bytes* out) {
    cinfo->err = jpeg_std_error(&errors->pub);
    errors->pub.error_exit = jpegFixtureExit;
    if (setjmp(errors->jump)) return false;
    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, file.data(), file.size());
    jpeg_read_header(cinfo, TRUE);
    // Set between the header read and start, so greyscale and CMYK files are also decoded as three
    // bytes per pixel.
    cinfo->out_color_space = JCS_RGB;
    jpeg_start_decompress(cinfo);
    // Sized from output dimensions known only after jpeg_start_decompress, three bytes per pixel.
    out->resize(size_t(cinfo->output_width) * 3 * cinfo->output_height);
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = out->data() + size_t(cinfo->output_scanline) * cinfo->output_width * 3;
        jpeg_read_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

}  // namespace

Bytes makeJpeg(int width, int height, int components, const Bytes& pixels, int quality,
               bool progressive, int restartRows, bool arithmetic) {
    // Zero-initialised so the destroy call below meets a defined struct even when encoding failed
    // early.
    jpeg_compress_struct cinfo{};
    JpegFixtureErrors errors;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool ok = encodeJpeg(&cinfo, &errors, width, height, components, pixels, quality,
                               progressive, restartRows, arithmetic, &buffer, &size);
    jpeg_destroy_compress(&cinfo);
    // Bytes are copied only on success; the buffer that jpeg_mem_dest allocated is released with
    // free in both cases.
    Bytes out(buffer, buffer + (ok ? size : 0));
    free(buffer);
    if (!ok) throw std::runtime_error("makeJpeg failed");
    return out;
}

Bytes decodeJpeg(const Bytes& file, int* width, int* height) {
    jpeg_decompress_struct cinfo{};
    JpegFixtureErrors errors;
    Bytes out;
    const bool ok = decodeJpegRows(&cinfo, &errors, file, &out);
    // The sizes are written before a possible throw, so on failure they hold whatever cinfo had
    // reached.
    if (width) *width = int(cinfo.output_width);
    if (height) *height = int(cinfo.output_height);
    jpeg_destroy_decompress(&cinfo);
    if (!ok) throw std::runtime_error("decodeJpeg failed");
    return out;
}

// --- BMP ---

Bytes makeBmp(const Bmp& bmp) {
    // A 12-byte header gets 16-bit width, height, planes and bit count; any other size gets the
    // 40-byte layout with 32-bit fields, where the image size field is the byte count of rows.
    const int infoSize = bmp.headerSize;
    Bytes info;
    put32(info, uint32_t(infoSize));
    if (infoSize == 12) {
        put16(info, uint32_t(bmp.width));
        put16(info, uint32_t(bmp.height));
        put16(info, uint32_t(bmp.planes));
        put16(info, uint32_t(bmp.bitsPerPixel));
    } else {
        put32(info, uint32_t(bmp.width));
        put32(info, uint32_t(bmp.height));
        put16(info, uint32_t(bmp.planes));
        put16(info, uint32_t(bmp.bitsPerPixel));
        put32(info, uint32_t(bmp.compression));
        put32(info, uint32_t(bmp.rows.size()));
        put32(info, 2835);
        put32(info, 2835);
        put32(info, uint32_t(bmp.colorsUsed));
        put32(info, 0);
    }
    // Pads or truncates to the declared size with at least the size field kept: 108 pads the 40
    // written bytes with zeros, 16 cuts them to 16.
    info.resize(size_t(std::max(infoSize, 4)), 0);

    Bytes out = {'B', 'M'};
    // With the defaults, 14 + 40 = 54; a 1x1 24-bit image with a 4-byte padded row gives a stored
    // file size of 58. A negative extraOffset only lowers the stored offset.
    const uint32_t offset = uint32_t(14 + info.size() + bmp.colorMap.size() + bmp.extraOffset);
    put32(out, uint32_t(offset + bmp.rows.size()));
    put32(out, 0);
    put32(out, offset);
    out.insert(out.end(), info.begin(), info.end());
    out.insert(out.end(), bmp.colorMap.begin(), bmp.colorMap.end());
    // The gap between colour map and pixels is filled with 0xEE, so data read from it is
    // recognisable.
    if (bmp.extraOffset > 0) out.resize(out.size() + bmp.extraOffset, 0xEE);
    out.insert(out.end(), bmp.rows.begin(), bmp.rows.end());
    return out;
}

// --- TGA ---

Bytes makeTga(const Tga& tga) {
    // The 18-byte header is followed by an ID field of idLength 'i' bytes, then the colour map and
    // pixel data as given; fields wider than their slots are truncated.
    Bytes out;
    out.push_back(uint8_t(tga.idLength));
    out.push_back(uint8_t(tga.colorMapType));
    out.push_back(uint8_t(tga.imageType));
    put16(out, uint32_t(tga.firstEntry));
    put16(out, uint32_t(tga.colorMapLength));
    out.push_back(uint8_t(tga.entryBits));
    // Both image origin values, 16 bits each, are zero.
    put32(out, 0);
    put16(out, uint32_t(tga.width));
    put16(out, uint32_t(tga.height));
    out.push_back(uint8_t(tga.depth));
    out.push_back(uint8_t(tga.descriptor));
    out.resize(out.size() + tga.idLength, 'i');
    out.insert(out.end(), tga.colorMap.begin(), tga.colorMap.end());
    out.insert(out.end(), tga.data.begin(), tga.data.end());
    return out;
}

// --- PVR ---

uint32_t channelLetters(const char* letters) {
    // The first letter goes in the lowest byte and a NUL ends early: "rgb" puts 'r', 'g', 'b' in
    // bytes 0 to 2 and leaves byte 3 zero.
    uint32_t v = 0;
    for (int i = 0; i < 4 && letters[i]; ++i) v |= uint32_t(uint8_t(letters[i])) << (8 * i);
    return v;
}

uint32_t channelBits(int b0, int b1, int b2, int b3) {
    // b0 in the lowest byte: (5, 6, 5) gives 0x00050605.
    return uint32_t(b0) | uint32_t(b1) << 8 | uint32_t(b2) << 16 | uint32_t(b3) << 24;
}

Bytes makePvr3(const Pvr3& pvr) {
    // Thirteen 32-bit words, 52 bytes, in the order written, with height before width; metadata
    // follows, then data.
    Bytes out;
    put32(out, 0x03525650);
    put32(out, 0);
    put32(out, pvr.formatLow);
    put32(out, pvr.formatHigh);
    put32(out, 0);
    put32(out, 0);
    put32(out, pvr.height);
    put32(out, pvr.width);
    put32(out, pvr.depth);
    put32(out, pvr.layers);
    put32(out, pvr.faces);
    put32(out, pvr.mips);
    put32(out, uint32_t(pvr.metadata.size()));
    out.insert(out.end(), pvr.metadata.begin(), pvr.metadata.end());
    out.insert(out.end(), pvr.data.begin(), pvr.data.end());
    return out;
}

Bytes makePvr2(const Pvr2& pvr) {
    Bytes out;
    // The data size field counts only data; headerSize decides how many of the 52 bytes written
    // survive the resize below.
    put32(out, pvr.headerSize);
    put32(out, pvr.height);
    put32(out, pvr.width);
    put32(out, pvr.mipCount);
    put32(out, pvr.flags);
    put32(out, uint32_t(pvr.data.size()));
    put32(out, pvr.bitsPerPixel);
    for (int i = 0; i < 4; ++i) put32(out, 0);
    put32(out, 0x21525650);  // "PVR!"
    put32(out, pvr.surfaces);
    // A headerSize of 44 keeps eleven words and drops the tag and surfaces, while a larger size
    // pads with zeros before the data.
    out.resize(std::max<size_t>(pvr.headerSize, 4), 0);
    out.insert(out.end(), pvr.data.begin(), pvr.data.end());
    return out;
}

}  // namespace fixtures
