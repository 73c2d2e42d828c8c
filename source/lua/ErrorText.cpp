#include <lua/ErrorText.h>

#include <lang/string.h>

namespace lua {

namespace {

using lang::string::endsWith;

std::string escapedLines(const std::string& text) {
    std::string result;
    size_t start = 0;
    for (size_t lineEnd; (lineEnd = text.find('\n', start)) != std::string::npos;
         start = lineEnd + 1)
        result +=
            lang::string::shown(text.substr(start, lineEnd - start), std::string::npos) + "\n";
    return result + lang::string::shown(text.substr(start), std::string::npos);
}

}  // namespace

std::string shownError(const std::string& message) {
    size_t begin = std::string::npos, end = std::string::npos;
    // "x.lua:3: unfinished string near '"text'": the interpreter's own
    // phrases before the token hold no " near '".
    const std::string NEAR = " near '";
    const size_t near = message.find(NEAR);
    if (near != std::string::npos && endsWith(message, "'") &&
        message.size() > near + NEAR.size()) {
        begin = near + NEAR.size();
        end = message.size() - 1;
    } else if (endsWith(message, " value)")) {
        // "x.lua:3: attempt to call field 'name' (a nil value)": the name
        // may hold "' (a " itself, so the last one closes it.
        const size_t attempt = message.find("attempt to ");
        const size_t close = message.rfind("' (a ");
        const size_t open = attempt == std::string::npos ? attempt : message.find(" '", attempt);
        if (open != std::string::npos && close != std::string::npos && open + 2 <= close) {
            begin = open + 2;
            end = close;
        }
    }
    if (begin == std::string::npos) return escapedLines(message);
    return escapedLines(message.substr(0, begin)) +
           lang::string::shown(message.substr(begin, end - begin)) +
           escapedLines(message.substr(end));
}

}  // namespace lua
