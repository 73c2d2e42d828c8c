#pragma once

#include <lang/log.h>

namespace framework {

// The console: every log event as one line on standard output. Registered
// for as long as it lives.
class StdoutLogger : public lang::log::Listener {
public:
    StdoutLogger();
    ~StdoutLogger();
    StdoutLogger(const StdoutLogger&) = delete;
    StdoutLogger& operator=(const StdoutLogger&) = delete;

    void onLogEvent(const lang::log::Event& event) override;
};

}  // namespace framework
