/*
 * Gives Mutex a recursive POSIX mutex: a thread holding it may lock it again and must unlock once
 * per lock. The pthread mutex lives in a non-copyable MutexImpl made by the constructor, so copies
 * and assignments lock that same mutex.
 */
#include <lang/Mutex.h>

#include <pthread.h>

namespace lang {

class Mutex::MutexImpl : public Object {
public:
    MutexImpl() {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutex_init(&m_mutex, &attr);
        pthread_mutexattr_destroy(&attr);
    }
    ~MutexImpl() override { pthread_mutex_destroy(&m_mutex); }
    MutexImpl(const MutexImpl&) = delete;
    MutexImpl& operator=(const MutexImpl&) = delete;

    pthread_mutex_t m_mutex;
};

Mutex::Mutex() : m_impl(new MutexImpl) {}

Mutex::Mutex(const Mutex& other) = default;

Mutex& Mutex::operator=(const Mutex& other) = default;

Mutex::~Mutex() = default;

void Mutex::lock() {
    pthread_mutex_lock(&m_impl->m_mutex);
}

void Mutex::unlock() {
    pthread_mutex_unlock(&m_impl->m_mutex);
}

}  // namespace lang
