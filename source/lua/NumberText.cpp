#include "NumberText.h"

#include <charconv>
#include <system_error>

namespace lua {

int formatNumber(float value, char (&text)[NUMBER_TEXT_SIZE]) {
    char* const last = text + NUMBER_TEXT_SIZE - 1;
    // Six digits as "%g" writes them when they identify the float; more when
    // they do not. The shortest digit string gives the starting precision,
    // and the check covers the rare value whose nearest decimal of that
    // length lands on a neighbour.
    int digits = 0;
    auto shortest = std::to_chars(text, last, value, std::chars_format::scientific);
    if (shortest.ec == std::errc())
        for (const char* p = text; p < shortest.ptr && *p != 'e'; ++p)
            if (*p >= '0' && *p <= '9') ++digits;
    if (digits < 6) digits = 6;
    for (int precision = digits;; ++precision) {
        auto result = std::to_chars(text, last, value, std::chars_format::general, precision);
        *result.ptr = '\0';
        float back = 0;
        auto parsed = std::from_chars(text, result.ptr, back);
        if (precision >= 9 || (parsed.ec == std::errc() && back == value))
            return static_cast<int>(result.ptr - text);
    }
}

}  // namespace lua
