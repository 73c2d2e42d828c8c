#pragma once

// libpng glue shared by the reader and the writer. libpng requires its error
// handler not to return: ours keeps the message and jumps back to the setjmp
// point of the C++ function that called into the library, which then throws.
// Stream exceptions are caught in the I/O callbacks and kept the same way, so
// no C++ exception crosses the library's frames.
#include <io/InputStream.h>
#include <lang/Ptr.h>

#include <exception>

#include <png.h>

namespace img {
namespace detail {

struct PngErrors {
    char message[256] = {};
    std::exception_ptr failure;
};

// The read state of a PNG reader, kept from the header to the pixels.
struct PngDecoder : PngErrors {
    png_structp png = nullptr;
    png_infop info = nullptr;
    const lang::Ptr<io::InputStream>* in = nullptr;

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int channels = 0;
    png_size_t rowBytes = 0;

    PngDecoder() = default;
    PngDecoder(const PngDecoder&) = delete;
    PngDecoder& operator=(const PngDecoder&) = delete;
    ~PngDecoder() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// Handlers for png_create_*_struct with a PngErrors as the error pointer.
void pngError(png_structp png, png_const_charp message);
void pngWarning(png_structp png, png_const_charp message);

}  // namespace detail
}  // namespace img
