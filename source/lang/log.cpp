#include <lang/Mutex.h>
#include <lang/System.h>
#include <lang/log.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>
#include <vector>

namespace lang {
namespace log {

namespace {

// Exists from the first addListener to the removeListener that empties it.
struct Registry {
    std::set<Listener*> listeners;  // ordered by address
    std::vector<char> buffer = std::vector<char>(512, 0);
};

Registry* s_registry = nullptr;

// Outlives every static object, so logging from static constructors and
// destructors and registering from any thread are safe.
Mutex& registryLock() {
    static Mutex* s_lock = new Mutex;
    return *s_lock;
}

// Formats into the shared buffer, which grows and never shrinks.
void formatMessage(Registry& registry, const char* format, va_list args, std::string* message) {
    if (!format) format = "";
    std::vector<char>& buffer = registry.buffer;
    for (;;) {
        va_list attempt;
        va_copy(attempt, args);
        int result = std::vsnprintf(buffer.data(), buffer.size(), format, attempt);
        va_end(attempt);
        if (result < 0) {
            // glibc reports a conversion error here (a bad wide character),
            // never a short buffer: a bigger buffer would not help.
            *message = std::string("<log message could not be formatted: \"") + format + "\">";
            return;
        }
        if (size_t(result) < buffer.size()) {
            message->assign(buffer.data(), size_t(result));
            return;
        }
        buffer.resize(size_t(result) + 1);
    }
}

void dispatch(const char* tag, const char* file, const char* function, int line, int priority,
              const char* format, va_list args, bool trimNewline) {
    Event event;
    // A small copy of the listener set lets listeners run outside the lock
    // even when another thread changes the set meanwhile.
    Listener* fixed[16];
    std::vector<Listener*> more;
    Listener** listeners = fixed;
    size_t count = 0;
    {
        std::lock_guard<Mutex> guard(registryLock());
        if (!s_registry) return;
        event.time = System::currentTimeMillis();
        event.file = file;
        event.function = function;
        event.line = line;
        event.priority = priority;
        event.tag = tag ? tag : "";
        formatMessage(*s_registry, format, args, &event.message);
        count = s_registry->listeners.size();
        if (count > sizeof(fixed) / sizeof(fixed[0])) {
            more.assign(s_registry->listeners.begin(), s_registry->listeners.end());
            listeners = more.data();
        } else {
            std::copy(s_registry->listeners.begin(), s_registry->listeners.end(), fixed);
        }
    }
    if (trimNewline && !event.message.empty() && event.message.back() == '\n')
        event.message.pop_back();
    for (size_t i = 0; i < count; ++i) listeners[i]->onLogEvent(event);
}

}  // namespace

void addListener(Listener* listener) {
    std::lock_guard<Mutex> guard(registryLock());
    if (!s_registry) s_registry = new Registry;
    s_registry->listeners.insert(listener);
}

void removeListener(Listener* listener) {
    std::lock_guard<Mutex> guard(registryLock());
    if (!s_registry) return;
    s_registry->listeners.erase(listener);
    if (s_registry->listeners.empty()) {
        delete s_registry;
        s_registry = nullptr;
    }
}

void log(const char* tag, const char* file, const char* function, int line, int priority,
         const char* format, ...) {
    va_list args;
    va_start(args, format);
    dispatch(tag, file, function, line, priority, format, args, false);
    va_end(args);
}

void logInternal(const char* tag, const char* file, const char* function, int line, int priority,
                 const char* format, va_list args) {
    dispatch(tag, file, function, line, priority, format, args, true);
}

const char* priorityToString(int priority) {
    static const char* const kNames[] = {"AUDIT", "ERROR", "WARNING", "INFO", "DEBUG", "VERBOSE"};
    if (priority < 0 || priority > 5) return "UNKNOWN";
    return kNames[priority];
}

}  // namespace log
}  // namespace lang
