// The web view's parts that need no page: the injected text, the navigation
// decisions, local paths, the unescape and the origin rules. Views made here
// have no display connection, whatever the environment has.

#include "NoDisplay.h"
#include "RecordingWebViewListener.h"

#include <pf/common/WebView.h>
#include <pf/common/WebViewBridge.h>

#include <lang/Ptr.h>
#include <lang/log.h>

#include "linux/WebViewImpl_linux.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using pf::bridge::Navigation;
using pftest::RecordingWebViewListener;

// The expected text creates each dotted prefix of the namespace only when it is undefined, so
// objects a page already has are kept. It then sets version and defines one function per name,
// each forwarding its full dotted name to callWebViewFunction. The second case shows braces and a
// backslash in names copied literally, not read as format placeholders.
TEST(WebViewBridgeTest, InjectionCodeBuildsTheNamespaceAndItsFunctions) {
    EXPECT_EQ(pf::assembleInjectionCode("Wexholt.Platform.WebView", {"show", "hide"}, 1),
              "if (typeof(Wexholt) == 'undefined') { Wexholt = {}; };\n"
              "if (typeof(Wexholt.Platform) == 'undefined') { Wexholt.Platform = {}; };\n"
              "if (typeof(Wexholt.Platform.WebView) == 'undefined') "
              "{ Wexholt.Platform.WebView = {}; };\n"
              "Wexholt.Platform.WebView.version = 1;\n"
              "Wexholt.Platform.WebView.show = function() "
              "{ callWebViewFunction('Wexholt.Platform.WebView.show');};\n"
              "Wexholt.Platform.WebView.hide = function() "
              "{ callWebViewFunction('Wexholt.Platform.WebView.hide');};\n");
    // Names are arguments of the formats, never patterns.
    EXPECT_EQ(pf::assembleInjectionCode("a{0}", {"f\\"}, 7),
              "if (typeof(a{0}) == 'undefined') { a{0} = {}; };\n"
              "a{0}.version = 7;\n"
              "a{0}.f\\ = function() { callWebViewFunction('a{0}.f\\');};\n");
}

// callNativeFunction sends its message by briefly adding an iframe whose src is "js-call:" plus
// the message; that navigation is what the native side intercepts. The view script must begin with
// callWebViewFunction, use the "wv-call:" prefix, and end with exactly the namespace code built
// for show and hide at version 1.
TEST(WebViewBridgeTest, BridgeScriptsSendThroughAFrameAndEndWithTheNamespace) {
    const std::string native = pf::bridge::nativeCallScript();
    EXPECT_EQ(native,
              "function callNativeFunction(message) { var iframe = "
              "document.createElement('IFRAME'); iframe.setAttribute('src', 'js-call:' + "
              "message); document.documentElement.appendChild(iframe); "
              "iframe.parentNode.removeChild(iframe); iframe = null; }\n");
    const std::string view = pf::bridge::viewCallScript();
    EXPECT_EQ(view.find("function callWebViewFunction(functionName) {"), 0u);
    EXPECT_NE(view.find("'wv-call:' + functionName"), std::string::npos);
    const std::string names =
        pf::assembleInjectionCode("Wexholt.Platform.WebView", {"show", "hide"}, 1);
    EXPECT_EQ(view.substr(view.size() - names.size()), names);
}

// The code becomes the body of a function named asyncExec, run by a zero-delay timeout, so it runs
// on the page's next turn. The name stays defined on the page afterwards, as the page tests check.
TEST(WebViewBridgeTest, AsyncWrapper) {
    EXPECT_EQ(pf::bridge::asyncWrapper("f(1);"),
              "function asyncExec() {f(1);}setTimeout(asyncExec, 0);");
}

// Only a percent sign followed by two hex digits is decoded; a short, non-hex or lone percent is
// kept. Trace of "%%41": the first '%' is followed by '%' and '4', not two hex digits, so it
// stays; "%41" then becomes 'A', giving "%A". '+' stays a plus, and multi-byte escapes come out as
// raw bytes.
TEST(WebViewBridgeTest, UnescapeKeepsEveryPercentThatEscapesNothing) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"f(1,%20'a%20b')", "f(1, 'a b')"},
        {"f('100%')", "f('100%')"},
        {"%41%62", "Ab"},
        {"%4", "%4"},
        {"%", "%"},
        {"%zz%4g", "%zz%4g"},
        {"%%41", "%A"},
        {"%C3%A9", "\xC3\xA9"},
        {"a+b", "a+b"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(pf::bridge::unescape(c.first), c.second) << c.first;
}

// In these cases a valid path has a non-empty folder without a leading slash, then a last segment
// with exactly one dot between a non-empty name and a non-empty extension. Everything before the
// last slash is the folder, so "data/pages/news.htm" keeps "data/pages". A bare name, an absolute
// path, a missing or empty extension, a second dot, or ".." segments are rejected.
TEST(WebViewBridgeTest, LocalPathsAreFolderNameExtension) {
    struct Case {
        const char* path;
        bool ok;
        const char* folder;
        const char* name;
        const char* extension;
    };
    const Case cases[] = {
        {"a/b.html", true, "a", "b", "html"},
        {"data/pages/news.htm", true, "data/pages", "news", "htm"},
        {"b.html", false, "", "", ""},
        {"a/b", false, "", "", ""},
        {"a/b.c.html", false, "", "", ""},
        {"/b.html", false, "", "", ""},
        {"/etc/passwd.x", false, "", "", ""},
        {"a/.html", false, "", "", ""},
        {"a/b.", false, "", "", ""},
        {"../b.html", false, "", "", ""},
        {"a/../../b.html", false, "", "", ""},
        {"", false, "", "", ""},
    };
    for (const Case& c : cases) {
        pf::bridge::LocalPath local;
        // ASSERT stops at the first wrong verdict, since comparing the fields of a split that
        // should have failed, or should have succeeded, would mean nothing.
        ASSERT_EQ(pf::bridge::splitLocalPath(c.path, &local), c.ok) << c.path;
        if (!c.ok) continue;
        EXPECT_EQ(local.folder, c.folder);
        EXPECT_EQ(local.name, c.name);
        EXPECT_EQ(local.extension, c.extension);
    }
}

// m_noDisplay is declared before m_view, and members are built in declaration order, so the view
// is always made while no display is available.
class WebViewDecisionTest : public ::testing::Test {
protected:
    pftest::NoDisplay m_noDisplay;
    lang::Ptr<pf::WebView> m_view = new pf::WebView(0, 0, 10, 10);
};

// For each case, type is the navigation type, listener says whether any listener is passed,
// linkResult is its answer to links, and bridgeAllowed is whether the page may use the bridge.
// Bridge URLs are never loaded: js-call reaches the listener unescaped, and wv-call gives SHOW or
// HIDE only for an exact name, otherwise a plain cancel. For type 0 the answer maps 0 to CANCEL, 1
// to LOAD, 2 to OPEN_OUTSIDE and anything else to LOAD, whatever bridgeAllowed is. With no
// listener, the link loads.
TEST_F(WebViewDecisionTest, NavigationsAreDecidedAsTheBridgeAndTheListenerSay) {
    struct Case {
        const char* url;
        int type;
        bool listener;
        int linkResult;
        bool bridgeAllowed;
        Navigation decision;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        // Bridge messages are cancelled, with the escapes undone.
        {"js-call:f(1,%20'a%20b')", 5, true, 1, true, Navigation::CANCEL, {"js f(1, 'a b')"}},
        {"js-call:f('100%')", 0, true, 1, true, Navigation::CANCEL, {"js f('100%')"}},
        {"js-call:", 5, true, 1, true, Navigation::CANCEL, {"js "}},
        {"js-call:f()", 5, false, 1, true, Navigation::CANCEL, {}},
        {"wv-call:Wexholt.Platform.WebView.show", 5, true, 1, true, Navigation::SHOW, {}},
        {"wv-call:Wexholt.Platform.WebView.hide", 5, false, 1, true, Navigation::HIDE, {}},
        {"wv-call:Wexholt.Platform.WebView.hide%20", 5, true, 1, true, Navigation::CANCEL, {}},
        {"wv-call:Wexholt.Platform.WebView.other", 5, true, 1, true, Navigation::CANCEL, {}},
        // Pages that may not use the bridge reach nothing.
        {"js-call:f()", 5, true, 1, false, Navigation::CANCEL, {}},
        {"wv-call:Wexholt.Platform.WebView.show", 5, true, 1, false, Navigation::CANCEL, {}},
        // Clicked links ask the listener.
        {"http://a/x", 0, true, 0, true, Navigation::CANCEL, {"link http://a/x"}},
        {"http://a/x", 0, true, 1, true, Navigation::LOAD, {"link http://a/x"}},
        {"http://a/x", 0, true, 2, false, Navigation::OPEN_OUTSIDE, {"link http://a/x"}},
        {"http://a/x", 0, true, 7, true, Navigation::LOAD, {"link http://a/x"}},
        {"http://a/x", 0, true, -1, true, Navigation::LOAD, {"link http://a/x"}},
        {"http://a/x", 0, false, 0, true, Navigation::LOAD, {}},
        // Forms, history, reloads and scripts load without asking.
        {"http://a/x", 1, true, 0, true, Navigation::LOAD, {}},
        {"http://a/x", 2, true, 0, true, Navigation::LOAD, {}},
        {"http://a/x", 3, true, 0, true, Navigation::LOAD, {}},
        {"http://a/x", 5, true, 0, true, Navigation::LOAD, {}},
    };
    for (const Case& c : cases) {
        RecordingWebViewListener listener;
        listener.linkResult = c.linkResult;
        // The listener is set on the view so that it ties itself to m_view, which is why every
        // view it records must be m_view. decideNavigation itself is handed the listener directly,
        // or null.
        m_view->setListener(&listener);
        EXPECT_EQ(pf::bridge::decideNavigation(c.url, c.type, c.listener ? &listener : nullptr,
                                               c.bridgeAllowed),
                  c.decision)
            << c.url << " " << c.type;
        EXPECT_EQ(listener.calls, c.calls) << c.url << " " << c.type;
        for (pf::WebView* view : listener.views) EXPECT_EQ(view, m_view.ptr());
    }
}

// Without a display the view reports itself unavailable, with a non-empty reason, and every call
// does nothing and reports nothing; executeJavaScript returns no value. setListener(nullptr) keeps
// the earlier listener, as getListener shows.
TEST_F(WebViewDecisionTest, AViewWithoutADisplayDoesNothingAndKeepsItsListener) {
    EXPECT_FALSE(m_view->impl().available());
    EXPECT_FALSE(m_view->impl().unavailableReason().empty());
    RecordingWebViewListener listener;
    m_view->setListener(&listener);
    m_view->setListener(nullptr);
    EXPECT_EQ(m_view->getListener(), &listener);
    EXPECT_EQ(listener.view, m_view.ptr());
    m_view->loadUrl("http://127.0.0.1:1/");
    m_view->loadLocalUrl("data/none.html");
    m_view->reload();
    m_view->show();
    m_view->hide();
    m_view->asyncExecuteJavaScript("1");
    EXPECT_FALSE(m_view->executeJavaScript("1").has_value());
    EXPECT_TRUE(listener.calls.empty());
}

// Counts the warnings about unavailable views.
class UnavailableCount : public lang::log::Listener {
public:
    // Listens to the log for its own lifetime. It counts only WebView messages that mention both
    // "not available" and "$DISPLAY".
    UnavailableCount() { lang::log::addListener(this); }
    ~UnavailableCount() { lang::log::removeListener(this); }
    void onLogEvent(const lang::log::Event& event) override {
        if (event.tag == "WebView" && event.message.find("not available") != std::string::npos &&
            event.message.find("$DISPLAY") != std::string::npos)
            ++count;
    }
    int count = 0;
};

// The threadsafe death-test style re-runs the binary for the child, so this runs in a fresh
// process where no view has been made yet. Three views are then made, and the child exits with the
// number of matching log lines, so exit code 1 means one warning for three views. std::_Exit skips
// destructors and exit handlers, so nothing logged during cleanup changes the code.
TEST(WebViewUnavailableTest, OneLineSaysViewsAreUnavailable) {
    // In a process of its own, so the first view of the process is made here.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            pftest::NoDisplay noDisplay;
            UnavailableCount lines;
            for (int i = 0; i < 3; ++i) lang::Ptr<pf::WebView> view = new pf::WebView(0, 0, 1, 1);
            std::_Exit(lines.count);
        },
        ::testing::ExitedWithCode(1), "");
}

// A bundle of the test's own, with a page inside and one beside it.
class WebViewOriginTest : public ::testing::Test {
protected:
    // Builds a temporary tree: a page inside bundle/data, a page beside the bundle, and a symlink
    // "up" inside data that points back at the root. A path through "up" therefore looks as if it
    // is under data while it reaches outside.
    WebViewOriginTest() {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/origin-XXXXXX";
        if (mkdtemp(&pattern[0])) m_folder = pattern;
        std::filesystem::create_directories(m_folder + "/bundle/data");
        std::ofstream(m_folder + "/bundle/data/page.html") << "<p>in</p>";
        std::ofstream(m_folder + "/outside.html") << "<p>out</p>";
        std::filesystem::create_directory_symlink(m_folder, m_folder + "/bundle/data/up");
    }
    ~WebViewOriginTest() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    std::string url(const std::string& path) const { return "file://" + m_folder + path; }

    std::string m_folder;
};

// For file URLs the cases accept a real file under the bundle, even with a query, a fragment, a
// "localhost" host or a percent escape. They refuse "..", the symlink, a missing file, the bundle
// folder itself and the host-less "file:" form. Remote URLs match only by exact origin, after
// lowering the case and dropping the default port. Userinfo before the host, or an allowed origin
// inside the query, does not match. parseOrigins normalises the listed origins the same way and
// drops the trailing slash.
TEST_F(WebViewOriginTest, OnlyBundlePagesAndAllowedOriginsMayUseTheBridge) {
    const std::string root = m_folder + "/bundle";
    const std::vector<std::string> allowed =
        pf::bridge::parseOrigins("https://Games.Example:443/, http://127.0.0.1:8080");
    EXPECT_EQ(allowed,
              (std::vector<std::string>{"https://games.example", "http://127.0.0.1:8080"}));
    struct Case {
        std::string url;
        bool may;
    };
    const Case cases[] = {
        {url("/bundle/data/page.html"), true},
        {url("/bundle/data/page.html?x=1#top"), true},
        {"file://localhost" + m_folder + "/bundle/data/page.html", true},
        {url("/bundle/data/p%61ge.html"), true},
        {url("/outside.html"), false},
        {url("/bundle/data/../../outside.html"), false},
        {url("/bundle/data/up/outside.html"), false},
        {url("/bundle/data/missing.html"), false},
        {url("/bundle"), false},
        {"file:" + m_folder + "/bundle/data/page.html", false},
        {"https://games.example/news", true},
        {"HTTPS://GAMES.EXAMPLE:443/", true},
        {"https://games.example:8443/", false},
        {"http://games.example/", false},
        {"https://games.example@evil.example/", false},
        {"https://evil.example/?https://games.example", false},
        {"http://127.0.0.1:8080/page", true},
        {"http://127.0.0.1/page", false},
        {"about:blank", false},
        {"data:text/html,<p>x</p>", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pf::bridge::mayUseBridge(c.url, root, allowed), c.may) << c.url;
    // No setting, no remote origin.
    EXPECT_FALSE(pf::bridge::mayUseBridge("https://games.example/", root, {}));
}

TEST(WebViewOriginsTest, Origins) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://a.example/x", "https://a.example"},
        {"http://a.example:80", "http://a.example"},
        {"http://a.example:8080/", "http://a.example:8080"},
        {"http://u:p@a.example/", "http://a.example"},
        {"http://[::1]:81/", "http://[::1]:81"},
        {"http://a.example:x/", ""},
        {"http:///x", ""},
        {"mailto:a@example.com", ""},
        {"file:///tmp/x", ""},
        {"no scheme", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(pf::bridge::originOf(c.first), c.second) << c.first;
}

}  // namespace
