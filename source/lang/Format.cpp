/*
 * Fills a pattern's {N} placeholders with one to four stored Formattable arguments. The text goes
 * into a caller's buffer or into a std::string. format(buffer, size) walks the pattern and copies
 * literal characters. It hands each placeholder, with the option text after its index, to that
 * argument's own format. It returns the length the whole text needs, counting the NUL, and
 * format() uses that to retry with a doubled heap buffer until the text fits. Malformed
 * placeholders throw FormatException.
 */
#include <lang/Format.h>
#include <lang/FormatException.h>

#include <stdexcept>
#include <vector>

namespace lang {

Format::Format(const std::string& pattern, const Formattable& a1) : m_pattern(pattern), m_argc(1) {
    m_args[0] = a1;
}

Format::Format(const std::string& pattern, const Formattable& a1, const Formattable& a2)
    : m_pattern(pattern), m_argc(2) {
    m_args[0] = a1;
    m_args[1] = a2;
}

Format::Format(const std::string& pattern, const Formattable& a1, const Formattable& a2,
               const Formattable& a3)
    : m_pattern(pattern), m_argc(3) {
    m_args[0] = a1;
    m_args[1] = a2;
    m_args[2] = a3;
}

Format::Format(const std::string& pattern, const Formattable& a1, const Formattable& a2,
               const Formattable& a3, const Formattable& a4)
    : m_pattern(pattern), m_argc(4) {
    m_args[0] = a1;
    m_args[1] = a2;
    m_args[2] = a3;
    m_args[3] = a4;
}

int Format::format(char* buffer, int size) const {
    const std::string& pattern = m_pattern;
    const size_t length = pattern.size();
    int n = 0;
    size_t i = 0;
    bool escaped = false;
    // Stops once the buffer is full: the caller grows it and starts again.
    while (n < size && i < length) {
        char c = pattern[i];
        // A '{' after a backslash is literal, and a '{' as the last character is copied as is.
        // Only one digit is read, so indexes run from 0 to 9 and must be below m_argc. The text
        // after the digit, past an optional comma, is the argument's option: for "{0,#.00}", start
        // lands on '#'.
        if (c == '{' && !escaped && i + 1 < length) {
            const size_t position = i + 1;
            size_t close = pattern.find('}', i + 1);
            if (close == std::string::npos)
                throw FormatException(
                    Format("Failed to format \"{0}\", '}' not found after {1}", pattern, position));
            if (close == i + 1)
                throw FormatException(
                    Format("Failed to format \"{0}\", argument index not found at {1}", pattern,
                           position));
            char digit = pattern[i + 1];
            if (digit < '0' || digit > '9')
                throw FormatException(
                    Format("Failed to format \"{0}\", digit expected at {1}", pattern, position));
            int k = digit - '0';
            if (k >= m_argc)
                throw FormatException(Format(
                    "Failed to format \"{0}\", invalid argument index at {1}", pattern, position));
            size_t start = i + 2;
            if (start < length && pattern[start] == ',') ++start;
            // The argument adds its full length even when it was cut short, so n can pass size.
            // The loop then ends and the return exceeds size.
            n += m_args[k].format(buffer + n, size - n, pattern, int(start));
            i = close + 1;
        } else {
            // A backslash is dropped and makes the next character literal, so two backslashes give
            // one.
            if (c == '\\' && !escaped) {
                escaped = true;
            } else {
                buffer[n++] = c;
                escaped = false;
            }
            ++i;
        }
    }
    // When size is at least 1 the result is always NUL-terminated, cut at size - 1 on overflow.
    if (n < size)
        buffer[n] = 0;
    else if (size >= 1)
        buffer[size - 1] = 0;
    // For "x={0}" with "hi", the buffer holds "x=hi" and the call returns 5. A return above size
    // means the text was cut.
    return n + 1;
}

std::string Format::format() const {
    char first[512];
    int size = int(sizeof(first));
    int result = format(first, size);
    // result counts the NUL, so result - 1 characters are kept.
    if (result <= size) return std::string(first, result - 1);

    std::vector<char> buffer;
    while (result > size) {
        // The largest buffer tried is 2^30 bytes: once size has passed 2^29, the next round throws
        // instead of doubling.
        if (size > (1 << 29)) throw std::length_error("lang::Format: text too long");
        size *= 2;
        buffer.resize(size);
        result = format(buffer.data(), size);
    }
    return std::string(buffer.data(), result - 1);
}

}  // namespace lang
