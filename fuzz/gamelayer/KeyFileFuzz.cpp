// Key files as a user or an installer leaves them: the parser must refuse
// anything but two 32-byte keys (and an optional analytics key) with a
// message that never shows a key, and what it accepts must write back to the
// same keys.
#include "CipherKeys.h"

#include <lang/Exception.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// A run of hexadecimal digits as long as a quarter of a key.
bool showsKeyDigits(const std::string& text) {
    size_t run = 0;
    for (char c : text) {
        run = std::isxdigit(static_cast<unsigned char>(c)) ? run + 1 : 0;
        if (run >= 16) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CipherKeys keys;
    try {
        keys = CipherKeys::parse(text, "fuzz-keys.txt");
    } catch (const lang::Exception& e) {
        if (showsKeyDigits(e.what())) std::abort();
        return 0;
    }
    if (keys.bundle.size() != CipherKeys::KEY_SIZE || keys.save.size() != CipherKeys::KEY_SIZE)
        std::abort();
    const CipherKeys back = CipherKeys::parse(keys.toText(), "again.txt");
    if (back.bundle != keys.bundle || back.save != keys.save || back.analytics != keys.analytics)
        std::abort();
    return 0;
}
