#pragma once

#include <gr/SurfaceFormat.h>
#include <io/FileFormat.h>
#include <io/OutputStream.h>

namespace img {

// Saves pixels of any uncompressed, unpaletted gr::SurfaceFormat to a stream
// as PNG, JPEG or raw bytes. Source rows are tightly packed:
// format.getMemoryUsage(width, 1) bytes each, top row first. Failures throw
// io::IOException naming the stream; arguments are checked before anything is
// written.
class ImageWriter {
public:
    // PNG, JPG (quality 100) or RAW (the pixels unchanged, no header); the
    // palette format is not used.
    static void write(io::OutputStream& out, io::FileFormat fileFormat, const void* pixels,
                      int width, int height, gr::SurfaceFormat format, gr::SurfaceFormat);

    // How PNG rows are filtered before compression. ADAPTIVE tries every
    // filter on each row; NONE leaves rows as they are, which is faster and,
    // for drawn frames of flat colours, smaller too.
    enum class PngFilters { ADAPTIVE, NONE };

    // 8-bit RGBA when the format has alpha, else 8-bit RGB.
    static void writePNG(io::OutputStream& out, const void* pixels, int width, int height,
                         gr::SurfaceFormat format, PngFilters filters = PngFilters::ADAPTIVE);

    // Baseline RGB at the given quality (1 to 100).
    static void writeJPG(io::OutputStream& out, const void* pixels, int width, int height,
                         gr::SurfaceFormat format, int quality);
};

}  // namespace img
