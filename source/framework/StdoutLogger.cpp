#include <framework/StdoutLogger.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace framework {

StdoutLogger::StdoutLogger() {
    lang::log::addListener(this);
}

StdoutLogger::~StdoutLogger() {
    lang::log::removeListener(this);
}

void StdoutLogger::onLogEvent(const lang::log::Event& event) {
    const int priority = event.tag == "Throwable" ? lang::log::DEBUG : event.priority;
    if (m_level < lang::log::VERBOSE && priority > m_level) return;
    // An event without a source file is text printed as it stands. Every
    // event still ends its line, so the next one never runs into it (the log
    // takes one trailing newline off what Debug::printf sends). Only a null
    // file counts as none: an empty name is a source file's too.
    FILE* const out = m_output;
    if (!event.file) {
        const std::string& text = event.message;
        std::fprintf(out, text.empty() || text.back() != '\n' ? "%s\n" : "%s", text.c_str());
    } else if (event.tag.empty()) {
        std::fprintf(out, "[%s]: %s\n", lang::log::priorityToString(event.priority),
                     event.message.c_str());
    } else {
        std::fprintf(out, "[%s] (%s): %s\n", lang::log::priorityToString(event.priority),
                     event.tag.c_str(), event.message.c_str());
    }
    // Piped output keeps every line even when the process dies next. A
    // reader that went away (head, a closed terminal) ends the console, not
    // the game: what follows goes nowhere.
    if (std::fflush(out) != 0 && errno == EPIPE) {
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0 && dup2(null, fileno(out)) >= 0) std::clearerr(out);
        if (null >= 0) close(null);
    }
}

}  // namespace framework
