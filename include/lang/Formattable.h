#pragma once

#include <string>
#include <type_traits>

namespace lang {

// One argument of a Format: nothing, a number or a text.
class Formattable {
public:
    enum Type { TYPE_NONE = 0, TYPE_NUMBER = 1, TYPE_STRING = 2 };

    Formattable() : m_number(0), m_type(TYPE_NONE) {}
    Formattable(double number) : m_number(number), m_type(TYPE_NUMBER) {}
    // Integers and other arithmetic values are numbers too (without this a
    // literal 0 would be ambiguous with the text constructor).
    template <class N, std::enable_if_t<std::is_arithmetic_v<N>, int> = 0>
    Formattable(N number) : Formattable(static_cast<double>(number)) {}
    Formattable(const std::string& text) : m_number(0), m_text(text), m_type(TYPE_STRING) {}
    Formattable(const char* text) : m_number(0), m_text(text ? text : ""), m_type(TYPE_STRING) {}

    Type type() const { return m_type; }
    double number() const { return m_number; }
    const std::string& text() const { return m_text; }

    // Writes this argument's text into destination (at most size bytes with
    // the NUL), numbers shaped by the number pattern that begins at start in
    // pattern. Returns the text's full length without NUL.
    int format(char* destination, int size, const std::string& pattern, int start) const;

private:
    double m_number;
    std::string m_text;
    Type m_type;
};

}  // namespace lang
