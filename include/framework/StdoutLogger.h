#pragma once

#include <lang/log.h>

#include <atomic>
#include <cstdio>

namespace framework {

// The console: each log event of the level shown or a more urgent one as one
// line on standard output (INFO and above unless set otherwise), or on
// standard error when the program's data goes to standard output. Registered
// for as long as it lives.
class StdoutLogger : public lang::log::Listener {
public:
    StdoutLogger();
    ~StdoutLogger();
    StdoutLogger(const StdoutLogger&) = delete;
    StdoutLogger& operator=(const StdoutLogger&) = delete;

    // The least urgent priority shown (lang::log::VERBOSE: every event).
    // The event each exception logs when it is made counts as DEBUG here:
    // whoever handles the exception tells of it.
    void setLevel(int priority) { m_level = priority; }
    // Where the lines go: stdout unless set otherwise.
    void setOutput(FILE* stream) { m_output = stream; }

    void onLogEvent(const lang::log::Event& event) override;

private:
    std::atomic<int> m_level{lang::log::INFO};
    std::atomic<FILE*> m_output{stdout};
};

}  // namespace framework
