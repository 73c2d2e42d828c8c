#pragma once

#include <lang/log.h>

#include <mutex>
#include <string>
#include <vector>

namespace audiotest {

// Keeps the log events sent while it lives, from any thread.
class LogRecorder : public lang::log::Listener {
public:
    LogRecorder() { lang::log::addListener(this); }
    ~LogRecorder() { lang::log::removeListener(this); }

    void onLogEvent(const lang::log::Event& event) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_events.push_back(event);
    }

    // How many events of the priority contain the text.
    int count(int priority, const std::string& text) {
        std::lock_guard<std::mutex> guard(m_lock);
        int n = 0;
        for (const lang::log::Event& e : m_events)
            n += e.priority == priority && e.message.find(text) != std::string::npos;
        return n;
    }

private:
    std::mutex m_lock;
    std::vector<lang::log::Event> m_events;
};

}  // namespace audiotest
