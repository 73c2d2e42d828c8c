#pragma once

#include <set>
#include <string>
#include <string_view>

namespace lua {

// Decides which string keys the table text may write as bare names.
class LuaKeywordChecker {
public:
    // True for a name of ASCII letters, digits and "_" that does not begin
    // with a digit and is none of Lua's 21 reserved words; a zero byte is
    // none of those.
    static bool isValidKeyName(const char* name);
    static bool isValidKeyName(std::string_view name);

private:
    LuaKeywordChecker();
    static const LuaKeywordChecker& instance();

    std::set<std::string, std::less<>> m_keywords;
};

}  // namespace lua
