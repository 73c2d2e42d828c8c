/*
 * Keeps two process-wide flags: a stop was requested, and the stop was carried out. Lock-free
 * relaxed atomics let a signal handler set them. isStop knows an exception by stopText inside its
 * message, but only once stopped is set. clear resets both flags.
 */
#include <lang/Termination.h>

#include <atomic>
#include <cstring>

namespace lang {

namespace {

std::atomic<bool> s_requested(false);
std::atomic<bool> s_stopped(false);
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler stores the flag");

}  // namespace

void Termination::request() {
    s_requested.store(true, std::memory_order_relaxed);
}

bool Termination::requested() {
    return s_requested.load(std::memory_order_relaxed);
}

void Termination::noteStopped() {
    s_stopped.store(true, std::memory_order_relaxed);
}

bool Termination::stopped() {
    return s_stopped.load(std::memory_order_relaxed);
}

const char* Termination::stopText() {
    return "the script was stopped: the program is ending";
}

bool Termination::isStop(const std::exception& e) {
    return stopped() && std::strstr(e.what(), stopText()) != nullptr;
}

void Termination::clear() {
    s_requested.store(false, std::memory_order_relaxed);
    s_stopped.store(false, std::memory_order_relaxed);
}

}  // namespace lang
