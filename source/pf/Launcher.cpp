/*
 * Returns the lower-cased scheme of a URL when the text before the first colon is a letter
 * followed by letters, digits, '+', '.' or '-', and empty text otherwise.
 */
#include <pf/common/Launcher.h>

#include <lang/string.h>

namespace pf {

std::string Launcher::scheme(const std::string& url) {
    const size_t colon = url.find(':');
    // For example "MailTo:x" gives "mailto", while ":x" or text without a colon gives empty text.
    if (colon == std::string::npos || colon == 0) return std::string();
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(url[0])) return std::string();
    for (size_t i = 1; i < colon; ++i) {
        const char c = url[i];
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '.' && c != '-')
            return std::string();
    }
    return lang::string::tolower(url.substr(0, colon));
}

}  // namespace pf
