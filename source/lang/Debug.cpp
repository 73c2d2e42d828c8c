/*
 * Sends printf-style text to the log module at DEBUG priority, with one trailing newline trimmed.
 */
#include <lang/Debug.h>
#include <lang/log.h>

namespace lang {

void Debug::printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    log::logInternal("LOG_DEBUG", __FILE__, "printf", 11, log::DEBUG, format, args);
    va_end(args);
}

}  // namespace lang
