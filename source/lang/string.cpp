/*
 * Offers string helpers built on std::string: ASCII case change, trimming, splitting, prefix and
 * suffix tests, and joining names into a list. It also converts between UTF-8, UTF-16 and UTF-32
 * by stepping a UTFConverter one code point at a time. shown turns arbitrary bytes into a
 * printable, length-limited form: malformed bytes and characters that act rather than show become
 * escapes. The helpers keep no shared state.
 */
#include <lang/UTFConverter.h>
#include <lang/string.h>

#include <cstdio>

namespace lang {
namespace string {

// Only ASCII letters change; other bytes, including those of multi-byte UTF-8 characters, are left
// as they are.
std::string tolower(const std::string& text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return result;
}

std::string toupper(const std::string& text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return result;
}

// Text made only of these four characters gives an empty string.
std::string trim(const std::string& text) {
    static const char* const kSpace = " \n\t\r";
    size_t first = text.find_first_not_of(kSpace);
    if (first == std::string::npos) return std::string();
    size_t last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

// An empty delimiter returns the text whole. Otherwise adjacent, leading or trailing delimiters
// give empty pieces: "a,,b" split on "," gives "a", "" and "b". Empty text gives one empty piece.
std::vector<std::string> split(const std::string& text, const std::string& delimiter) {
    if (delimiter.empty()) return {text};
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t at; (at = text.find(delimiter, start)) != std::string::npos;
         start = at + delimiter.size())
        pieces.push_back(text.substr(start, at - start));
    pieces.push_back(text.substr(start));
    return pieces;
}

// Bytes that do not decode are skipped one at a time, so a malformed sequence drops out of the
// result. The reserve is an upper bound, since every code point uses at least one byte.
std::u32string toUTF32string(const std::string& utf8) {
    const UTFConverter decoder(UTFConverter::ENCODE_UTF8);
    std::u32string result;
    result.reserve(utf8.size());
    const char* p = utf8.data();
    const char* end = p + utf8.size();
    while (p < end) {
        int used = 0;
        int codePoint = 0;
        if (decoder.decode(p, end, &used, &codePoint)) {
            result.push_back(char32_t(codePoint));
            p += used;
        } else {
            ++p;
        }
    }
    return result;
}

std::string toUTF8string(const std::u16string& utf16) {
    // char16_t data sits in memory in host order, which plain ENCODE_UTF16 selects.
    const UTFConverter decoder(UTFConverter::ENCODE_UTF16);
    const UTFConverter encoder(UTFConverter::ENCODE_UTF8);
    std::string result;
    result.reserve(utf16.size());
    const char16_t* p = utf16.data();
    const char16_t* end = p + utf16.size();
    while (p < end) {
        int used = 0;
        int codePoint = 0;
        if (decoder.decode(p, end, &used, &codePoint)) {
            char bytes[4];
            int written = 0;
            if (encoder.encode(bytes, bytes + 4, &written, codePoint))
                result.append(bytes, written);
            // used counts bytes, so half of it is the number of char16_t units to advance. A unit
            // that fails to decode, such as a high surrogate at the end, is skipped.
            p += used / 2;
        } else {
            ++p;
        }
    }
    return result;
}

// Code points the encoder rejects, from 0x200000 up or negative as int, are dropped. Four bytes
// always hold the longest sequence encodeUTF8 writes.
std::string toUTF8string(const std::u32string& utf32) {
    const UTFConverter encoder(UTFConverter::ENCODE_UTF8);
    std::string result;
    result.reserve(utf32.size());
    for (char32_t codePoint : utf32) {
        char bytes[4];
        int written = 0;
        if (encoder.encode(bytes, bytes + 4, &written, int(codePoint)))
            result.append(bytes, written);
    }
    return result;
}

bool startsWith(std::string_view text, std::string_view part) {
    // substr clamps to the text, so a part longer than the text never compares equal.
    return text.substr(0, part.size()) == part;
}

bool endsWith(std::string_view text, std::string_view part) {
    // The size check keeps the substr position inside text; string_view::substr throws when the
    // position is past the end.
    return text.size() >= part.size() && text.substr(text.size() - part.size()) == part;
}

// Names are joined with commas and a final " and ": {"a", "b", "c"} gives "a, b and c", one name
// gives itself and none gives "".
std::string listed(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

namespace {

// The length of the well-formed UTF-8 sequence at p, and its code point; 0
// for a byte that begins none (overlong forms and surrogates included).
size_t utf8Sequence(const unsigned char* p, const unsigned char* end, char32_t* codePoint) {
    // Only C2-DF, E0-EF and F0-F4 can lead a sequence. That leaves out C0 and C1, which could only
    // give overlong two-byte forms, and leads above F4.
    const unsigned char lead = *p;
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    }
    size_t length = 0;
    char32_t value = 0, lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, lowest = 0x10000;
    } else {
        return 0;
    }
    if (size_t(end - p) < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        value = (value << 6) | (p[i] & 0x3F);
    }
    // lowest rejects overlong forms and the range check rejects surrogates. E0 80 80 builds 0,
    // below 0x800, and ED A0 80 builds 0xD800, so both are refused.
    if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *codePoint = value;
    return length;
}

// What a terminal or a text view acts on rather than shows, and the
// byte-order mark, which shows as nothing: a word that holds one would look
// like one without it.
bool acts(char32_t c) {
    // Covers the C0 and C1 controls, DEL, the line and paragraph separators, and the direction
    // marks, embeddings, overrides and isolates.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
           (c >= 0x200E && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

}  // namespace

// limit counts input bytes, not output bytes. When the next sequence would pass it, the total size
// is appended instead: "abcd" with limit 3 gives "abc... (4 bytes)".
std::string shown(const std::string& text, size_t limit) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    std::string result;
    char escape[8];
    for (const unsigned char* start = p; p < end;) {
        char32_t c = 0;
        const size_t length = utf8Sequence(p, end, &c);
        // A byte that begins no sequence counts as one byte here, so an escaped byte uses one byte
        // of the limit.
        if (size_t(p - start) + (length ? length : 1) > limit) {
            result += "... (" + std::to_string(text.size()) + " bytes)";
            break;
        }
        if (length == 0) {
            std::snprintf(escape, sizeof(escape), "\\x%02x", unsigned(*p));
            result += escape;
            ++p;
            continue;
        }
        // Doubling the backslash keeps a real backslash apart from the escapes this function
        // writes.
        if (c == '\\') {
            result += "\\\\";
        } else if (acts(c) && c < 0x80) {
            std::snprintf(escape, sizeof(escape), "\\x%02x", unsigned(c));
            result += escape;
        } else if (acts(c)) {
            std::snprintf(escape, sizeof(escape), "\\u%04x", unsigned(c));
            result += escape;
        } else {
            result.append(reinterpret_cast<const char*>(p), length);
        }
        p += length;
    }
    return result;
}

}  // namespace string
}  // namespace lang
