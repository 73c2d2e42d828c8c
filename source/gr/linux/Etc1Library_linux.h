#pragma once

// The ETC1 decoder, from the library loaded with the first ETC1 texture: a run
// whose textures are all in other formats never loads it.

#include <etc1.h>

#include <string>

namespace gr {

struct Etc1Library {
    decltype(&::etc1_decode_image) etc1_decode_image = nullptr;

    // The library, loaded on the first call; null, with the reason in why,
    // when it or its function is missing.
    static const Etc1Library* get(std::string* why = nullptr);
};

}  // namespace gr
