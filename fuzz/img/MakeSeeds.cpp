// Writes the committed JPEG and PVR seeds, small files made by the test
// fixtures, so that the fuzz targets start from real decoding paths:
//   img_fuzz_seeds <folder>   (fills <folder>/img_jpg_fuzz and <folder>/img_pvr_fuzz)
#include "../../tests/img/Fixtures.h"

#include <sys/stat.h>
#include <cstdio>
#include <string>

namespace {

using namespace fixtures;

// Each byte is i*37 + seed*11 + (i>>3)*5, cut to 8 bits, so the same seed always gives the same
// bytes. For example, with seed 1, byte 0 is 11 and byte 8 is 312 - 256 = 56.
Bytes pattern(size_t n, uint32_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 37 + seed * 11 + (i >> 3) * 5);
    return b;
}

// mkdir's result is ignored, so an existing folder is fine. Only fopen, a short fwrite or fclose
// can fail the write. fclose runs even after a short write, so the handle is always closed.
bool write(const std::string& folder, const char* name, const Bytes& bytes) {
    mkdir(folder.c_str(), 0755);
    const std::string path = folder + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Makes a square image. Its pixel bytes are seeded with the low format word, so seeds of different
// formats get different data.
Pvr3 pvr3(uint32_t low, uint32_t high, uint32_t size, uint32_t mips, size_t dataBytes) {
    Pvr3 p;
    p.formatLow = low;
    p.formatHigh = high;
    p.width = p.height = size;
    p.mips = mips;
    p.data = pattern(dataBytes, low);
    return p;
}

Pvr2 pvr2(uint32_t flags, uint32_t size, uint32_t mipCount, uint32_t bits, size_t dataBytes) {
    Pvr2 p;
    p.flags = flags;
    p.width = p.height = size;
    p.mipCount = mipCount;
    p.bitsPerPixel = bits;
    p.data = pattern(dataBytes, flags);
    return p;
}

}  // namespace

// Returns 2 for wrong usage and 1 when any seed cannot be written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    const std::string jpg = root + "/img_jpg_fuzz";
    const std::string pvr = root + "/img_pvr_fuzz";
    // The root is made here because write calls mkdir, which makes only the last folder and no
    // parents.
    mkdir(root.c_str(), 0755);

    const Bytes rgb = makeJpeg(16, 16, 3, pattern(16 * 16 * 3, 1), 50);
    // Four 8-bit channels give 4 bytes per pixel, across 3 levels of 16, 4 and 1 pixels: 4 * 21 =
    // 84 bytes.
    Pvr3 meta = pvr3(channelLetters("rgba"), channelBits(8, 8, 8, 8), 4, 3, 4 * (16 + 4 + 1));
    meta.metadata = pattern(15, 9);
    // One 8-bit channel at 2x2 with 2 levels gives 4 + 1 bytes per face, times 6 faces.
    Pvr3 cube = pvr3(channelLetters("a"), channelBits(8), 2, 2, 6 * (4 + 1));
    cube.faces = 6;

    // The && chain stops at the first failed write, and the seeds after it are not written. no-end
    // drops the last two bytes, where a JPEG's end-of-image marker sits. The pattern sizes match
    // width * height * channels, for example 16*16*3 = 768.
    bool ok = write(jpg, "baseline.jpg", rgb) &&
              write(jpg, "no-end.jpg", Bytes(rgb.begin(), rgb.end() - 2)) &&
              write(jpg, "progressive.jpg", makeJpeg(16, 16, 3, pattern(768, 2), 50, true)) &&
              write(jpg, "restarts.jpg", makeJpeg(16, 16, 3, pattern(768, 3), 50, false, 1)) &&
              write(jpg, "gray.jpg", makeJpeg(8, 8, 1, pattern(64, 4), 50)) &&
              write(jpg, "cmyk.jpg", makeJpeg(8, 8, 4, pattern(256, 5), 50));
    ok = ok && write(pvr, "v3-rgba-mips-meta.pvr", makePvr3(meta)) &&
         write(pvr, "v3-rgb565.pvr",
               makePvr3(pvr3(channelLetters("rgb"), channelBits(5, 6, 5), 4, 1, 32))) &&
         write(pvr, "v3-dxt1-mips.pvr", makePvr3(pvr3(7, 0, 8, 2, 32 + 8))) &&
         write(pvr, "v3-dxt5.pvr", makePvr3(pvr3(11, 0, 4, 1, 16))) &&
         write(pvr, "v3-etc1.pvr", makePvr3(pvr3(6, 0, 8, 1, 32))) &&
         write(pvr, "v3-pvrtc4.pvr", makePvr3(pvr3(3, 0, 8, 1, 32))) &&
         write(pvr, "v3-cube.pvr", makePvr3(cube)) &&
         write(pvr, "v2-pvrtc2-mips.pvr", makePvr2(pvr2(0x8018, 16, 4, 2, 192))) &&
         write(pvr, "v2-rgb565-mips.pvr", makePvr2(pvr2(0x13, 4, 2, 16, 2 * (16 + 4 + 1)))) &&
         write(pvr, "v2-dxt3.pvr", makePvr2(pvr2(0x22, 4, 0, 8, 16)));
    if (!ok) {
        std::fprintf(stderr, "%s: could not write the seeds under %s\n", argv[0], root.c_str());
        return 1;
    }
    return 0;
}
