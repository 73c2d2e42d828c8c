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
    // Integers are numbers that also keep their exact value: a size or a
    // count prints in full where a double would round it to six digits.
    // (Without these a literal 0 would be ambiguous with the text
    // constructor.)
    template <class N, std::enable_if_t<std::is_integral_v<N>, int> = 0>
    Formattable(N number) : m_number(static_cast<double>(number)), m_type(TYPE_NUMBER) {
        m_integer = true;
        if constexpr (std::is_signed_v<N>) {
            m_negative = number < 0;
            m_magnitude = m_negative ? 0ull - static_cast<unsigned long long>(number)
                                     : static_cast<unsigned long long>(number);
        } else {
            m_magnitude = number;
        }
    }
    template <class N, std::enable_if_t<std::is_floating_point_v<N>, int> = 0>
    Formattable(N number) : Formattable(static_cast<double>(number)) {}
    Formattable(const std::string& text) : m_number(0), m_text(text), m_type(TYPE_STRING) {}
    Formattable(const char* text) : m_number(0), m_text(text ? text : ""), m_type(TYPE_STRING) {}

    Type type() const { return m_type; }
    double number() const { return m_number; }
    // True for a number made from an integer, whose exact value the plain
    // placeholder prints.
    bool isInteger() const { return m_integer; }
    const std::string& text() const { return m_text; }

    // Writes this argument's text into destination (at most size bytes with
    // the NUL), numbers shaped by the number pattern that begins at start in
    // pattern. Returns the text's full length without NUL.
    int format(char* destination, int size, const std::string& pattern, int start) const;

private:
    double m_number;
    std::string m_text;
    Type m_type;
    bool m_integer = false;
    bool m_negative = false;
    unsigned long long m_magnitude = 0;
};

}  // namespace lang
