#pragma once

#include <lang/Format.h>

#include <exception>
#include <string>

namespace lang {

// Root of the engine's exceptions: keeps the Format it was made from and the
// text expanded from it. Construction from a Format logs one WARNING event
// (tag "Throwable"); copies do not.
class Throwable : public std::exception {
public:
    Throwable() = default;
    Throwable(const Format& message);
    Throwable(const Throwable&) = default;
    Throwable& operator=(const Throwable&) = default;
    ~Throwable() override;

    const Format& getMessage() const { return m_message; }
    const char* what() const noexcept override { return m_text.c_str(); }
    void showExceptionDialog() {}

private:
    Format m_message;
    std::string m_text;
};

// Throws a copy of the exception as its static type T.
template <class T>
[[noreturn]] void throwError(T exception) {
    throw exception;
}

}  // namespace lang
