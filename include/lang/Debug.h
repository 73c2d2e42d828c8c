#pragma once

namespace lang {

class Debug {
public:
    // A DEBUG log event with the tag "LOG_DEBUG"; one trailing newline is
    // dropped. Never pass outside text as the format: use "%s".
    static void printf(const char* format, ...) __attribute__((__format__(__printf__, 1, 2)));
};

}  // namespace lang
