#include <framework/StdoutLogger.h>

#include <cstdio>

namespace framework {

StdoutLogger::StdoutLogger() {
    lang::log::addListener(this);
}

StdoutLogger::~StdoutLogger() {
    lang::log::removeListener(this);
}

void StdoutLogger::onLogEvent(const lang::log::Event& event) {
    // An event without a source file is text printed as it stands, which
    // brings its own line ends.
    if (!event.file || !*event.file)
        std::printf("%s", event.message.c_str());
    else if (event.tag.empty())
        std::printf("[%s]: %s\n", lang::log::priorityToString(event.priority),
                    event.message.c_str());
    else
        std::printf("[%s] (%s): %s\n", lang::log::priorityToString(event.priority),
                    event.tag.c_str(), event.message.c_str());
    // Piped output keeps every line even when the process dies next.
    std::fflush(stdout);
}

}  // namespace framework
