#pragma once

// Words a file may hold to act on the terminal that shows a message quoting
// them, or to flood it, and the check that a message shows them only as text
// to read.

#include <lang/string.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hostile {

struct Word {
    const char* what;
    std::string text;
};

// The long word's length, unless a reader's limits want a shorter one.
const size_t LONG_WORD = 15000000;

inline std::vector<Word> words(size_t longWord = LONG_WORD) {
    return {
        {"a title for the terminal, then clearing it", "\033]0;PWNED\007\033[2J"},
        {"a bell", "ding\007"},
        {"a carriage return", "done\rPWNED"},
        {"a NUL byte", std::string("nul\0byte", 8)},
        {"invalid UTF-8", "caf\xE9\xFF"},
        {"a C1 control",
         "\xC2\x9B"
         "2J"},
        {"a byte-order mark",
         "\xEF\xBB\xBF"
         "5"},
        {"a right-to-left override",
         "abc\xE2\x80\xAE"
         "cba"},
        {"a long word", std::string(longWord, 'x')},
    };
}

// The length a message tells for a word that the reader quotes whole, 0 for
// one short enough to be quoted whole.
inline size_t told(const Word& word) {
    return word.text.size() > 1000 ? word.text.size() : 0;
}

// No byte below 0x20 but its own line ends, nothing else that shown would
// escape, a few kilobytes at most, and, when told is given, the length of a
// word that was cut.
inline ::testing::AssertionResult showsOnlyText(const std::string& message, size_t told = 0) {
    if (message.size() > 4096)
        return ::testing::AssertionFailure() << "a message of " << message.size() << " bytes";
    std::string line;
    for (size_t at = 0; at <= message.size(); ++at) {
        if (at < message.size() && message[at] != '\n') {
            // Backslashes are the escapes' own.
            if (message[at] != '\\') line += message[at];
            continue;
        }
        if (lang::string::shown(line, line.size()) != line)
            return ::testing::AssertionFailure()
                   << "a line holds raw bytes: " << lang::string::shown(message, 400);
        line.clear();
    }
    if (told && message.find("... (" + std::to_string(told) + " bytes)") == std::string::npos)
        return ::testing::AssertionFailure()
               << "the length " << told << " is not told: " << message;
    return ::testing::AssertionSuccess();
}

}  // namespace hostile
