#pragma once

#include <cstddef>

namespace gr {

// Software decoding of the block-compressed GPU formats into 32-bit colour,
// bytes red, green, blue, alpha. Data shorter than the image needs throws
// gr::GraphicsException; nothing is read past it.
class TextureDecoder {
public:
    // PVRTC decodes power-of-two sizes of at least 16 x 8 (2 bits per pixel)
    // or 8 x 8 (4 bits); smaller images are decoded at that size and cropped.
    static size_t getPVRTCSize(bool twoBit, int width, int height);
    // Writes width x height x 4 bytes to out.
    static void decodePVRTC(const void* data, size_t bytes, bool twoBit, int width, int height,
                            void* out);

    // ETC1 blocks of 4 x 4 pixels, 8 bytes each, in rows; alpha is 255.
    static size_t getETC1Size(int width, int height);
    // Writes width x height x 4 bytes to out.
    static void decodeETC1(const void* data, size_t bytes, int width, int height, void* out);
};

}  // namespace gr
