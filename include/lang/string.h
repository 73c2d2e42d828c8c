#pragma once

#include <string>
#include <vector>

namespace lang {
namespace string {

// Copies with the ASCII letters changed; other bytes (UTF-8 included) stay.
std::string tolower(const std::string& text);
std::string toupper(const std::string& text);

// A copy without leading and trailing blanks, newlines, tabs and returns.
std::string trim(const std::string& text);

// The pieces between occurrences of delimiter, empty ones kept. An empty
// delimiter gives the whole text as the one piece.
std::vector<std::string> split(const std::string& text, const std::string& delimiter);

// Conversions drop what they cannot decode or encode.
std::u32string toUTF32string(const std::string& utf8);
std::string toUTF8string(const std::u16string& utf16);
std::string toUTF8string(const std::u32string& utf32);

}  // namespace string
}  // namespace lang
