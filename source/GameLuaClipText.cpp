// Word-wrapping of a localised text into lines no wider than a limit, for
// the scripts to draw line by line.

#include "GameLua.h"

#include <game/Resources.h>
#include <lang/string.h>
#include <lua/LuaTable.h>

#include <algorithm>
#include <string>

namespace {

const char32_t NEWLINE = U'\n';
const char32_t SPACE = U' ';
const char32_t HYPHEN = U'-';
const char32_t ZERO_WIDTH_SPACE = 0x200B;

bool isBreak(char32_t c) {
    return c == NEWLINE || c == SPACE || c == HYPHEN || c == ZERO_WIDTH_SPACE;
}

}  // namespace

void GameLua::clipText(std::string groupSet, std::string id, float limit) {
    const std::string utf8 = m_resources->getString(groupSet, id);
    const std::u32string text = lang::string::toUTF32string(utf8);
    const size_t length = text.size();
    // The font measures code points of the whole text.
    auto width = [&](size_t start, size_t end) {
        return m_resources->getStringWidth(utf8, static_cast<int>(start),
                                           static_cast<int>(end - start));
    };
    auto fits = [&](size_t start, size_t end) {
        return static_cast<float>(width(start, end)) < limit;
    };

    lua::LuaTable lines(getState());
    int lineCount = 0;
    int widest = 0;
    size_t start = 0;
    while (start < length) {
        size_t search = start;
        size_t end = start;
        bool fitted = false;
        for (;;) {
            size_t found = search;
            while (found < length && !isBreak(text[found])) ++found;
            const bool hasBreak = found < length;
            const size_t candidate = hasBreak && text[found] == HYPHEN ? found + 1 : found;
            if (!fits(start, candidate)) break;
            end = candidate;
            fitted = true;
            if (!hasBreak) {
                search = length;
                break;
            }
            if (text[found] == NEWLINE) {
                search = found;
                break;
            }
            search = candidate;
            while (search < length && (text[search] == SPACE || text[search] == ZERO_WIDTH_SPACE))
                ++search;
        }
        if (!fitted) {
            // No word fits: the longest start that does, and at least one
            // code point, so that a limit narrower than any character still
            // comes to an end.
            size_t count = 0;
            while (start + count < length && fits(start, start + count + 1)) ++count;
            if (count == 0 && text[start] != NEWLINE) count = 1;
            end = start + count;
            search = end;
        }
        lines.setString(++lineCount, lang::string::toUTF8string(text.substr(start, end - start)));
        widest = std::max(widest, width(start, end));
        start = search < length && text[search] == NEWLINE ? search + 1 : search;
    }
    m_clippedText.setNumber("widestLine", static_cast<float>(widest));
    m_clippedText.setTable("lines", lines);
}
