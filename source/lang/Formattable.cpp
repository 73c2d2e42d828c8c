#include <lang/Formattable.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace lang {

namespace {

// Copies text like a string argument: at most size bytes with the NUL;
// returns the full length.
int copyText(char* destination, int size, const char* text, int length) {
    if (size > 0) {
        int n = length < size ? length : size;
        std::memcpy(destination, text, n);
        destination[length < size ? length : size - 1] = 0;
    }
    return length;
}

// Truncates toward zero into the 32-bit range; NaN and infinities give 0.
uint32_t toUnsigned32(double value) {
    if (!std::isfinite(value) || value <= 0) return 0;
    if (value >= 4294967295.0) return UINT32_MAX;
    return static_cast<uint32_t>(value);
}

int32_t toSigned32(double value) {
    if (!std::isfinite(value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The exact text of an integer argument, for the plain placeholder.
struct Exact {
    bool integer;
    bool negative;
    unsigned long long magnitude;
};

// Prints the number into the 32-byte scratch; returns the text length.
int formatNumber(char (&scratch)[32], double value, const Exact& exact, const std::string& pattern,
                 int start) {
    int width = 0;
    int decimals = 0;
    bool fixed = false;
    bool afterPoint = false;
    char letter = 0;
    for (size_t i = start; i < pattern.size() && pattern[i] != '}'; ++i) {
        char c = pattern[i];
        if (c == '.') {
            afterPoint = true;
        } else if (c == '0') {
            if (afterPoint) {
                ++decimals;
            } else {
                ++width;
                fixed = true;
            }
        } else if (c == '#') {
            if (afterPoint)
                ++decimals;
            else
                fixed = true;
        } else if (c == 'x' || c == 'X' || c == 'd' || c == 'i') {
            letter = c;
            break;
        }
    }

    char conversion[32];
    int length;
    if (letter) {
        std::snprintf(conversion, sizeof(conversion), "%%%c", letter);
        if (letter == 'x' || letter == 'X')
            length =
                std::snprintf(scratch, sizeof(scratch), conversion, unsigned(toUnsigned32(value)));
        else
            length = std::snprintf(scratch, sizeof(scratch), conversion, int(toSigned32(value)));
    } else if (!fixed && decimals == 0 && exact.integer) {
        length = std::snprintf(scratch, sizeof(scratch), "%s%llu", exact.negative ? "-" : "",
                               exact.magnitude);
    } else {
        if (!fixed && decimals == 0)
            std::snprintf(conversion, sizeof(conversion), "%%g");
        else if (width == 0)
            std::snprintf(conversion, sizeof(conversion), "%%.%if", decimals);
        else
            std::snprintf(conversion, sizeof(conversion), "%%0%i.%if", width, decimals);
        length = std::snprintf(scratch, sizeof(scratch), conversion, value);
        // A fixed text that does not fit the scratch (huge numbers, many
        // decimals) would be cut into a wrong number: give the short form.
        if (length < 0 || length >= int(sizeof(scratch)))
            length = std::snprintf(scratch, sizeof(scratch), "%g", value);
    }
    if (length < 0) {
        scratch[0] = 0;
        return 0;
    }
    return length < int(sizeof(scratch)) ? length : int(sizeof(scratch)) - 1;
}

}  // namespace

int Formattable::format(char* destination, int size, const std::string& pattern, int start) const {
    switch (m_type) {
        case TYPE_STRING:
            return copyText(destination, size, m_text.data(), int(m_text.size()));
        case TYPE_NUMBER: {
            char scratch[32];
            const Exact exact{m_integer, m_negative, m_magnitude};
            int length = formatNumber(scratch, m_number, exact, pattern, start);
            return copyText(destination, size, scratch, length);
        }
        default:
            return 0;
    }
}

}  // namespace lang
