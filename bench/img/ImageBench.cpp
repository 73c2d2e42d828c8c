// Decoding one 2048 by 2048 PNG and JPEG through img::ImageReader and, for
// comparison, through the libraries' own calls alone over the same bytes.
// Both paths start from the file in memory and end with the RGB pixels in a
// caller's buffer. The images are made at start: a gradient with noise, so
// that neither codec sees trivially compressible data.
#include <img/ImageReader.h>
#include <io/ByteArrayInputStream.h>

#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace {

using Bytes = std::vector<uint8_t>;
const int SIZE = 2048;

// Built once, on first use, and shared by both encoders; 2048 x 2048 x 3 bytes is 12,582,912.
const Bytes& rgbPixels() {
    static const Bytes pixels = [] {
        Bytes p(size_t(SIZE) * SIZE * 3);
        // A fixed seed and a linear congruential generator give the same image on every run.
        uint32_t state = 1;
        for (int y = 0; y < SIZE; ++y)
            for (int x = 0; x < SIZE; ++x) {
                state = state * 1664525 + 1013904223;
                uint8_t* q = &p[(size_t(y) * SIZE + x) * 3];
                // Red is x / 8 plus noise from 0 to 15 and green is y / 8 plus noise from 0 to 7,
                // both wrapping modulo 256; at x = 2047, x / 8 is already 255, so any noise wraps
                // red to a small value.
                q[0] = uint8_t(x / 8 + (state >> 28));
                q[1] = uint8_t(y / 8 + (state >> 29));
                q[2] = uint8_t((x + y) / 16);
            }
        return p;
    }();
    return pixels;
}

// --- encoding at start ---

void appendData(png_structp png, png_bytep data, png_size_t n) {
    // libpng's write callback: each chunk of encoded bytes is appended to the vector given as the
    // io pointer.
    Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

// The output is memory, so there is nothing to flush.
void noFlush(png_structp) {}

bool encodePng(png_structp png, png_infop info, Bytes* out) {
    // libpng longjmps back here on any error, and the function then returns false; the caller
    // still owns and destroys the structs.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, out, appendData, noFlush);
    png_set_IHDR(png, info, SIZE, SIZE, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < SIZE; ++y)
        png_write_row(png, const_cast<png_bytep>(&rgbPixels()[size_t(y) * SIZE * 3]));
    png_write_end(png, info);
    return true;
}

const Bytes& pngFile() {
    static const Bytes file = [] {
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        Bytes out;
        const bool ok = encodePng(png, info, &out);
        // The structs are destroyed before the throw, so they are freed whether encoding worked or
        // not.
        png_destroy_write_struct(&png, &info);
        if (!ok) throw std::runtime_error("PNG encoding failed");
        return out;
    }();
    return file;
}

// pub must stay first: libjpeg hands back a pointer to it, which jumpOut casts to the whole struct
// to reach jump.
struct JpegErrors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// Replaces libjpeg's default error_exit, which would end the process, with a jump back to the
// setjmp in the caller.
void jumpOut(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

bool encodeJpeg(jpeg_compress_struct* c, JpegErrors* errors, unsigned char** buffer,
                unsigned long* size) {
    c->err = jpeg_std_error(&errors->pub);
    errors->pub.error_exit = jumpOut;
    // Set after the error manager is installed but before create, so a failure anywhere from
    // create onwards returns false.
    if (setjmp(errors->jump)) return false;
    jpeg_create_compress(c);
    // libjpeg allocates and grows buffer itself; it is released with free once its bytes are
    // copied out.
    jpeg_mem_dest(c, buffer, size);
    c->image_width = SIZE;
    c->image_height = SIZE;
    c->input_components = 3;
    c->in_color_space = JCS_RGB;
    jpeg_set_defaults(c);
    jpeg_set_quality(c, 90, TRUE);
    jpeg_start_compress(c, TRUE);
    // The library advances next_scanline after each row written.
    while (c->next_scanline < c->image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&rgbPixels()[size_t(c->next_scanline) * SIZE * 3]);
        jpeg_write_scanlines(c, &row, 1);
    }
    jpeg_finish_compress(c);
    return true;
}

const Bytes& jpegFile() {
    static const Bytes file = [] {
        jpeg_compress_struct c{};
        JpegErrors errors;
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        const bool ok = encodeJpeg(&c, &errors, &buffer, &size);
        jpeg_destroy_compress(&c);
        // On failure nothing is copied, but the buffer is still freed.
        Bytes out(buffer, buffer + (ok ? size : 0));
        free(buffer);
        if (!ok) throw std::runtime_error("JPEG encoding failed");
        return out;
    }();
    return file;
}

// --- through the reader ---

void readThroughReader(benchmark::State& state, const Bytes& file, io::FileFormat format) {
    // Allocated once; every iteration decodes over the same buffer.
    Bytes out(size_t(SIZE) * SIZE * 3);
    for (auto _ : state) {
        // The file in memory is where both paths start: making the stream's
        // copy of it is not part of the decode.
        state.PauseTiming();
        lang::Ptr<io::InputStream> in = new io::ByteArrayInputStream(file.data(), int(file.size()));
        state.ResumeTiming();
        // The reader is made inside the timed part, so its header parsing counts as decoding.
        img::ImageReader reader(in, format);
        reader.readSurface(out.data(), SIZE * 3, SIZE, SIZE, gr::SurfaceFormat::SURFACE_B8G8R8,
                           nullptr, gr::SurfaceFormat());
        benchmark::DoNotOptimize(out.data());
    }
    // Counts decoded output bytes, not file bytes, so the PNG and JPEG figures compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

void ReaderPng(benchmark::State& state) {
    readThroughReader(state, pngFile(), io::FILEFORMAT_PNG);
}
void ReaderJpeg(benchmark::State& state) {
    readThroughReader(state, jpegFile(), io::FILEFORMAT_JPG);
}

// --- the libraries alone ---

struct MemoryReader {
    const Bytes* file;
    size_t position;
};

void readMemory(png_structp png, png_bytep data, png_size_t n) {
    MemoryReader* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // A read past the end raises a libpng error, which longjmps to decodePng's setjmp.
    if (r->position + n > r->file->size()) png_error(png, "short");
    std::memcpy(data, r->file->data() + r->position, n);
    r->position += n;
}

bool decodePng(png_structp png, png_infop info, MemoryReader* source, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, source, readMemory);
    png_read_info(png, info);
    // No transforms are set, so the rows come out as stored: 8-bit RGB, SIZE * 3 bytes each.
    png_read_update_info(png, info);
    png_read_image(png, rows);
    return true;
}

void BarePng(benchmark::State& state) {
    Bytes out(size_t(SIZE) * SIZE * 3);
    std::vector<png_bytep> rows(SIZE);
    // out never moves, so the row pointers are set once for all iterations.
    for (int y = 0; y < SIZE; ++y) rows[y] = &out[size_t(y) * SIZE * 3];
    for (auto _ : state) {
        // Each iteration starts a new cursor at the first byte of the file.
        MemoryReader source{&pngFile(), 0};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        const bool ok = decodePng(png, info, &source, rows.data());
        png_destroy_read_struct(&png, &info, nullptr);
        if (!ok) state.SkipWithError("PNG decoding failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

// Writes rows at a stride of SIZE * 3 bytes, so the image must be SIZE wide with 3 components.
bool decodeJpeg(jpeg_decompress_struct* c, JpegErrors* errors, uint8_t* out) {
    c->err = jpeg_std_error(&errors->pub);
    errors->pub.error_exit = jumpOut;
    if (setjmp(errors->jump)) return false;
    jpeg_create_decompress(c);
    // The decoder reads straight from the shared file bytes, with no copy.
    jpeg_mem_src(c, jpegFile().data(), jpegFile().size());
    jpeg_read_header(c, TRUE);
    jpeg_start_decompress(c);
    while (c->output_scanline < c->output_height) {
        JSAMPROW row = out + size_t(c->output_scanline) * SIZE * 3;
        jpeg_read_scanlines(c, &row, 1);
    }
    jpeg_finish_decompress(c);
    return true;
}

void BareJpeg(benchmark::State& state) {
    Bytes out(size_t(SIZE) * SIZE * 3);
    for (auto _ : state) {
        jpeg_decompress_struct c{};
        JpegErrors errors;
        const bool ok = decodeJpeg(&c, &errors, out.data());
        jpeg_destroy_decompress(&c);
        if (!ok) state.SkipWithError("JPEG decoding failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

BENCHMARK(ReaderPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BarePng)->Unit(benchmark::kMillisecond);
BENCHMARK(ReaderJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BareJpeg)->Unit(benchmark::kMillisecond);

}  // namespace
