#include <gr/GraphicsException.h>
#include <gr/impl/TextureDecoder.h>

#include "linux/Etc1Library_linux.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gr {

namespace {

[[noreturn]] void throwTooShort(const char* kind, size_t given, size_t needed, int width,
                                int height) {
    throw GraphicsException(lang::Format("Not enough {0} data: {1} bytes given, {2} needed for {3}",
                                         kind, given, needed,
                                         std::to_string(width) + "x" + std::to_string(height)));
}

uint64_t nextPowerOfTwo(uint64_t v) {
    uint64_t p = 1;
    while (p < v) p <<= 1;
    return p;
}

inline uint32_t readLE32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// PVRTC stores its blocks in Morton order: the bits of x and y interleaved, y
// in the lower bit, up to the smaller side; the rest of the longer side's
// coordinate sits above.
uint32_t morton(uint32_t x, uint32_t y, uint32_t blocksX, uint32_t blocksY) {
    uint32_t minSide = blocksX < blocksY ? blocksX : blocksY;
    uint32_t index = 0;
    int shift = 0;
    for (uint32_t bit = 1; bit < minSide; bit <<= 1, ++shift) {
        if (y & bit) index |= 1u << (2 * shift);
        if (x & bit) index |= 1u << (2 * shift + 1);
    }
    uint32_t rest = (blocksX < blocksY ? y : x) >> shift;
    return index | rest << (2 * shift);
}

// A block's end colour at 5 bits per colour channel and 4 bits of alpha.
struct Color5554 {
    int c[4];  // r, g, b, a
};

inline int expand4to5(int v) {
    return v << 1 | v >> 3;
}
inline int expand3to5(int v) {
    return v << 2 | v >> 1;
}

// Colour B: the upper 16 bits of the colour word.
Color5554 colorB(uint32_t word) {
    uint32_t v = word >> 16;
    if (v & 0x8000) return {{int(v >> 10 & 31), int(v >> 5 & 31), int(v & 31), 15}};
    return {{expand4to5(v >> 8 & 15), expand4to5(v >> 4 & 15), expand4to5(v & 15),
             int(v >> 12 & 7) << 1}};
}

// Colour A: bits 1 to 15 of the colour word (bit 0 is the mode).
Color5554 colorA(uint32_t word) {
    uint32_t v = word & 0xFFFF;
    if (v & 0x8000) return {{int(v >> 10 & 31), int(v >> 5 & 31), expand4to5(v >> 1 & 15), 15}};
    return {{expand4to5(v >> 8 & 15), expand4to5(v >> 4 & 15), expand3to5(v >> 1 & 7),
             int(v >> 12 & 7) << 1}};
}

const int kStandardWeights[4] = {0, 3, 5, 8};
const int kPunchThroughWeights[4] = {0, 4, 4, 8};

// Far above any GPU's limit; keeps the decoded size's arithmetic in int.
const int kMaxSide = 1 << 16;

enum Kind : uint8_t { STORED, AVERAGE_ALL, AVERAGE_H, AVERAGE_V };

}  // namespace

size_t TextureDecoder::getPVRTCSize(bool twoBit, int width, int height) {
    uint64_t w = width > 0 ? width : 0;
    uint64_t h = height > 0 ? height : 0;
    uint64_t dw = nextPowerOfTwo(w < (twoBit ? 16u : 8u) ? (twoBit ? 16u : 8u) : w);
    uint64_t dh = nextPowerOfTwo(h < 8u ? 8u : h);
    return static_cast<size_t>(dw * dh * (twoBit ? 2 : 4) / 8);
}

void TextureDecoder::decodePVRTC(const void* data, size_t bytes, bool twoBit, int width, int height,
                                 void* out) {
    if (width <= 0 || height <= 0) return;
    if (width > kMaxSide || height > kMaxSide)
        throw GraphicsException(
            lang::Format("PVRTC image of {0}x{1} pixels is too large", width, height));
    const size_t needed = getPVRTCSize(twoBit, width, height);
    if (bytes < needed)
        throwTooShort(twoBit ? "PVRTC 2bpp" : "PVRTC 4bpp", bytes, needed, width, height);

    const uint8_t* src = static_cast<const uint8_t*>(data);
    const int bw = twoBit ? 8 : 4;
    const int bh = 4;
    // The size decoded: at least two blocks a side, powers of two.
    const int dw = static_cast<int>(nextPowerOfTwo(width < 2 * bw ? 2 * bw : width));
    const int dh = static_cast<int>(nextPowerOfTwo(height < 2 * bh ? 2 * bh : height));
    const int blocksX = dw / bw;
    const int blocksY = dh / bh;

    std::vector<Color5554> endA(static_cast<size_t>(blocksX) * blocksY);
    std::vector<Color5554> endB(endA.size());
    // Per pixel of the decoded size: modulation weight of B in eighths, how a
    // weight is found, and whether the punch-through alpha applies.
    const size_t pixels = static_cast<size_t>(dw) * dh;
    std::vector<uint8_t> weight(pixels), kind(pixels, STORED), punch(pixels, 0);

    for (int by = 0; by < blocksY; ++by) {
        for (int bx = 0; bx < blocksX; ++bx) {
            const uint8_t* block = src + static_cast<size_t>(morton(bx, by, blocksX, blocksY)) * 8;
            uint32_t mod = readLE32(block);
            const uint32_t colour = readLE32(block + 4);
            const bool modeBit = colour & 1;
            endA[by * blocksX + bx] = colorA(colour);
            endB[by * blocksX + bx] = colorB(colour);

            uint8_t average = AVERAGE_ALL;
            if (twoBit && modeBit) {
                // The low bits of the values at (0, 0) and (4, 2) choose the
                // direction of averaging; those values repeat their high bit.
                if (mod & 1) {
                    average = (mod & (1u << 20)) ? AVERAGE_V : AVERAGE_H;
                    if (mod & (1u << 21))
                        mod |= 1u << 20;
                    else
                        mod &= ~(1u << 20);
                }
                if (mod & 2)
                    mod |= 1;
                else
                    mod &= ~1u;
            }

            for (int j = 0; j < bh; ++j) {
                for (int i = 0; i < bw; ++i) {
                    size_t p = static_cast<size_t>(by * bh + j) * dw + bx * bw + i;
                    if (!twoBit) {
                        int v = mod >> (2 * (j * 4 + i)) & 3;
                        weight[p] = static_cast<uint8_t>(modeBit ? kPunchThroughWeights[v]
                                                                 : kStandardWeights[v]);
                        punch[p] = modeBit && v == 2;
                    } else if (!modeBit) {
                        weight[p] = (mod >> (j * 8 + i) & 1) ? 8 : 0;
                    } else if (((i ^ j) & 1) == 0) {
                        weight[p] = static_cast<uint8_t>(kStandardWeights[mod & 3]);
                        mod >>= 2;
                    } else {
                        kind[p] = average;
                    }
                }
            }
        }
    }

    // Averaged pixels take their neighbours', which are all stored, across
    // block edges and around the image.
    for (int y = 0; y < dh; ++y) {
        for (int x = 0; x < dw; ++x) {
            size_t p = static_cast<size_t>(y) * dw + x;
            if (kind[p] == STORED) continue;
            int left = weight[static_cast<size_t>(y) * dw + (x + dw - 1) % dw];
            int right = weight[static_cast<size_t>(y) * dw + (x + 1) % dw];
            int up = weight[static_cast<size_t>((y + dh - 1) % dh) * dw + x];
            int down = weight[static_cast<size_t>((y + 1) % dh) * dw + x];
            if (kind[p] == AVERAGE_ALL)
                weight[p] = static_cast<uint8_t>((left + right + up + down + 2) / 4);
            else if (kind[p] == AVERAGE_H)
                weight[p] = static_cast<uint8_t>((left + right + 1) / 2);
            else
                weight[p] = static_cast<uint8_t>((up + down + 1) / 2);
        }
    }

    // Each end colour sits at its block's centre and is blended bilinearly
    // between the four nearest blocks, wrapping around the image. The mix is
    // scaled by bw x bh x 8 and rounded to 8 bits at the end.
    const int scale = bw * bh * 8;
    uint8_t* dst = static_cast<uint8_t*>(out);
    for (int y = 0; y < height; ++y) {
        int py = y - bh / 2;
        int by0 = (py < 0 ? py - bh + 1 : py) / bh;
        int fy = py - by0 * bh;
        by0 = (by0 + blocksY) % blocksY;
        int by1 = (by0 + 1) % blocksY;
        for (int x = 0; x < width; ++x) {
            int px = x - bw / 2;
            int bx0 = (px < 0 ? px - bw + 1 : px) / bw;
            int fx = px - bx0 * bw;
            bx0 = (bx0 + blocksX) % blocksX;
            int bx1 = (bx0 + 1) % blocksX;
            const int w00 = (bw - fx) * (bh - fy), w10 = fx * (bh - fy);
            const int w01 = (bw - fx) * fy, w11 = fx * fy;
            const size_t i00 = by0 * blocksX + bx0, i10 = by0 * blocksX + bx1;
            const size_t i01 = by1 * blocksX + bx0, i11 = by1 * blocksX + bx1;
            const size_t p = static_cast<size_t>(y) * dw + x;
            const int m = weight[p];
            uint8_t* pixel = dst + (static_cast<size_t>(y) * width + x) * 4;
            for (int c = 0; c < 4; ++c) {
                int a = endA[i00].c[c] * w00 + endA[i10].c[c] * w10 + endA[i01].c[c] * w01 +
                        endA[i11].c[c] * w11;
                int b = endB[i00].c[c] * w00 + endB[i10].c[c] * w10 + endB[i01].c[c] * w01 +
                        endB[i11].c[c] * w11;
                int mixed = a * (8 - m) + b * m;
                int full = (c == 3 ? 15 : 31) * scale;
                pixel[c] = static_cast<uint8_t>((mixed * 255 + full / 2) / full);
            }
            if (punch[p]) pixel[3] = 0;
        }
    }
}

size_t TextureDecoder::getETC1Size(int width, int height) {
    size_t blocksX = width > 0 ? (static_cast<size_t>(width) + 3) / 4 : 0;
    size_t blocksY = height > 0 ? (static_cast<size_t>(height) + 3) / 4 : 0;
    return blocksX * blocksY * 8;
}

void TextureDecoder::decodeETC1(const void* data, size_t bytes, int width, int height, void* out) {
    if (width <= 0 || height <= 0) return;
    const size_t needed = getETC1Size(width, height);
    if (bytes < needed) throwTooShort("ETC1", bytes, needed, width, height);

    // The library writes 3-byte pixels and stops at the image's edge.
    const size_t pixels = static_cast<size_t>(width) * height;
    std::vector<uint8_t> rgb(pixels * 3);
    std::string why;
    const Etc1Library* etc1 = Etc1Library::get(&why);
    if (!etc1)
        throw GraphicsException(
            lang::Format("ETC1 decoding of {0}x{1} pixels failed: {2}", width, height, why));
    if (etc1->etc1_decode_image(static_cast<const etc1_byte*>(data), rgb.data(), width, height, 3,
                                width * 3) != 0)
        throw GraphicsException(
            lang::Format("ETC1 decoding of {0}x{1} pixels failed", width, height));
    uint8_t* dst = static_cast<uint8_t*>(out);
    for (size_t i = 0; i < pixels; ++i) {
        dst[4 * i] = rgb[3 * i];
        dst[4 * i + 1] = rgb[3 * i + 1];
        dst[4 * i + 2] = rgb[3 * i + 2];
        dst[4 * i + 3] = 255;
    }
}

}  // namespace gr
