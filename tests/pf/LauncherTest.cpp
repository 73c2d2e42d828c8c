/*
 * Tests Launcher's scheme parsing and which URLs it hands to a program, using handlers that
 * SchemeHandlers installs for kbtest and bee.
 */
#include "SchemeHandlers.h"

#include <pf/common/Launcher.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Before anything asks the desktop for a handler.
const pftest::SchemeHandlers& handlers = pftest::SchemeHandlers::install({"kbtest", "bee"});

TEST(LauncherTest, Schemes) {
    // A scheme comes back in lower case. It must start with a letter, followed by letters, digits,
    // +, - or .; a leading digit or dash, a space, an underscore, or nothing before the colon
    // gives empty.
    const std::map<std::string, std::string> cases = {
        {"http://example.com", "http"},
        {"KbTest+x.y-z://a", "kbtest+x.y-z"},
        {"mailto:a@example.com", "mailto"},
        {"bee:", "bee"},
        {"://x", ""},
        {"1http://x", ""},
        {"ht tp://x", ""},
        {"h_t://x", ""},
        {"no scheme", ""},
        {"", ""},
        {"-x:y", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(pf::Launcher::scheme(c.first), c.second) << c.first;
}

TEST(LauncherTest, InstalledProgramsAreFoundByScheme) {
    pf::Launcher launcher;
    EXPECT_TRUE(launcher.canOpenProgram("kbtest://"));
    EXPECT_TRUE(launcher.canOpenProgram("BEE://game"));
    EXPECT_FALSE(launcher.canOpenProgram("nothere://"));
    EXPECT_FALSE(launcher.canOpenProgram("kbtest"));
    EXPECT_FALSE(launcher.canOpenProgram(""));
    EXPECT_FALSE(launcher.canOpenProgram("file:///bin/sh"));
}

TEST(LauncherTest, TheHandlerGetsTheURLAsOneArgumentWithoutAShell) {
    pf::Launcher launcher;
    handlers.reset("kbtest");
    // Shell syntax would run commands here; a program given an argument
    // vector sees it as text.
    const std::string url = "kbtest://open?a=1;b=$(touch%20x)&c=`id`|d'e\"f\xC3\xA9";
    ASSERT_TRUE(launcher.openURL(url));
    // The handler's record must be the URL byte for byte plus a newline: one argument, with
    // quotes, $() and backticks left as text.
    EXPECT_EQ(handlers.waitForArguments("kbtest"), url + "\n");
}

TEST(LauncherTest, URLsThatNoProgramMayOpenAreRefused) {
    pf::Launcher launcher;
    handlers.reset("kbtest");
    // Spaces, control characters, DEL, a cut UTF-8 sequence, file in either case and the empty
    // text are all refused.
    for (const std::string url :
         {"nothere://x", "kbtest", "kbtest ://x", "kbtest://a b", "kbtest://a\nb", "kbtest://a\tb",
          "kbtest://\x7F", "kbtest://\xC3", "file:///bin/sh", "FILE:///bin/sh", ""})
        EXPECT_FALSE(launcher.openURL(url)) << url;
    // Nothing was started for any of them.
    EXPECT_TRUE(launcher.openURL("kbtest://last"));
    // Only the last URL is in the record, so no refused one reached the handler.
    EXPECT_EQ(handlers.waitForArguments("kbtest"), "kbtest://last\n");
}

}  // namespace
