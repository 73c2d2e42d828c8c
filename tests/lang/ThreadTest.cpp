#include <lang/Exception.h>
#include <lang/Functor.h>
#include <lang/Mutex.h>
#include <lang/Ptr.h>
#include <lang/System.h>
#include <lang/Thread.h>

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <cerrno>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// A value that knows how many copies of it are alive.
struct Tracked {
    static std::atomic<int> s_alive;
    explicit Tracked(int v) : value(v) { ++s_alive; }
    Tracked(const Tracked& o) : value(o.value) { ++s_alive; }
    ~Tracked() { --s_alive; }
    int value;
};
std::atomic<int> Tracked::s_alive{0};

struct Base {
    virtual ~Base() = default;
    virtual void hit() { calls.push_back("base"); }
    std::vector<std::string> calls;
};
struct Override : Base {
    void hit() override { calls.push_back("override"); }
};

struct Worker {
    void byRef(const std::string& s) {
        addresses.push_back(&s);
        seen.push_back(s);
    }
    void byValue(std::string s) {
        seen.push_back(s);
        s += "!";  // must not reach the stored argument
    }
    int constant() const { return 7; }
    void tracked(Tracked t) { seen.push_back(std::to_string(t.value)); }
    void throwsLang() { throw lang::Exception(lang::Format("worker failed")); }
    void throwsStd() { throw std::runtime_error("worker failed"); }
    void throwsInt() { throw 42; }
    void waitForGate(Tracked) {
        started = true;
        while (!gate) lang::Thread::yield();
    }
    void slowFinish() {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        done = true;
    }

    std::vector<const std::string*> addresses;
    std::vector<std::string> seen;
    std::atomic<bool> started{false};
    std::atomic<bool> gate{false};
    std::atomic<bool> done{false};
};

TEST(Functor, CallsThroughTheVirtualTable) {
    Override o;
    lang::Functor f(&Base::hit, static_cast<Base*>(&o));
    f();
    EXPECT_EQ(o.calls, std::vector<std::string>{"override"});
    Worker w;
    EXPECT_EQ(lang::callFunc(&Worker::constant, &w), 7);
}

TEST(Functor, ArgumentPassing) {
    Worker w;
    std::string text = "abc";
    lang::Functor byRef(&Worker::byRef, &w, text);
    text = "changed";  // the functor holds its own copy
    byRef();
    byRef();
    ASSERT_EQ(w.addresses.size(), 2u);
    EXPECT_EQ(w.addresses[0], w.addresses[1]);  // the stored argument itself
    EXPECT_NE(w.addresses[0], &text);

    lang::Functor byValue(&Worker::byValue, &w, std::string("v"));
    byValue();
    byValue();
    EXPECT_EQ(w.seen, (std::vector<std::string>{"abc", "abc", "v", "v"}));

    lang::Functor copy = byValue;  // a clone, independent of its source
    copy = byRef;
    copy();
    EXPECT_EQ(w.seen.back(), "abc");
    EXPECT_NE(w.addresses.back(), w.addresses[0]);
}

TEST(Thread, JoinWaitsForTheFunction) {
    Worker w;
    { lang::Ptr<lang::Thread> t = new lang::Thread(lang::Functor(&Worker::slowFinish, &w), true); }
    EXPECT_TRUE(w.done);
}

TEST(Thread, ThrowingFunctionEndsItsThreadAndFreesTheCall) {
    Worker w;
    void (Worker::*throwers[])() = {&Worker::throwsLang, &Worker::throwsStd, &Worker::throwsInt};
    for (auto thrower : throwers) {
        lang::Ptr<lang::Thread> t = new lang::Thread(lang::Functor(thrower, &w), true);
        t = nullptr;  // joins
    }
    {
        lang::Functor f(&Worker::tracked, &w, Tracked(5));
        lang::Ptr<lang::Thread> t = new lang::Thread(f, true);
    }
    EXPECT_EQ(w.seen.back(), "5");
    EXPECT_EQ(Tracked::s_alive, 0);
}

TEST(Thread, DetachedThreadFreesItsCall) {
    Worker w;
    {
        lang::Ptr<lang::Thread> t =
            new lang::Thread(lang::Functor(&Worker::waitForGate, &w, Tracked(1)), false);
        while (!w.started) lang::Thread::yield();
    }
    EXPECT_EQ(Tracked::s_alive, 2);  // the running thread's own call and its parameter
    w.gate = true;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Tracked::s_alive != 0 && std::chrono::steady_clock::now() < deadline)
        lang::Thread::yield();
    EXPECT_EQ(Tracked::s_alive, 0);
}

// Drops the last reference to its own thread from inside it, then asks
// whether that left the thread detached.
struct SelfRelease {
    void run() {
        while (!gate) lang::Thread::yield();
        self = nullptr;  // the destructor runs here, on the thread itself
        // Detaching a detached thread is refused; a joinable one would be
        // detached now (and was leaked until then).
        detachResult = pthread_detach(pthread_self());
        done = true;
    }
    lang::Ptr<lang::Thread> self;
    std::atomic<bool> gate{false};
    std::atomic<bool> done{false};
    int detachResult = -1;
};

TEST(Thread, ReleasedOnItsOwnThreadItDetaches) {
    for (bool joinOnDestroy : {true, false}) {
        SCOPED_TRACE(joinOnDestroy ? "joined on destroy" : "detached on destroy");
        SelfRelease probe;
        probe.self = new lang::Thread(lang::Functor(&SelfRelease::run, &probe), joinOnDestroy);
        probe.gate = true;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!probe.done && std::chrono::steady_clock::now() < deadline) lang::Thread::yield();
        ASSERT_TRUE(probe.done) << "the destructor did not return on its own thread";
        EXPECT_EQ(probe.detachResult, EINVAL);
    }
}

// Runs until its thread is cancelled; what it holds is unwound on the way out.
struct Cancellable {
    void run(Tracked) {
        Tracked local(2);
        handle = pthread_self();
        started = true;
        for (;;) pthread_testcancel();
    }
    pthread_t handle{};
    std::atomic<bool> started{false};
};

TEST(Thread, CancellationUnwindsThroughTheEntryAndFreesTheCall) {
    // Swallowing the unwind would abort the process; rethrown, the thread
    // ends like any other and the join sees it cancelled.
    Cancellable c;
    lang::Ptr<lang::Thread> t =
        new lang::Thread(lang::Functor(&Cancellable::run, &c, Tracked(1)), true);
    while (!c.started) lang::Thread::yield();
    EXPECT_EQ(Tracked::s_alive, 3);  // the stored argument, its copy and the local
    ASSERT_EQ(pthread_cancel(c.handle), 0);
    t = nullptr;  // joins
    EXPECT_EQ(Tracked::s_alive, 0);
}

struct PriorityProbe {
    void run() {
        pthread_getschedparam(pthread_self(), &policyBefore, &paramBefore);
        ready = true;
        while (!release) lang::Thread::yield();
        sched_param param;
        pthread_getschedparam(pthread_self(), &policyAfter, &param);
    }
    int policyBefore = -1, policyAfter = -1;
    sched_param paramBefore{};
    std::atomic<bool> ready{false}, release{false};
};

TEST(Thread, SetPriorityKeepsThePolicyWithoutFailing) {
    PriorityProbe probe;
    lang::Ptr<lang::Thread> t = new lang::Thread(lang::Functor(&PriorityProbe::run, &probe), true);
    while (!probe.ready) lang::Thread::yield();
    int before = t->priority();
    EXPECT_EQ(before, probe.paramBefore.sched_priority);
    EXPECT_NO_THROW(t->setPriority(before + 5));
    int after = t->priority();
    EXPECT_GE(after, before);
    EXPECT_LE(after, sched_get_priority_max(probe.policyBefore));
    probe.release = true;
    t = nullptr;
    EXPECT_EQ(probe.policyAfter, probe.policyBefore);
}

struct CpuProbe {
    cpu_set_t seen;
    void run() { sched_getaffinity(0, sizeof seen, &seen); }
};

// A thread made by one that keeps a single CPU may still run on all of them.
TEST(Thread, RunsOnTheCpusTheProcessStartedWith) {
    cpu_set_t start;
    ASSERT_EQ(sched_getaffinity(0, sizeof start, &start), 0);
    if (CPU_COUNT(&start) < 2) GTEST_SKIP() << "one CPU";
    int cpu = 0;
    while (!CPU_ISSET(cpu, &start)) ++cpu;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    CpuProbe made, other;
    { lang::Ptr<lang::Thread> t = new lang::Thread(lang::Functor(&CpuProbe::run, &made), true); }
    std::thread([&other] {
        lang::Thread::useStartCpus();
        other.run();
    }).join();
    sched_setaffinity(0, sizeof start, &start);
    EXPECT_TRUE(CPU_EQUAL(&made.seen, &start));
    EXPECT_TRUE(CPU_EQUAL(&other.seen, &start));
}

#if !defined(__SANITIZE_ADDRESS__)
// Starts threads in an address space too small for many stacks; exits with 3
// when the failure arrives as the expected exception.
void startUntilFailure() {
    Worker w;
    std::vector<lang::Ptr<lang::Thread>> threads;
    rlimit limit{64 << 20, 64 << 20};
    setrlimit(RLIMIT_AS, &limit);
    try {
        for (int i = 0; i < 1000; ++i)
            threads.push_back(
                new lang::Thread(lang::Functor(&Worker::waitForGate, &w, Tracked(0)), false));
    } catch (const lang::Exception& e) {
        std::_Exit(std::string(e.what()) == "Creating thread failed" ? 3 : 4);
    }
    std::_Exit(5);
}

TEST(ThreadDeathTest, CreationFailureThrows) {
    EXPECT_EXIT(startUntilFailure(), ::testing::ExitedWithCode(3), "");
}
#endif

// Increments one shared value under its own copy of a shared lock.
struct Incrementer {
    void run() {
        for (int i = 0; i < 20000; ++i) {
            std::lock_guard<lang::Mutex> outer(lock);
            std::lock_guard<lang::Mutex> inner(lock);  // recursive
            ++*value;
        }
    }
    lang::Mutex lock;
    int* value;
};

TEST(Mutex, CopiesShareOneLock) {
    lang::Mutex shared;
    int value = 0;
    std::vector<Incrementer> users(4);
    for (Incrementer& u : users) {
        u.lock = shared;  // copies made on this thread: the sharing count is not atomic
        u.value = &value;
    }
    {
        std::vector<lang::Ptr<lang::Thread>> threads;
        for (Incrementer& u : users)
            threads.push_back(new lang::Thread(lang::Functor(&Incrementer::run, &u), true));
    }
    EXPECT_EQ(value, 4 * 20000);
}

TEST(Mutex, LockedTwiceUnlockedTwiceIsFree) {
    lang::Mutex m;
    m.lock();
    m.lock();
    m.unlock();
    m.unlock();
    std::promise<void> acquired;
    std::thread other([&] {
        m.lock();
        m.unlock();
        acquired.set_value();
    });
    bool ok = acquired.get_future().wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    EXPECT_TRUE(ok);
    if (ok)
        other.join();
    else
        other.detach();
}

TEST(System, ClocksAgreeWithTheWallClock) {
    int64_t millis = lang::System::currentTimeMillis();
    int64_t micros = lang::System::currentTimeMicros();
    int64_t reference = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    EXPECT_LE(millis, micros / 1000);
    EXPECT_LT(micros / 1000 - millis, 5000);
    EXPECT_LE(micros / 1000, reference);
    EXPECT_LT(reference - millis, 5000);
}

}  // namespace
