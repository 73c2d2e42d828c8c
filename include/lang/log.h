#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

namespace lang {
namespace log {

enum Priority { AUDIT = 0, ERROR = 1, WARNING = 2, INFO = 3, DEBUG = 4, VERBOSE = 5 };

// One log record, handed to every listener.
struct Event {
    int64_t time = 0;  // milliseconds since the epoch
    const char* file = nullptr;
    const char* function = nullptr;
    int line = 0;
    int priority = 0;
    std::string message;
    std::string tag;
};

// Receives log events on the logging thread, possibly on several threads at
// once. Owned by whoever registers it; must not throw.
class Listener {
public:
    virtual void onLogEvent(const Event& event) = 0;

protected:
    ~Listener() = default;
};

// Listeners are called in the order of their addresses; adding one twice keeps
// one entry. Events sent while no listener is registered are dropped without
// formatting.
void addListener(Listener* listener);
void removeListener(Listener* listener);

// One event; the message is a printf format and its arguments. Never pass
// outside text as the format: use "%s".
void log(const char* tag, const char* file, const char* function, int line, int priority,
         const char* format, ...) __attribute__((__format__(__printf__, 6, 7)));

// The same for an argument list already started, and one trailing newline is
// removed from the message.
void logInternal(const char* tag, const char* file, const char* function, int line, int priority,
                 const char* format, va_list args) __attribute__((__format__(__printf__, 6, 0)));

// "AUDIT" .. "VERBOSE" for 0..5, "UNKNOWN" otherwise.
const char* priorityToString(int priority);

}  // namespace log
}  // namespace lang
