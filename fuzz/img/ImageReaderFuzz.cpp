// Feeds arbitrary bytes to one image reader (IMG_FUZZ_FORMAT, an
// io::FileFormat) and reads every surface, once in the file's own format and
// once converted. Anything but a lang::Exception is a fault.
#include <img/ImageReader.h>
#include <io/ByteArrayInputStream.h>
#include <lang/Exception.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Surfaces above this many pixels are only checked for their header: a
// caller would have to allocate them, the reader does not.
const long long MAX_PIXELS = 1 << 22;

void readSurfaces(img::ImageReader& reader, gr::SurfaceFormat format) {
    const int levels = reader.mipLevels() < 16 ? reader.mipLevels() : 16;
    for (int level = 0; level < levels; ++level) {
        const int w = reader.surfaceWidth();
        const int h = reader.surfaceHeight();
        if (static_cast<long long>(w) * h > MAX_PIXELS) return;
        const gr::SurfaceFormat dst = format == gr::SurfaceFormat() ? reader.format() : format;
        std::vector<uint8_t> pixels(dst.getMemoryUsage(w, h) + 16);
        reader.readSurface(pixels.data(), static_cast<int>(dst.getMemoryUsage(w, 1)), w, h, dst,
                           nullptr, gr::SurfaceFormat());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (gr::SurfaceFormat format :
         {gr::SurfaceFormat(), gr::SurfaceFormat(gr::SurfaceFormat::SURFACE_A8B8G8R8)}) {
        try {
            img::ImageReader reader(new io::ByteArrayInputStream(data, static_cast<int>(size)),
                                    static_cast<io::FileFormat>(IMG_FUZZ_FORMAT));
            readSurfaces(reader, format);
        } catch (const lang::Exception&) {
        }
    }
    return 0;
}
