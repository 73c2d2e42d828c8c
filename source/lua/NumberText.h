#pragma once

#include <cstddef>

namespace lua {

// Room for the longest number text (sign, nine digits, point, exponent).
const size_t NUMBER_TEXT_SIZE = 32;

// The text of "%g" when it reads back as exactly the same float (3, 0.5, -2,
// 1.5e+06, 0.1), else the shortest text with more digits that does
// (1234567); written the same in every locale. The value must be finite.
// Returns the length; the text is NUL-terminated.
int formatNumber(float value, char (&text)[NUMBER_TEXT_SIZE]);

}  // namespace lua
