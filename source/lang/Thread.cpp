#include <lang/Exception.h>
#include <lang/Thread.h>

#include <cxxabi.h>
#include <sched.h>

#include <algorithm>

namespace lang {

namespace {

// Taken before main, before any thread is bound to a CPU: the drawing thread
// keeps one, and what it starts would otherwise inherit it.
struct StartCpus {
    cpu_set_t cpus;
    bool known;
    StartCpus() { known = sched_getaffinity(0, sizeof cpus, &cpus) == 0; }
};

const StartCpus startCpus;

// The thread owns its copy of the call and frees it when the call is done,
// so a detached thread may outlive its Thread object. A cancellation's
// unwind carries no object for its handler's reference to bind, which the
// null check of the undefined-behaviour sanitizer would take for a fault.
__attribute__((no_sanitize("null"))) void* threadFunc(void* arg) {
    FuncBase* func = static_cast<FuncBase*>(arg);
    Thread::useStartCpus();
    try {
        (*func)();
    } catch (abi::__forced_unwind&) {
        // Thread cancellation unwinds through here and must go on.
        delete func;
        throw;
    } catch (...) {
        // Exceptions end the thread quietly; the exception has logged itself
        // when it was made.
    }
    delete func;
    return nullptr;
}

}  // namespace

Thread::Thread(const Functor& func, bool joinOnDestroy)
    : m_handle(), m_hasHandle(false), m_joinOnDestroy(joinOnDestroy) {
    startThread(func.func().clone());
}

Thread::~Thread() {
    if (!m_hasHandle) return;
    // Joining itself would fail (EDEADLK) and leave the thread unreclaimed.
    if (m_joinOnDestroy && !pthread_equal(m_handle, pthread_self()))
        pthread_join(m_handle, nullptr);
    else
        pthread_detach(m_handle);
    m_hasHandle = false;
}

void Thread::startThread(FuncBase* func) {
    if (pthread_create(&m_handle, nullptr, threadFunc, func) != 0) {
        delete func;
        throw Exception(Format("Creating thread failed"));
    }
    m_hasHandle = true;
}

int Thread::priority() const {
    if (!m_hasHandle) return 0;
    int policy = 0;
    sched_param param{};
    if (pthread_getschedparam(m_handle, &policy, &param) != 0) return 0;
    return param.sched_priority;
}

void Thread::setPriority(int priority) {
    if (!m_hasHandle) return;
    int policy = 0;
    sched_param param{};
    if (pthread_getschedparam(m_handle, &policy, &param) != 0) return;
    // Linux's time-sharing policy knows only priority 0: keep the request
    // inside what the policy allows instead of failing it.
    int lowest = sched_get_priority_min(policy);
    int highest = sched_get_priority_max(policy);
    if (lowest < 0 || highest < lowest) return;
    param.sched_priority = std::clamp(priority, lowest, highest);
    // Raising a real-time priority needs privileges; a refusal is not an error.
    pthread_setschedparam(m_handle, policy, &param);
}

void Thread::yield() {
    sched_yield();
}

void Thread::useStartCpus() {
    if (startCpus.known) sched_setaffinity(0, sizeof startCpus.cpus, &startCpus.cpus);
}

}  // namespace lang
