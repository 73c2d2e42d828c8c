#pragma once

#include <lang/Formattable.h>

#include <string>

namespace lang {

// A message template: a pattern with placeholders {0}..{9}, optionally with a
// number pattern ({0,0.00}, {0,x}), and backslash escapes. Outside text belongs
// in the arguments, never in the pattern.
class Format {
public:
    enum { MAX_ARGS = 10 };

    Format() : m_argc(0) {}
    explicit Format(const std::string& pattern) : m_pattern(pattern), m_argc(0) {}
    Format(const std::string& pattern, const Formattable& a1);
    Format(const std::string& pattern, const Formattable& a1, const Formattable& a2);
    Format(const std::string& pattern, const Formattable& a1, const Formattable& a2,
           const Formattable& a3);
    Format(const std::string& pattern, const Formattable& a1, const Formattable& a2,
           const Formattable& a3, const Formattable& a4);

    // Expands into buffer, writing at most size bytes with the NUL. Returns the
    // length produced plus 1; a result above size means the text was cut.
    // Throws lang::FormatException on a malformed pattern.
    int format(char* buffer, int size) const;
    // The whole expanded text.
    std::string format() const;

    const std::string& pattern() const { return m_pattern; }
    int argc() const { return m_argc; }
    const Formattable& arg(int index) const { return m_args[index]; }

private:
    std::string m_pattern;
    int m_argc;
    Formattable m_args[MAX_ARGS];
};

}  // namespace lang
