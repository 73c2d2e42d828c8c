#pragma once

#include <lang/Ptr.h>

namespace lang {

// A recursive lock. Copies share one lock, which lives until the last copy is
// gone. Works with std::lock_guard.
class Mutex {
public:
    Mutex();
    Mutex(const Mutex& other);
    Mutex& operator=(const Mutex& other);
    ~Mutex();

    void lock();
    void unlock();

private:
    class MutexImpl;
    Ptr<MutexImpl> m_impl;
};

}  // namespace lang
