#pragma once

#include <net/HttpRequest.h>

#include <functional>
#include <map>
#include <mutex>

namespace net {

// Ends requests from another thread. Shared through std::shared_ptr between
// the thread that waits in a request and the threads that may give up on it:
// after cancel(), the transfer in progress ends at once and every later one
// ends before it starts, each with an HttpRequestException. Cannot be undone.
class HttpCancel {
public:
    HttpCancel() = default;
    HttpCancel(const HttpCancel&) = delete;
    HttpCancel& operator=(const HttpCancel&) = delete;

    // Any thread, any number of times.
    void cancel();
    bool isCancelled() const;

private:
    friend class HttpRequest::Impl;

    // The wake-up of a waiting transfer, called by cancel() under the lock,
    // so never once cleared. Returns false when already cancelled.
    bool setWake(const void* transfer, std::function<void()> wake);
    void clearWake(const void* transfer);

    mutable std::mutex m_mutex;
    bool m_cancelled = false;
    std::map<const void*, std::function<void()>> m_wakes;
};

}  // namespace net
