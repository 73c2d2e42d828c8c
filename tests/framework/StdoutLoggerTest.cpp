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

TEST(StdoutLogger, ListensWhileItLives) {
    ::testing::internal::CaptureStdout();
    lang::log::log("before", __FILE__, __FUNCTION__, __LINE__, lang::log::INFO, "unheard");
    {
        framework::StdoutLogger logger;
        lang::log::log("Shell", __FILE__, __FUNCTION__, __LINE__, lang::log::INFO, "%d frames", 3);
        lang::log::log("Shell", nullptr, nullptr, 0, lang::log::INFO, "raw %s", "text");
        lang::log::log("Shell", "", __FUNCTION__, __LINE__, lang::log::INFO, "next");
    }
    lang::log::log("after", __FILE__, __FUNCTION__, __LINE__, lang::log::INFO, "unheard");
    EXPECT_EQ("[INFO] (Shell): 3 frames\nraw text\n[INFO] (Shell): next\n",
              ::testing::internal::GetCapturedStdout());
}

}  // namespace
