#pragma once

#include <lang/Functor.h>
#include <lang/Object.h>

#include <pthread.h>

namespace lang {

// A POSIX thread that runs its own copy of a bound call from construction on.
// Exceptions thrown by the call end the thread quietly. It may run on every
// CPU the process started with, even when the thread that made it keeps one.
class Thread : public Object {
public:
    // Starts the thread at once; throws lang::Exception when it cannot be
    // created. With joinOnDestroy the destructor waits for the thread,
    // otherwise it detaches it.
    Thread(const Functor& func, bool joinOnDestroy);
    ~Thread() override;

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Scheduling priority of the thread, 0 when there is none.
    int priority() const;
    // Sets the priority within the range of the thread's current policy; the
    // policy is kept, and a priority the system refuses is not an error.
    void setPriority(int priority);

    static void yield();
    // Lets the calling thread run on every CPU the process started with, as
    // a Thread does; for threads made by other means.
    static void useStartCpus();

private:
    void startThread(FuncBase* func);

    pthread_t m_handle;
    bool m_hasHandle;  // pthread_t has no null value
    bool m_joinOnDestroy;
};

}  // namespace lang
