/*
 * Checks the stdout logger's line formats, its level filter and how long it listens, each by
 * capturing standard output around one event. The first two tests build events by hand and call
 * onLogEvent directly. The last logs through lang::log instead and relies on the logger
 * registering itself as a listener for as long as it exists.
 */
#include <framework/StdoutLogger.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StdoutLogger, WritesTheThreeLineFormats) {
    struct Case {
        const char* file;
        const char* tag;
        int priority;
        const char* message;
        const char* line;
    };
    // With a source file the line is the level in brackets, then the tag in parentheses unless it
    // is empty, then the message; a priority outside the named levels, such as 9, prints as
    // UNKNOWN.
    const Case cases[] = {
        {"Game.cpp", "GameLua", lang::log::ERROR, "boom", "[ERROR] (GameLua): boom\n"},
        {"Game.cpp", "", lang::log::INFO, "no tag", "[INFO]: no tag\n"},
        {"Game.cpp", "", 9, "odd priority", "[UNKNOWN]: odd priority\n"},
        // Without a source file the text stands alone; it ends its line,
        // once.
        {nullptr, "LOG_DEBUG", lang::log::DEBUG, "bare", "bare\n"},
        {nullptr, "LOG_DEBUG", lang::log::DEBUG, "own end\n", "own end\n"},
        {nullptr, "LOG_DEBUG", lang::log::DEBUG, "two ends\n\n", "two ends\n\n"},
        {nullptr, "", lang::log::DEBUG, "", "\n"},
        // An empty file name is still a source file.
        {"", "LOG_DEBUG", lang::log::DEBUG, "named", "[DEBUG] (LOG_DEBUG): named\n"},
        {"", "", lang::log::INFO, "untagged", "[INFO]: untagged\n"},
        // Messages are data, never formats.
        {"Game.cpp", "t", lang::log::WARNING, "100% %s %n", "[WARNING] (t): 100% %s %n\n"},
    };
    framework::StdoutLogger logger;
    // VERBOSE lets every case's priority through, DEBUG and 9 included, so only the format is
    // under test here.
    logger.setLevel(lang::log::VERBOSE);
    for (const Case& c : cases) {
        lang::log::Event event;
        event.file = c.file;
        event.tag = c.tag;
        event.priority = c.priority;
        event.message = c.message;
        ::testing::internal::CaptureStdout();
        logger.onLogEvent(event);
        EXPECT_EQ(c.line, ::testing::internal::GetCapturedStdout());
    }
}

// INFO and above unless set otherwise, and an exception as it is made only
// with the debug lines: its handler tells of it.
TEST(StdoutLogger, ShowsTheLevelSetAndMoreUrgentLines) {
    const struct {
        // When setLevel is never called the logger keeps its default, INFO and above.
        int level;  // -1: as made
        int priority;
        const char* tag;
        bool shown;
    } cases[] = {
        {-1, lang::log::AUDIT, "t", true},
        {-1, lang::log::ERROR, "t", true},
        {-1, lang::log::WARNING, "t", true},
        {-1, lang::log::INFO, "t", true},
        {-1, lang::log::DEBUG, "LOG_DEBUG", false},
        {-1, lang::log::VERBOSE, "t", false},
        {-1, 9, "t", false},
        {-1, lang::log::WARNING, "Throwable", false},
        {lang::log::DEBUG, lang::log::DEBUG, "LOG_DEBUG", true},
        {lang::log::DEBUG, lang::log::WARNING, "Throwable", true},
        {lang::log::DEBUG, lang::log::VERBOSE, "t", false},
        {lang::log::WARNING, lang::log::INFO, "t", false},
        {lang::log::WARNING, lang::log::WARNING, "t", true},
        {lang::log::VERBOSE, lang::log::VERBOSE, "t", true},
        {lang::log::VERBOSE, 9, "t", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " " + std::to_string(c.priority) + " " + c.tag);
        // A fresh logger for each case, so a level set in one case cannot carry over into the
        // next.
        framework::StdoutLogger logger;
        if (c.level >= 0) logger.setLevel(c.level);
        lang::log::Event event;
        event.file = "Game.cpp";
        event.tag = c.tag;
        event.priority = c.priority;
        event.message = "line";
        ::testing::internal::CaptureStdout();
        logger.onLogEvent(event);
        // Only whether anything was written is compared; the exact text is the first test's
        // concern.
        EXPECT_EQ(::testing::internal::GetCapturedStdout().empty(), !c.shown);
    }
}

TEST(StdoutLogger, ListensWhileItLives) {
    ::testing::internal::CaptureStdout();
    // Logged while no logger exists: it must not appear, and neither must the line after the
    // block, which the one expected string checks.
    lang::log::log("before", __FILE__, __FUNCTION__, __LINE__, lang::log::INFO, "unheard");
    {
        framework::StdoutLogger logger;
        // Three paths through lang::log: a printf-style message with a file, a null file giving
        // the bare text, and an empty file that still gets the header.
        lang::log::log("Shell", __FILE__, __FUNCTION__, __LINE__, lang::log::INFO, "%d frames", 3);
        lang::log::log("Shell", nullptr, nullptr, 0, lang::log::INFO, "raw %s", "text");
        lang::log::log("Shell", "", __FUNCTION__, __LINE__, lang::log::INFO, "next");
    }
    lang::log::log("after", __FILE__, __FUNCTION__, __LINE__, lang::log::INFO, "unheard");
    EXPECT_EQ("[INFO] (Shell): 3 frames\nraw text\n[INFO] (Shell): next\n",
              ::testing::internal::GetCapturedStdout());
}

}  // namespace
