/*
 * Decides whether a string can be written as a bare Lua key name. Such a name is made of ASCII
 * letters, digits and underscores, does not begin with a digit, and is not one of the reserved
 * words held by the single shared instance.
 */
#include <lua/LuaKeywordChecker.h>

namespace lua {

LuaKeywordChecker::LuaKeywordChecker()
    : m_keywords{"and", "break",    "do",     "else", "elseif", "end",   "false",
                 "for", "function", "if",     "in",   "local",  "nil",   "not",
                 "or",  "repeat",   "return", "then", "true",   "until", "while"} {}

// The keyword set is built once, on first use.
const LuaKeywordChecker& LuaKeywordChecker::instance() {
    static const LuaKeywordChecker s_instance;
    return s_instance;
}

namespace {

bool isLetter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

bool LuaKeywordChecker::isValidKeyName(const char* name) {
    // A null pointer is never a valid name.
    return name && isValidKeyName(std::string_view(name));
}

bool LuaKeywordChecker::isValidKeyName(std::string_view name) {
    // "2x" fails here, while "end_" passes the character checks and is absent from the keyword
    // set.
    if (name.empty() || !isLetter(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name.substr(1))
        if (!isLetter(static_cast<unsigned char>(c)) && !isDigit(static_cast<unsigned char>(c)))
            return false;
    const auto& keywords = instance().m_keywords;
    return keywords.find(name) == keywords.end();
}

}  // namespace lua
