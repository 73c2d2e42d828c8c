/*
 * Tests lang::Format, which expands a pattern with "{index}" or "{index,numberpattern}"
 * placeholders and backslash escapes over up to four Formattable arguments. The bounded form
 * writes into a caller buffer and returns the full text length plus one for the terminator, so
 * "42" returns 3 and any result above the size means the text was cut. The string form returns the
 * whole text and finds errors anywhere in the pattern. Both forms throw lang::FormatException with
 * the pattern and a position. Formattable's own format and type queries are tested last.
 */
#include <lang/Format.h>
#include <lang/FormatException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using lang::Formattable;

// Format's constructors take at most four arguments; the switch picks the one matching the
// vector's size, and with more than four only the first four are passed.
lang::Format makeFormat(const std::string& pattern, const std::vector<Formattable>& a) {
    switch (a.size()) {
        case 0:
            return lang::Format(pattern);
        case 1:
            return lang::Format(pattern, a[0]);
        case 2:
            return lang::Format(pattern, a[0], a[1]);
        case 3:
            return lang::Format(pattern, a[0], a[1], a[2]);
        default:
            return lang::Format(pattern, a[0], a[1], a[2], a[3]);
    }
}

// size is the buffer size handed to format(), text the expected buffer contents, and result its
// expected return value.
struct Expansion {
    const char* pattern;
    std::vector<Formattable> args;
    int size;
    const char* text;
    int result;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Number patterns pad with 0, round to the digits after the dot, and a letter x, X, d or i
// switches to integer output, clamped to 0..ffffffff for hex and to the 32-bit signed range for d.
// A lone backslash at the end vanishes, while an unmatched '{' at the end or a lone '}' is copied
// as text.
TEST(Format, ExpandsIntoABoundedBuffer) {
    const std::vector<Expansion> cases = {
        {"{0}", {1234567.0}, 64, "1.23457e+06", 12},
        {"{0}", {42}, 64, "42", 3},
        {"{0}", {0.5}, 64, "0.5", 4},
        {"{0,0.00}", {3.14159}, 64, "3.14", 5},
        {"{0,000}", {7}, 64, "007", 4},
        {"{0,#}", {7.4}, 64, "7", 2},
        {"{0,#.#}", {7.46}, 64, "7.5", 4},
        {"{0,x}", {255}, 64, "ff", 3},
        {"{0,X}", {255}, 64, "FF", 3},
        {"{0,d}", {-3.7}, 64, "-3", 3},
        {"{0,i}", {9.9}, 64, "9", 2},
        {"{0,0x.00}", {255}, 64, "ff", 3},  // the letter wins over width and decimals
        {"{0,}", {0.5}, 64, "0.5", 4},
        {"{12}", {"a", 7.25}, 64, "7.25", 5},
        {"{1} {0}", {"a", "b"}, 64, "b a", 4},
        {"\\{0}", {1}, 64, "{0}", 4},
        {"a\\\\b", {}, 64, "a\\b", 4},
        {"ab\\", {}, 64, "ab", 3},
        {"ab{", {}, 64, "ab{", 4},
        {"a}b", {}, 64, "a}b", 4},
        {"[{0,000}]", {"x{1}\\"}, 64, "[x{1}\\]", 8},  // text arguments are never scanned
        {"[{0}]", {Formattable()}, 64, "[]", 3},
        // Integer letters saturate, and never see NaN or infinity.
        {"{0,x}", {-5}, 64, "0", 2},
        {"{0,x}", {1e10}, 64, "ffffffff", 9},
        {"{0,d}", {1e10}, 64, "2147483647", 11},
        {"{0,d}", {-1e10}, 64, "-2147483648", 12},
        {"{0,d}", {kNaN}, 64, "0", 2},
        {"{0,x}", {kInf}, 64, "0", 2},
        {"{0,i}", {-kInf}, 64, "0", 2},
        // Integers print exactly in a plain placeholder; doubles keep the
        // six-digit short form, and number patterns work on either alike.
        {"{0}", {2147483648LL}, 64, "2147483648", 11},
        {"{0}", {-1234567}, 64, "-1234567", 9},
        {"{0}", {size_t(18446744073709551615ull)}, 64, "18446744073709551615", 21},
        {"{0}", {std::numeric_limits<long long>::min()}, 64, "-9223372036854775808", 21},
        {"{0}", {1234567.f}, 64, "1.23457e+06", 12},
        {"{0}", {true}, 64, "1", 2},
        {"{12}", {"a", 3000000}, 64, "3000000", 8},
        {"{0,x}", {2147483648LL}, 64, "80000000", 9},
        {"{0,d}", {3000000000u}, 64, "2147483647", 11},
        {"{0,0.00}", {1234567}, 64, "1234567.00", 11},
        {"{0,#.#}", {7}, 64, "7.0", 4},
        {"{0}", {1234567890}, 5, "1234", 11},
        // Fixed texts too long for the number scratch fall back to the short form.
        {"{0,0.00}", {1e300}, 64, "1e+300", 7},
        {"{0,0.0000000000000000000000000000000000000000}", {1}, 64, "1", 2},
        {"{0,000000000000000000000000000000000000000}", {1}, 64, "1", 2},
        // Bounded buffers: the result passes size when the text was cut.
        {"abcd", {}, 5, "abcd", 5},
        {"abcd", {}, 4, "abc", 5},
        {"x", {}, 1, "", 2},
        {"abc{0}def", {"XYZ"}, 5, "abcX", 7},
        {"{0}", {1234567.0}, 4, "1.2", 12},
        {"{0}{}", {"long"}, 3, "lo", 5},  // the scan stops before the bad placeholder
    };
    for (const Expansion& c : cases) {
        SCOPED_TRACE(c.pattern);
        char buffer[64];
        // Pre-filling with '#' lets the check below see any byte written past size.
        std::memset(buffer, '#', sizeof(buffer));
        int result = makeFormat(c.pattern, c.args).format(buffer, c.size);
        EXPECT_EQ(result, c.result);
        EXPECT_STREQ(buffer, c.text);
        // buffer[64] would lie outside the array, so rows using the whole buffer skip this check.
        if (c.size > 0 && c.size < 64) {
            EXPECT_EQ(buffer[c.size], '#');  // nothing past size
        }
    }
}

TEST(Format, SizeZeroWritesNothing) {
    char byte = '#';
    // With size 0 the empty text still reports 1, its terminator, and the byte must stay
    // untouched.
    EXPECT_EQ(lang::Format("abc").format(&byte, 0), 1);
    EXPECT_EQ(byte, '#');
}

// The position counts pattern characters from 0: in "x\{{}" the escaped brace at 2 is text, the
// second '{' at 3 opens a placeholder, and the error is found at 4.
TEST(Format, PatternErrorsNameThePatternAndPosition) {
    struct Error {
        const char* pattern;
        int argc;
        const char* text;
    };
    const Error cases[] = {
        {"{}", 1, "Failed to format \"{}\", argument index not found at 1"},
        {"{a}", 1, "Failed to format \"{a}\", digit expected at 1"},
        {"{0", 1, "Failed to format \"{0\", '}' not found after 1"},
        {"{3}", 3, "Failed to format \"{3}\", invalid argument index at 1"},
        {"ab{1}", 1, "Failed to format \"ab{1}\", invalid argument index at 3"},
        {"{0} {4}", 4, "Failed to format \"{0} {4}\", invalid argument index at 5"},
        {"x\\{{}", 0, "Failed to format \"x\\{{}\", argument index not found at 4"},
    };
    for (const Error& c : cases) {
        SCOPED_TRACE(c.pattern);
        // Every argument is the same number, so only the pattern and the argument count decide the
        // error; "{3}" with three arguments is out of range because indexes run 0 to 2.
        std::vector<Formattable> args(c.argc, Formattable(1.0));
        lang::Format format = makeFormat(c.pattern, args);
        char buffer[64];
        try {
            format.format(buffer, sizeof(buffer));
            ADD_FAILURE() << "no exception";
        } catch (const lang::FormatException& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
        // The string form must fail on the same pattern too.
        EXPECT_THROW(format.format(), lang::FormatException);
    }
}

TEST(Format, StringFormGrowsForLongTexts) {
    // Lengths on each side of 512 and 1024 check the string form across those sizes, with the long
    // text once as an argument and once as literal pattern text.
    for (size_t length : {0, 1, 511, 512, 513, 1023, 1024, 5000}) {
        SCOPED_TRACE(length);
        std::string text(length, 'a');
        EXPECT_EQ(lang::Format("{0}", text).format(), text);
        if (length > 0) {
            EXPECT_EQ(lang::Format(text.substr(1) + "{0}", "b").format(), text.substr(1) + "b");
        }
    }
    // The ",0.0" number pattern also applies to an integer argument, giving "2.0".
    EXPECT_EQ(lang::Format("{0} and {1,0.0}", "x", 2).format(), "x and 2.0");

    // An error past the first buffer is still found by the string form.
    lang::Format late(std::string(600, 'a') + "{}");
    // The bounded form stops once the 512-byte buffer fills, returning 513 without reaching the
    // bad "{}".
    char buffer[512];
    EXPECT_EQ(late.format(buffer, sizeof(buffer)), 513);
    EXPECT_THROW(late.format(), lang::FormatException);
}

// Unlike Format, Formattable::format returns the length without a terminator: 10 for the
// ten-letter text cut to "abcdefg", 3 for "007". Offset 3 points at "000" in the pattern, which
// text arguments ignore.
TEST(Formattable, FormatsItselfAndReportsItsFullLength) {
    const std::string pattern = "{0,000}";
    char buffer[8];
    EXPECT_EQ(Formattable("abcdefghij").format(buffer, sizeof(buffer), pattern, 3), 10);
    EXPECT_STREQ(buffer, "abcdefg");
    EXPECT_EQ(Formattable(7).format(buffer, sizeof(buffer), pattern, 3), 3);
    EXPECT_STREQ(buffer, "007");
    EXPECT_EQ(Formattable().format(buffer, sizeof(buffer), pattern, 3), 0);
    EXPECT_EQ(Formattable(1.5).type(), Formattable::TYPE_NUMBER);
    EXPECT_EQ(Formattable(3u).type(), Formattable::TYPE_NUMBER);
    EXPECT_EQ(Formattable(std::string("s")).type(), Formattable::TYPE_STRING);
    // A null C string gives empty text.
    EXPECT_EQ(Formattable(static_cast<const char*>(nullptr)).text(), "");
}

}  // namespace
