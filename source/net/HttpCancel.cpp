/*
 * A cancel flag shared between threads behind one mutex. Transfers register a wake function keyed
 * by their address and clear it when done; cancel sets the flag and calls every registered wake
 * while holding the lock, so a wake must not call back into this object.
 */
#include <net/HttpCancel.h>

namespace net {

void HttpCancel::cancel() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cancelled = true;
    for (auto& entry : m_wakes) entry.second();
}

bool HttpCancel::isCancelled() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cancelled;
}

bool HttpCancel::setWake(const void* transfer, std::function<void()> wake) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Refusing after cancel tells the transfer to stop rather than wait for a wake that will not
    // come.
    if (m_cancelled) return false;
    m_wakes[transfer] = std::move(wake);
    return true;
}

void HttpCancel::clearWake(const void* transfer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_wakes.erase(transfer);
}

}  // namespace net
