/*
 * Tests lang::log: the listener registry, how log() and Debug::printf fill each Event, newline
 * trimming, long and unformattable messages, the warning logged when a Throwable is built from a
 * Format, priority names and logging from several threads at once. Capture collects events under
 * its own mutex, and take() hands them over and empties the list, so each check sees only what was
 * logged since the last one. The Log fixture registers a Capture before each test and removes it
 * afterwards, so no event reaches it once it is destroyed.
 */
#include <lang/Debug.h>
#include <lang/Exception.h>
#include <lang/FormatException.h>
#include <lang/Functor.h>
#include <lang/Ptr.h>
#include <lang/System.h>
#include <lang/Thread.h>
#include <lang/ThreadInterruptedException.h>
#include <lang/log.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cwchar>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Keeps every event it receives; safe to call from several threads.
class Capture : public lang::log::Listener {
public:
    // When order is set, each call also appends this listener's address to it, so a test can see
    // which listener ran first.
    void onLogEvent(const lang::log::Event& event) override {
        std::lock_guard<std::mutex> guard(m_lock);
        events.push_back(event);
        if (order) order->push_back(this);
    }
    // Swapping with an empty vector returns the events and clears the list under one lock.
    std::vector<lang::log::Event> take() {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<lang::log::Event> result;
        result.swap(events);
        return result;
    }

    std::vector<lang::log::Event> events;
    std::vector<Capture*>* order = nullptr;

private:
    std::mutex m_lock;
};

class Log : public ::testing::Test {
protected:
    void SetUp() override { lang::log::addListener(&capture); }
    void TearDown() override { lang::log::removeListener(&capture); }

    // Passing the text through "%s" keeps it from being read as a format, and this goes through
    // log() directly rather than Debug::printf.
    void logPlain(const char* text) {
        lang::log::log("tag", __FILE__, "logPlain", 7, lang::log::INFO, "%s", text);
    }
    std::vector<std::string> messages() {
        std::vector<std::string> result;
        for (const lang::log::Event& e : capture.take()) result.push_back(e.message);
        return result;
    }

    Capture capture;
};

TEST_F(Log, DebugPrintfFillsTheEvent) {
    // The two times bracket the call, so the event's timestamp must fall between them.
    int64_t before = lang::System::currentTimeMillis();
    lang::Debug::printf("value %d and %s", 42, "text");
    int64_t after = lang::System::currentTimeMillis();
    std::vector<lang::log::Event> events = capture.take();
    ASSERT_EQ(events.size(), 1u);
    const lang::log::Event& e = events[0];
    EXPECT_EQ(e.message, "value 42 and text");
    EXPECT_EQ(e.tag, "LOG_DEBUG");
    EXPECT_STREQ(e.function, "printf");
    EXPECT_EQ(e.line, 11);
    EXPECT_EQ(e.priority, lang::log::DEBUG);
    EXPECT_NE(e.file, nullptr);
    EXPECT_GE(e.time, before);
    EXPECT_LE(e.time, after);
}

// Debug::printf drops exactly one trailing newline ("two\n\n" becomes "two\n"), while log() keeps
// it.
TEST_F(Log, OnlyTheVaListFormTrimsOneNewline) {
    lang::Debug::printf("one\n");
    lang::Debug::printf("two\n\n");
    lang::Debug::printf("three");
    logPlain("four\n");
    EXPECT_EQ(messages(), (std::vector<std::string>{"one", "two\n", "three", "four\n"}));
}

TEST_F(Log, LongMessagesArriveWhole) {
    const std::string lengths[] = {std::string(511, 'a'), std::string(512, 'b'),
                                   std::string(5000, 'c'), "short", std::string(600, 'd')};
    // Lengths around 512 and well past it must each arrive unchanged and in order.
    for (const std::string& text : lengths) lang::Debug::printf("%s", text.c_str());
    std::vector<std::string> got = messages();
    ASSERT_EQ(got.size(), 5u);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], lengths[i]);
}

TEST_F(Log, UnformattableMessageGivesAMarker) {
    // An encoding error makes vsnprintf fail whatever the buffer size.
    lang::log::log("tag", __FILE__, "test", 1, lang::log::ERROR, "euro %lc", wint_t(0x20AC));
    std::vector<std::string> got = messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], "<log message could not be formatted: \"euro %lc\">");
    // After the failure the next message must come through as normal.
    logPlain("next");
    EXPECT_EQ(messages(), std::vector<std::string>{"next"});
}

// Each throw path builds one Throwable-derived object from a Format, which logs one WARNING;
// copying it in the catch block must not log again, so exactly one event is expected per thrower.
// A default-constructed Exception logs nothing.
TEST_F(Log, ExceptionsLogOnceWhenMadeFromAFormat) {
    const std::vector<std::function<void()>> throwers = {
        [] { lang::throwError<lang::Exception>(lang::Exception(lang::Format("bad {0}", "x"))); },
        [] { lang::throwError(lang::FormatException(lang::Format("bad {0}", "x"))); },
        [] { lang::throwError(lang::ThreadInterruptedException(lang::Format("bad {0}", "x"))); },
        [] { throw lang::Throwable(lang::Format("bad {0}", "x")); },
    };
    for (const auto& thrower : throwers) {
        try {
            thrower();
            ADD_FAILURE() << "no exception";
        } catch (const lang::Throwable& e) {
            lang::Throwable copy(e);
            EXPECT_STREQ(copy.what(), "bad x");
            EXPECT_EQ(copy.getMessage().pattern(), "bad {0}");
        }
        std::vector<lang::log::Event> events = capture.take();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].tag, "Throwable");
        EXPECT_EQ(events[0].priority, lang::log::WARNING);
        EXPECT_STREQ(events[0].function, "Throwable");
        EXPECT_EQ(events[0].line, 25);
        EXPECT_EQ(events[0].message, "Created Throwable( \"bad x\" )");
    }
    lang::Exception quiet;
    EXPECT_STREQ(quiet.what(), "");
    EXPECT_TRUE(capture.take().empty());
}

// The FormatException thrown here is itself a Throwable built from a message, so its creation logs
// the error text.
TEST_F(Log, FormatErrorsLogTheErrorText) {
    EXPECT_THROW(lang::Format("{}").format(), lang::FormatException);
    EXPECT_EQ(messages(), std::vector<std::string>{
                              "Created Throwable( \"Failed to format \"{}\", argument index not "
                              "found at 1\" )"});
}

// Adding a listener twice registers it once, and calls follow listener addresses, pair[0] below
// pair[1], not the order of adding. Removing a listener that was never added does nothing.
TEST_F(Log, ListenersRegisterOnceAndRunInAddressOrder) {
    std::vector<Capture*> order;
    Capture pair[2];
    for (Capture& c : pair) c.order = &order;
    lang::log::addListener(&pair[1]);
    lang::log::addListener(&pair[0]);
    lang::log::addListener(&pair[1]);
    logPlain("x");
    EXPECT_EQ(order, (std::vector<Capture*>{&pair[0], &pair[1]}));

    Capture stranger;
    lang::log::removeListener(&stranger);
    lang::log::removeListener(&pair[1]);
    order.clear();
    logPlain("y");
    EXPECT_EQ(order, std::vector<Capture*>{&pair[0]});
    lang::log::removeListener(&pair[0]);
    EXPECT_EQ(messages(), (std::vector<std::string>{"x", "y"}));
}

// After the last listener is removed, events from both log() and Debug::printf are dropped, and
// re-adding does not bring them back.
TEST(LogRegistry, EventsWithoutListenersAreDropped) {
    Capture capture;
    lang::log::removeListener(&capture);  // no registry: nothing happens
    lang::log::addListener(&capture);
    lang::log::removeListener(&capture);
    lang::log::log("tag", __FILE__, "test", 1, lang::log::INFO, "%s", "lost");
    lang::Debug::printf("lost too");
    lang::log::addListener(&capture);
    lang::log::log("tag", __FILE__, "test", 1, lang::log::INFO, "%s", "kept");
    lang::log::removeListener(&capture);
    ASSERT_EQ(capture.events.size(), 1u);
    EXPECT_EQ(capture.events[0].message, "kept");
}

class Thrower : public lang::log::Listener {
public:
    // Always throws, to test that an exception from a listener leaves the registry usable.
    void onLogEvent(const lang::log::Event&) override { throw std::runtime_error("listener"); }
};

TEST_F(Log, ThrowingListenerReachesTheCallerAndLeavesTheLogWorking) {
    Thrower thrower;
    lang::log::addListener(&thrower);
    EXPECT_THROW(logPlain("a"), std::runtime_error);
    lang::log::removeListener(&thrower);
    logPlain("b");  // the lock was not left held
    std::vector<std::string> got = messages();
    // Only the last message is checked, since "a" may already have reached capture before the
    // thrower ran.
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "b");
}

TEST(LogPriority, Names) {
    const char* names[] = {"AUDIT", "ERROR", "WARNING", "INFO", "DEBUG", "VERBOSE"};
    // Priorities run from AUDIT as 0 to VERBOSE as 5, so each value indexes its name; values
    // outside that range give "UNKNOWN".
    for (int p = lang::log::AUDIT; p <= lang::log::VERBOSE; ++p)
        EXPECT_STREQ(lang::log::priorityToString(p), names[p]);
    EXPECT_STREQ(lang::log::priorityToString(6), "UNKNOWN");
    EXPECT_STREQ(lang::log::priorityToString(-1), "UNKNOWN");
}

struct Writer {
    void run() {
        for (int i = 0; i < kMessages; ++i) {
            // Every 100th message is long enough to grow the shared buffer.
            const char* tail = i % 100 == 0 ? padding.c_str() : "";
            // The trailing newline is trimmed by Debug::printf, so the expected text ends in the
            // space before tail.
            lang::Debug::printf("thread %d message %d %s\n", id, i, tail);
        }
    }
    static constexpr int kMessages = 5000;
    int id = 0;
    std::string padding;
};

TEST_F(Log, ManyThreadsLogIntactMessages) {
    std::vector<Writer> writers(4);
    for (int t = 0; t < 4; ++t) {
        writers[t].id = t;
        // Paddings of 700 to 1600 characters in a different letter per thread ('p' to 's') make
        // any mixing between threads show up.
        writers[t].padding = std::string(700 + 300 * t, char('p' + t));
    }
    {
        // Events are read only after this block closes, and the count check below needs every
        // writer finished by then.
        std::vector<lang::Ptr<lang::Thread>> threads;
        for (Writer& w : writers)
            threads.push_back(new lang::Thread(lang::Functor(&Writer::run, &w), true));
    }
    std::vector<lang::log::Event> events = capture.take();
    ASSERT_EQ(events.size(), size_t(4 * Writer::kMessages));
    std::vector<int> next(4, 0);
    for (const lang::log::Event& e : events) {
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(e.message.c_str(), "thread %d message %d", &t, &i), 2) << e.message;
        ASSERT_TRUE(t >= 0 && t < 4);
        // Each thread's message numbers must appear as 0, 1, 2 and so on, in order, so both lost
        // and reordered messages fail.
        ASSERT_EQ(i, next[t]);  // nothing lost, each thread's messages in its order
        ++next[t];
        const std::string& tail = i % 100 == 0 ? writers[t].padding : std::string();
        ASSERT_EQ(e.message,
                  "thread " + std::to_string(t) + " message " + std::to_string(i) + " " + tail);
    }
}

}  // namespace
