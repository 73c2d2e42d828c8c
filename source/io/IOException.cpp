#include <io/IOException.h>

#include <cstring>

namespace io {

std::string errnoText(int error) {
    char buffer[256];
    // The GNU form: it returns the text, which need not be in the buffer.
    const char* words = strerror_r(error, buffer, sizeof buffer);
    return std::to_string(error) + " (" + words + ")";
}

}  // namespace io
