/*
 * Keeps the audio session's state in one process-wide record behind a mutex, with no system
 * session under it. Each setter records its value and returns 0, and each getter reads the value
 * back. initialize succeeds once per process, and interrupt hands an interruption to the listener
 * stored there.
 */
#include <audio/AudioSession.h>

#include <mutex>

namespace audio {

namespace {

// Shared by every AudioSession call; each one reads or writes it only while holding lock.
struct State {
    std::mutex lock;
    AudioSession::InterruptionListener listener = nullptr;
    void* data = nullptr;
    bool initialized = false;
    bool active = false;
    uint32_t category = 0;
};

// A function-local static, built on first use.
State& state() {
    static State s;
    return s;
}

}  // namespace

int AudioSession::initialize(InterruptionListener listener, void* data) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    // A second call returns -1 and keeps the first listener and data.
    if (s.initialized) return -1;
    s.listener = listener;
    s.data = data;
    s.initialized = true;
    return 0;
}

int AudioSession::setCategory(uint32_t category) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.category = category;
    return 0;
}

int AudioSession::setActive(bool active) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.active = active;
    return 0;
}

bool AudioSession::isInitialized() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.initialized;
}

bool AudioSession::isActive() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.active;
}

uint32_t AudioSession::category() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.category;
}

// Does nothing before initialize has stored a listener, or when the stored listener is null.
void AudioSession::interrupt(unsigned long interruption) {
    InterruptionListener listener;
    void* data;
    {
        State& s = state();
        std::lock_guard<std::mutex> guard(s.lock);
        listener = s.listener;
        data = s.data;
    }
    // Called outside the lock: the listener starts and stops outputs, which
    // come back here.
    if (listener) listener(data, interruption);
}

}  // namespace audio
