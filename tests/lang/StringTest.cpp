/*
 * Tests the text helpers of lang::string and the byte-level UTFConverter. Most tests run a table
 * of inputs through one call and print the input on failure. The string helpers change case and
 * trim ASCII only, skip malformed UTF-8 and UTF-16 instead of failing, and escape whatever could
 * act on a terminal. UTFConverter reads or writes one code point at a time and reports the bytes
 * it used through out-parameters.
 */
#include <lang/UTFConverter.h>
#include <lang/string.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lang::UTFConverter;

TEST(String, CaseChangesAsciiOnly) {
    // Only ASCII letters change; the bytes of a non-ASCII letter pass through unaltered.
    EXPECT_EQ(lang::string::toupper("abc XYZ 1\xC3\xA9"), "ABC XYZ 1\xC3\xA9");
    EXPECT_EQ(lang::string::tolower("ABC xyz 1\xC3\x89"), "abc xyz 1\xC3\x89");
}

TEST(String, Trim) {
    // Spaces, tabs, carriage returns and line feeds go from both ends only, so all-blank text
    // becomes empty.
    const std::pair<std::string, std::string> cases[] = {
        {"  a b \t\r\n", "a b"},
        {" \t \t", ""},
        {"", ""},
        {"\f a \v", "\f a \v"},  // form feed and vertical tab stay
        {"x", "x"},
    };
    for (const auto& [text, trimmed] : cases) EXPECT_EQ(lang::string::trim(text), trimmed) << text;
}

TEST(String, Split) {
    using Pieces = std::vector<std::string>;
    struct Case {
        const char* text;
        const char* delimiter;
        Pieces pieces;
    };
    // Every empty piece is kept, and matches are taken from the left without overlap, so "aaa"
    // split on "aa" leaves "" and "a".
    const Case cases[] = {
        {"a,,b", ",", {"a", "", "b"}},
        {"a,b,", ",", {"a", "b", ""}},
        {",a", ",", {"", "a"}},
        {"abc", ",", {"abc"}},
        {"", ",", {""}},
        {"a::b::c", "::", {"a", "b", "c"}},
        {"aaa", "aa", {"", "a"}},
        {"a,b", "", {"a,b"}},  // an empty delimiter does not loop
    };
    for (const Case& c : cases)
        EXPECT_EQ(lang::string::split(c.text, c.delimiter), c.pieces) << c.text;
}

TEST(String, Listed) {
    // Items are joined by commas, and the last two by "and", with no comma before it.
    EXPECT_EQ(lang::string::listed({}), "");
    EXPECT_EQ(lang::string::listed({"a"}), "a");
    EXPECT_EQ(lang::string::listed({"a", "b"}), "a and b");
    EXPECT_EQ(lang::string::listed({"a", "b", "c"}), "a, b and c");
}

TEST(String, StartsAndEndsWith) {
    using lang::string::endsWith;
    using lang::string::startsWith;
    EXPECT_TRUE(startsWith("won, score 10", "won"));
    EXPECT_FALSE(startsWith("wo", "won"));
    EXPECT_TRUE(startsWith("", ""));
    EXPECT_TRUE(endsWith("score 10 (new best)", " (new best)"));
    // A suffix longer than the text is simply false.
    EXPECT_FALSE(endsWith("best)", " (new best)"));
    EXPECT_FALSE(endsWith("a'b", "'b'"));
}

TEST(String, Utf8ToCodePoints) {
    // Decoding never fails: bad lead bytes are skipped and cut-short sequences dropped. Payload
    // bits combine without checking the following bytes, so C3 41 gives (0x03 << 6) | 0x01 = 0xC1.
    const std::pair<std::string, std::u32string> cases[] = {
        {"A\xC3\xA9", U"\x41\xE9"},
        {"A\x80"
         "B",
         U"AB"},            // stray continuation byte skipped
        {"\xE2\x82", U""},  // cut-short sequence
        {"\xF0\x9F\x98\x80", U"\x1F600"},
        {"\xC3\x41", U"\xC1"},                               // continuation bytes are not checked
        {std::string("\xC0\x80", 2), std::u32string(1, 0)},  // overlong accepted
        {"\xFF"
         "a",
         U"a"},
    };
    for (const auto& [utf8, expected] : cases)
        EXPECT_EQ(lang::string::toUTF32string(utf8), expected) << utf8;
}

TEST(String, ToUtf8) {
    // A surrogate pair combines: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as four bytes.
    EXPECT_EQ(lang::string::toUTF8string(std::u16string{0xD83D, 0xDE00}), "\xF0\x9F\x98\x80");
    EXPECT_EQ(lang::string::toUTF8string(std::u16string{0x41, 0xD83D}), "A");  // lone high dropped
    // An unpaired low surrogate is kept and encoded as three bytes of its own value.
    EXPECT_EQ(lang::string::toUTF8string(std::u16string{0xDC00, 0xE9}), "\xED\xB0\x80\xC3\xA9");
    EXPECT_EQ(lang::string::toUTF8string(std::u32string{0x1FFFFF}), "\xF7\xBF\xBF\xBF");
    // Four bytes reach up to 0x1FFFFF; 0x200000 and above are left out.
    EXPECT_EQ(lang::string::toUTF8string(std::u32string{0x41, 0x200000, 0x7FF}), "A\xDF\xBF");
}

// What a file holds reaches the terminal only as text to read.
TEST(String, ShownTextCannotActOnATerminal) {
    const std::pair<std::string, std::string> cases[] = {
        {"KEY_BACK", "KEY_BACK"},
        {"\033]0;PWNED\007\033[2J", "\\x1b]0;PWNED\\x07\\x1b[2J"},
        {std::string("a\0b\r\n\t\x7f", 7), "a\\x00b\\x0d\\x0a\\x09\\x7f"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},  // UTF-8 stays
        {"\xFF\xC3", "\\xff\\xc3"},                                        // invalid, and cut short
        {"\xC0\x80\xED\xA0\x80", "\\xc0\\x80\\xed\\xa0\\x80"},             // overlong, a surrogate
        {"\xC2\x9B"
         "2J",
         "\\u009b2J"},  // a C1 control as UTF-8
        {"\xEF\xBB\xBF"
         "1",
         "\\ufeff1"},  // a byte-order mark, which shows as nothing
        {"abc\xE2\x80\xAE"
         "cba",
         "abc\\u202ecba"},       // a bidirectional override
        {"a\\x1b", "a\\\\x1b"},  // a backslash of the text is told from an escape
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(lang::string::shown(text), expected);
}

TEST(String, ShownTextIsCutAtACharacterWithItsLengthTold) {
    // By default the text is cut at 80 bytes and followed by its full length; text of exactly 80
    // bytes stays whole.
    EXPECT_EQ(lang::string::shown(std::string(15000646, 'x')),
              std::string(80, 'x') + "... (15000646 bytes)");
    EXPECT_EQ(lang::string::shown(std::string(80, 'x')), std::string(80, 'x'));
    // Never half of a character.
    EXPECT_EQ(lang::string::shown("ab\xC3\xA9"
                                  "cd",
                                  3),
              "ab... (6 bytes)");
    EXPECT_EQ(lang::string::shown("ab\xC3\xA9"
                                  "cd",
                                  4),
              "ab\xC3\xA9... (6 bytes)");
}

TEST(UTFConverter, DeviceOrderIsLittleEndian) {
    // UTF-16 and UTF-32 resolve to little-endian; UTF-8 has no byte order.
    EXPECT_EQ(UTFConverter(UTFConverter::ENCODE_UTF16).type(), UTFConverter::ENCODE_UTF16_LE);
    EXPECT_EQ(UTFConverter(UTFConverter::ENCODE_UTF32).type(), UTFConverter::ENCODE_UTF32_LE);
    EXPECT_EQ(UTFConverter(UTFConverter::ENCODE_UTF8).type(), UTFConverter::ENCODE_UTF8);
}

TEST(UTFConverter, Decode) {
    struct Case {
        UTFConverter::EncodingType type;
        std::vector<unsigned char> bytes;
        int ok, used, codePoint;
    };
    // ok is 1 only for a whole code point, and codePoint stays -1 otherwise. used counts bytes
    // consumed even on failure: one for a bad UTF-8 lead, two for a lone high surrogate, none for
    // an incomplete unit.
    const Case cases[] = {
        {UTFConverter::ENCODE_ASCII7, {}, 0, 0, -1},
        {UTFConverter::ENCODE_ASCII7, {0xE9}, 1, 1, 0xE9},
        {UTFConverter::ENCODE_UTF8, {}, 0, 0, -1},
        {UTFConverter::ENCODE_UTF8, {0x80}, 0, 1, -1},
        {UTFConverter::ENCODE_UTF8, {0xE2, 0x82}, 0, 1, -1},
        {UTFConverter::ENCODE_UTF8, {0xF8, 0x80, 0x80, 0x80, 0x80}, 0, 1, -1},
        {UTFConverter::ENCODE_UTF8, {0xE2, 0x82, 0xAC, 0x41}, 1, 3, 0x20AC},
        {UTFConverter::ENCODE_UTF16_LE, {0x41}, 0, 0, -1},
        {UTFConverter::ENCODE_UTF16_LE, {0x3D, 0xD8}, 0, 2, -1},
        {UTFConverter::ENCODE_UTF16_LE, {0x3D, 0xD8, 0x00, 0xDE}, 1, 4, 0x1F600},
        {UTFConverter::ENCODE_UTF16_BE, {0xD8, 0x3D, 0xDE, 0x00}, 1, 4, 0x1F600},
        {UTFConverter::ENCODE_UTF16_BE, {0xDC, 0x00}, 1, 2, 0xDC00},
        {UTFConverter::ENCODE_UTF32_LE, {1, 2, 3}, 0, 0, -1},
        {UTFConverter::ENCODE_UTF32_LE, {0x00, 0xF6, 0x01, 0x00}, 1, 4, 0x1F600},
        {UTFConverter::ENCODE_UTF32_BE, {0x00, 0x01, 0xF6, 0x00}, 1, 4, 0x1F600},
        {UTFConverter::ENCODE_UNKNOWN, {0x41}, 0, -7, -1},  // used untouched
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.bytes.size() << " bytes");
        UTFConverter converter(c.type);
        int used = -7, codePoint = -1;
        const unsigned char* begin = c.bytes.data();
        EXPECT_EQ(converter.decode(begin, begin + c.bytes.size(), &used, &codePoint), c.ok);
        EXPECT_EQ(used, c.used);
        EXPECT_EQ(codePoint, c.codePoint);
    }
}

TEST(UTFConverter, Encode) {
    struct Case {
        UTFConverter::EncodingType type;
        int codePoint;
        int room;
        std::vector<unsigned char> bytes;  // empty: fails
    };
    // Encoding writes only when every byte fits and the value is in range. Otherwise it returns 0,
    // sets written to 0 and leaves the buffer untouched. For example, 0x1F600 needs a four-byte
    // pair in UTF-16 and fails with room 3.
    const Case cases[] = {
        {UTFConverter::ENCODE_ASCII7, 0x41, 4, {0x41}},
        {UTFConverter::ENCODE_ASCII7, 0x80, 4, {}},
        {UTFConverter::ENCODE_UTF8, 0x7FF, 2, {0xDF, 0xBF}},
        {UTFConverter::ENCODE_UTF8, 0x7FF, 1, {}},
        {UTFConverter::ENCODE_UTF8, 0x20AC, 4, {0xE2, 0x82, 0xAC}},
        {UTFConverter::ENCODE_UTF8, 0x200000, 4, {}},
        {UTFConverter::ENCODE_UTF8, -1, 4, {}},
        {UTFConverter::ENCODE_UTF16_LE, 0x41, 4, {0x41, 0x00}},
        {UTFConverter::ENCODE_UTF16_BE, 0x1F600, 4, {0xD8, 0x3D, 0xDE, 0x00}},
        {UTFConverter::ENCODE_UTF16_LE, 0x1F600, 3, {}},
        {UTFConverter::ENCODE_UTF16_LE, 0x110000, 4, {}},  // beyond what surrogates can carry
        {UTFConverter::ENCODE_UTF32_BE, 0x1F600, 4, {0x00, 0x01, 0xF6, 0x00}},
        {UTFConverter::ENCODE_UTF32_LE, 0x1F600, 4, {0x00, 0xF6, 0x01, 0x00}},
        {UTFConverter::ENCODE_UTF32_LE, 0x41, 3, {}},
        {UTFConverter::ENCODE_UNKNOWN, 0x41, 4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", code point " << c.codePoint);
        UTFConverter converter(c.type);
        // The 0xEE fill shows which bytes encode left untouched, and room ends the buffer early.
        unsigned char out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        int written = -7;
        int ok = converter.encode(out, out + c.room, &written, c.codePoint);
        EXPECT_EQ(ok, c.bytes.empty() ? 0 : 1);
        EXPECT_EQ(written, int(c.bytes.size()));
        EXPECT_EQ(std::vector<unsigned char>(out, out + written), c.bytes);
        if (c.bytes.empty()) {
            EXPECT_EQ(std::vector<unsigned char>(out, out + 4),
                      std::vector<unsigned char>(4, 0xEE));  // nothing written
        }
    }
}

}  // namespace
