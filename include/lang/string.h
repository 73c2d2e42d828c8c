#pragma once

#include <string>
#include <string_view>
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

// Whether text begins, or ends, with part.
bool startsWith(std::string_view text, std::string_view part);
bool endsWith(std::string_view text, std::string_view part);

// Names as a message lists them: "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& names);

// Text from a file as a message may quote it: what a terminal would act on
// (control characters, invalid UTF-8, the bidirectional overrides) and the
// byte-order mark, which shows as nothing, become
// \xNN or \uNNNN, a backslash \\, and text longer than limit bytes is cut at
// a character, its length told: "abc... (15000646 bytes)".
const size_t SHOWN_LIMIT = 80;
std::string shown(const std::string& text, size_t limit = SHOWN_LIMIT);

}  // namespace string
}  // namespace lang
