// Web views with real pages: WebKit on an X server of the test's own, local
// pages of a bundle written at start, and a server on 127.0.0.1. Every wait
// has a time-out.

#include "RecordingWebViewListener.h"
#include "SchemeHandlers.h"
#include "TestServer.h"
#include "WebKitEnvironment.h"

#include <pf/common/WebView.h>

#include <lang/Ptr.h>
#include <lang/log.h>
#include <lua/LuaState.h>
#include <lua/WebViewLuaInterface.h>

#include "linux/WebViewImpl_linux.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <io/ByteArrayInputStream.h>
#include <io/detail.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using pftest::RecordingWebViewListener;
using pftest::waitFor;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::Not;

// Each test gets a fresh 320x240 view with a recording listener. Views depend on the shared
// WebKitEnvironment, and every wait goes through waitFor's pumping with its default 60 second
// limit.
class WebViewPageTest : public ::testing::Test {
protected:
    WebViewPageTest() { m_view->setListener(&m_listener); }

    const std::string& bundle() const { return pftest::WebKitEnvironment::get().bundle(); }
    bool heard(const std::string& line) const {
        return std::find(m_listener.calls.begin(), m_listener.calls.end(), line) !=
               m_listener.calls.end();
    }
    bool waitToHear(const std::string& line) {
        return waitFor([&] { return heard(line); });
    }
    // Maps "no value" to "(none)", so expectations can tell an undefined or failed script from a
    // script that returned an empty string.
    std::string run(const std::string& code) {
        const std::optional<std::string> result = m_view->executeJavaScript(code);
        return result ? *result : "(none)";
    }
    // Everything the page sent before this has been decided by the time the
    // page's own call of the bridge arrives.
    void sync(const std::string& name = "synced") {
        // Earlier copies of the marker are removed first, so the wait below can only be met by
        // this call's report. Reports from the page are handled in the order they were sent, so by
        // the time this one arrives everything sent before it has been decided.
        m_listener.calls.erase(
            std::remove(m_listener.calls.begin(), m_listener.calls.end(), "js " + name + "()"),
            m_listener.calls.end());
        run("callNativeFunction('" + name + "()'); 1");
        ASSERT_TRUE(waitToHear("js " + name + "()"));
    }

    RecordingWebViewListener m_listener;
    lang::Ptr<pf::WebView> m_view = new pf::WebView(0, 0, 320, 240);
};

// Each report is checked by presence, so either order of the bridge call and the load report
// passes. The location checks show that the bridge's iframe did not navigate the page away from
// call.html.
TEST_F(WebViewPageTest, APageCallsTheGameWithExactlyItsText) {
    m_view->loadLocalUrl("data/call.html");
    ASSERT_TRUE(waitToHear("js f(1, 'a b', '100%')"));
    ASSERT_TRUE(waitToHear("loaded 1 Bridge page"));
    for (pf::WebView* view : m_listener.views) EXPECT_EQ(view, m_view.ptr());
    // The bridge's frame did not take the page anywhere.
    EXPECT_EQ(run("document.title"), "Bridge page");
    EXPECT_THAT(run("location.href"), EndsWith("/data/call.html"));
    EXPECT_EQ(run("location.href"), "file://" + bundle() + "/data/call.html");
}

// Before any load, scripts run on a blank page. An undefined result, a thrown error and a syntax
// error all come back with no value, while an empty string is a value. The async script runs after
// the synchronous ones, so window.order ends as "ac", and its wrapper function stays defined.
TEST_F(WebViewPageTest, ScriptsRunNowOrOnThePagesNextTurn) {
    EXPECT_EQ(run("1 + 1"), "2") << "a view without a page has a blank one";
    m_view->loadLocalUrl("data/plain.html");
    ASSERT_TRUE(waitToHear("loaded 1 Plain"));
    EXPECT_EQ(run("undefined"), "(none)");
    EXPECT_EQ(run("''"), "");
    EXPECT_EQ(run("'a' + 'b'"), "ab");
    EXPECT_EQ(run("document.title"), "Plain");
    EXPECT_EQ(run("throw new Error('no')"), "(none)");
    EXPECT_EQ(run("syntax error here"), "(none)");
    // From the page's event loop, on its own.
    EXPECT_EQ(run("window.order = 'a'; window.order"), "a");
    m_view->asyncExecuteJavaScript("window.order += 'c'; callNativeFunction('later()')");
    ASSERT_TRUE(waitToHear("js later()"));
    EXPECT_EQ(run("window.order"), "ac");
    EXPECT_EQ(run("typeof asyncExec"), "function");
}

// Alpha traces the fade. A new view is at 0, and show() starts a fade that only reaches 1 over
// later pumps. A page's hide() takes effect before its next bridge message is handled, which is
// why alpha is captured inside the listener's callback for "after()". An unknown function name
// leaves alpha at 1.
TEST_F(WebViewPageTest, ThePageHidesTheViewAtOnceAndShowsItWithAFade) {
    m_view->loadLocalUrl("data/plain.html");
    ASSERT_TRUE(waitToHear("loaded 1 Plain"));
    EXPECT_EQ(run("typeof Wexholt.Platform.WebView.show + Wexholt.Platform.WebView.version"),
              "function1");
    EXPECT_EQ(m_view->impl().alpha(), 0.f) << "a new view is invisible";
    m_view->show();
    EXPECT_EQ(m_view->impl().alpha(), 0.f) << "the fade has only begun";
    ASSERT_TRUE(waitFor([&] { return m_view->impl().alpha() == 1.f; }));

    float alphaAfterHide = -1.f;
    m_listener.then = [&](const std::string& line) {
        if (line == "js after()") alphaAfterHide = m_view->impl().alpha();
    };
    run("Wexholt.Platform.WebView.hide(); callNativeFunction('after()'); 1");
    ASSERT_TRUE(waitToHear("js after()"));
    EXPECT_EQ(alphaAfterHide, 0.f);

    run("Wexholt.Platform.WebView.show(); 1");
    ASSERT_TRUE(waitFor([&] { return m_view->impl().alpha() == 1.f; }));
    // Names of no function do nothing.
    run("callWebViewFunction('Wexholt.Platform.WebView.other'); 1");
    sync();
    EXPECT_EQ(m_view->impl().alpha(), 1.f);
}

// The page defines its own namespace object and its own callNativeFunction. After the load and
// after a reload, the page's field "own" survives while show and version are added.
// callNativeFunction is replaced by the bridge's, so the message is reported and the title never
// becomes "own".
TEST_F(WebViewPageTest, EveryLoadRedefinesTheFunctionsAndKeepsTheNamespace) {
    m_view->loadLocalUrl("data/namespace.html");
    ASSERT_TRUE(waitToHear("loaded 1 Namespace"));
    for (int load = 1; load <= 2; ++load) {
        EXPECT_EQ(run("Wexholt.Platform.WebView.own"), "1") << load;
        EXPECT_EQ(run("typeof Wexholt.Platform.WebView.show"), "function") << load;
        EXPECT_EQ(run("Wexholt.Platform.WebView.version"), "1") << load;
        // The page's own function of that name was replaced.
        EXPECT_EQ(run("callNativeFunction('mine()'); document.title"), "Namespace") << load;
        ASSERT_TRUE(waitToHear("js mine()"));
        if (load == 2) break;
        m_listener.calls.clear();
        m_view->reload();
        ASSERT_TRUE(waitToHear("loaded 1 Namespace"));
    }
}

// DONT_LOAD keeps the page where it is. OPEN_OUTSIDE hands the URL to the desktop handler for
// "kbweb", which is seen receiving exactly that URL while the page stays. A form submission loads
// without asking the listener at all. An answer of 7 is none of the named results, and the clicked
// link loads.
TEST_F(WebViewPageTest, TheListenerDecidesClickedLinks) {
    const pftest::SchemeHandlers& handlers = pftest::SchemeHandlers::install({"kbweb"});
    const std::string other = "file://" + bundle() + "/data/other.html";
    m_view->loadLocalUrl("data/links.html");
    ASSERT_TRUE(waitToHear("loaded 1 Links"));

    m_listener.linkResult = pf::WebViewListener::DONT_LOAD;
    run("document.getElementById('inside').click(); 1");
    ASSERT_TRUE(waitToHear("link " + other));
    sync();
    EXPECT_EQ(run("document.title"), "Links");

    handlers.reset("kbweb");
    m_listener.linkResult = pf::WebViewListener::OPEN_OUTSIDE;
    run("document.getElementById('outside').click(); 1");
    ASSERT_TRUE(waitToHear("link kbweb://open?x=1&y=2"));
    EXPECT_EQ(handlers.waitForArguments("kbweb"), "kbweb://open?x=1&y=2\n");
    sync();
    EXPECT_EQ(run("document.title"), "Links");

    // A form loads without asking.
    m_listener.linkResult = pf::WebViewListener::DONT_LOAD;
    m_listener.calls.clear();
    run("document.getElementById('form').submit(); 1");
    ASSERT_TRUE(waitToHear("loaded 1 Other"));
    EXPECT_THAT(m_listener.calls, ElementsAre("loaded 1 Other"));

    for (const char* link : {"inside"}) {
        m_listener.calls.clear();
        m_view->loadLocalUrl("data/links.html");
        ASSERT_TRUE(waitToHear("loaded 1 Links"));
        m_listener.linkResult = 7;
        run(std::string("document.getElementById('") + link + "').click(); 1");
        ASSERT_TRUE(waitToHear("loaded 1 Other")) << link;
        EXPECT_TRUE(heard("link " + other)) << link;
        EXPECT_EQ(run("document.title"), "Other") << link;
    }
}

// Captures the view's warnings.
class Warnings : public lang::log::Listener {
public:
    Warnings() { lang::log::addListener(this); }
    ~Warnings() { lang::log::removeListener(this); }
    void onLogEvent(const lang::log::Event& event) override {
        if (event.tag == "WebView" && event.priority == lang::log::WARNING)
            lines.push_back(event.message);
    }
    std::vector<std::string> lines;
};

// The outside page's iframes ask for a js-call and a wv-call hide before its load report. Neither
// reaches the listener or changes alpha, the bridge scripts are not injected, and exactly one "are
// refused" warning is logged for the page despite two attempts.
TEST_F(WebViewPageTest, PagesOutsideTheBundleCannotCallTheGame) {
    Warnings warnings;
    m_view->show();
    ASSERT_TRUE(waitFor([&] { return m_view->impl().alpha() == 1.f; }));
    // The page's frames ask to call the game and to hide the view.
    m_view->loadUrl("file://" + pftest::WebKitEnvironment::get().outside() + "/sneak.html");
    ASSERT_TRUE(waitToHear("loaded 1 Sneak"));
    EXPECT_THAT(m_listener.calls, ElementsAre("loaded 1 Sneak"));
    EXPECT_EQ(m_view->impl().alpha(), 1.f);
    EXPECT_EQ(run("typeof callNativeFunction + typeof Wexholt"), "undefinedundefined");
    const auto refusals = std::count_if(
        warnings.lines.begin(), warnings.lines.end(),
        [](const std::string& line) { return line.find("are refused") != std::string::npos; });
    EXPECT_EQ(refusals, 1) << "once a page";
}

// The served page retries until the bridge appears. With an empty settings file it never gets one.
// Once webViewAllowedOrigins lists the server's origin, space-separated and with a trailing slash,
// a reload gives it the bridge, so the setting is read again at load time. The file is reset to
// "{}" at the end so later tests allow no origins.
TEST_F(WebViewPageTest, OriginsOfTheSettingMayCallTheGame) {
    net::test::TestServer server;
    server.server().Get("/page", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(
            "<html><head><title>Served</title></head><body><script>"
            "function go() { if (typeof callNativeFunction != 'function') return setTimeout(go, "
            "10); callNativeFunction('served()'); } go();</script></body></html>",
            "text/html");
    });
    server.start();
    const std::string origin = server.url("");
    const auto& environment = pftest::WebKitEnvironment::get();

    environment.writeAppData("appsettings.json", "{}");
    m_view->loadUrl(server.url("/page"));
    ASSERT_TRUE(waitToHear("loaded 1 Served"));
    EXPECT_EQ(run("typeof callNativeFunction"), "undefined");

    environment.writeAppData(
        "appsettings.json",
        "{\"webViewAllowedOrigins\": \"https://other.example " + origin + "/\"}");
    m_listener.calls.clear();
    m_view->reload();
    ASSERT_TRUE(waitToHear("js served()"));
    environment.writeAppData("appsettings.json", "{}");
}

// A refused connection is reported as "loaded 0" followed by an empty title. None of the bad local
// paths produces any report, which is shown by the later plain page's report being the only line
// recorded.
TEST_F(WebViewPageTest, FailedLoadsAreReportedAndBadLocalPagesLoadNothing) {
    m_view->loadUrl("http://127.0.0.1:" + std::to_string(net::test::closedPort()) + "/");
    ASSERT_TRUE(waitToHear("loaded 0 "));
    m_listener.calls.clear();
    for (const char* path : {"data/missing.html", "data/latin1.html", "data/call", "call.html",
                             "data/../data/call.html", "/data/call.html", "data"})
        m_view->loadLocalUrl(path);
    m_view->loadLocalUrl("data/plain.html");
    ASSERT_TRUE(waitToHear("loaded 1 Plain"));
    EXPECT_THAT(m_listener.calls, ElementsAre("loaded 1 Plain"));

    // A root named relatively still gives the page its place, and the bridge.
    io::detail::setBundlePath(std::filesystem::relative(bundle()).string());
    m_view->loadLocalUrl("data/call.html");
    const bool called = waitToHear("js f(1, 'a b', '100%')");
    io::detail::setBundlePath(bundle());
    EXPECT_TRUE(called);
}

// The listener drops the only reference to the view from inside its own "js" report, and the wait
// ends once the pointer is null. A second view loading the same page and giving both its reports
// pumps the loop long enough for any late reports of the first. The first listener must then hold
// at most two lines, ending with the js report.
TEST_F(WebViewPageTest, AViewLetGoInItsOwnReportGoesAfterwards) {
    m_listener.then = [&](const std::string& line) {
        if (line.compare(0, 3, "js ") == 0) m_view.reset();
    };
    m_view->loadLocalUrl("data/call.html");
    ASSERT_TRUE(waitFor([&] { return !m_view; }));
    // The page was on its way to more reports: none arrives.
    RecordingWebViewListener second;
    lang::Ptr<pf::WebView> next = new pf::WebView(0, 0, 10, 10);
    next->setListener(&second);
    next->loadLocalUrl("data/call.html");
    ASSERT_TRUE(waitFor([&] { return second.calls.size() == 2; }));
    ASSERT_FALSE(m_listener.calls.empty());
    EXPECT_EQ(m_listener.calls.back(), "js f(1, 'a b', '100%')");
    EXPECT_LE(m_listener.calls.size(), 2u);
}

// A Lua script creates the view, exposes the table api to page calls, and loads lua.html. reply
// then runs JavaScript synchronously from inside the page's call. got is "gold" .. 3 = "gold3",
// and answer is that value written to the page's dataset and read back. The final check of an
// empty Lua stack shows the callbacks left nothing on it.
TEST(WebViewLuaPageTest, AScriptAndItsPageCallEachOther) {
    lua::LuaState state;
    lua::WebViewLuaInterface binding(nullptr, &state);
    const std::string code = R"(
        api = {}
        function api.reply(n, s)
            got = s .. n
            answer = view:executeJavaScript("document.body.dataset.answer = '" .. got ..
                                            "'; document.body.dataset.answer")
        end
        view = WebView.new(0, 0, 320, 240)
        view:allowCallsFromJavaScript('api')
        view:setOnPageLoadedCallback(function(handle, ok, title) loaded = title end)
        view:loadLocalPage('data/lua.html')
        view:show()
    )";
    io::ByteArrayInputStream in(code.data(), int(code.size()));
    state.compile(in, "page.lua", nullptr);
    lua_State* lua = state.luaState();
    // Reads a Lua global as text, giving empty for anything lua_isstring rejects; numbers count as
    // strings. It pops the value so the stack stays balanced for the final check.
    auto global = [&](const char* name) {
        lua_getglobal(lua, name);
        const std::string value = lua_isstring(lua, -1) ? lua_tostring(lua, -1) : "";
        lua_pop(lua, 1);
        return value;
    };
    ASSERT_TRUE(waitFor([&] { return !global("answer").empty() && !global("loaded").empty(); }));
    EXPECT_EQ(global("got"), "gold3");
    EXPECT_EQ(global("answer"), "gold3");
    EXPECT_EQ(global("loaded"), "Lua page");
    EXPECT_EQ(lua_gettop(lua), 0);
}

}  // namespace
