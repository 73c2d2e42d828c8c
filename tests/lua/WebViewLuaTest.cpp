// The scripts' web views over a real Lua state. The views have no display
// connection here: the tests play the page's part by calling the views'
// listeners, as the view does.

#include "LuaTestSupport.h"
#include "NoDisplay.h"

#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>
#include <lua/WebViewLuaInterface.h>

#include <lang/log.h>
#include <pf/common/WebView.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <lauxlib.h>
#include <lua.h>

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The binding's log lines: "<function>: <message>".
class BindingLog : public lang::log::Listener {
public:
    // m_log is the fixture's last member, so it starts listening after the binding exists and
    // stops before the binding is destroyed.
    BindingLog() { lang::log::addListener(this); }
    ~BindingLog() { lang::log::removeListener(this); }
    void onLogEvent(const lang::log::Event& event) override {
        // Only events with this tag are kept. Each kept event must be an error-level event from
        // the binding's own source, so a warning, or a same-tagged line from elsewhere, fails the
        // test at the moment it is logged.
        if (event.tag != "WebView Lua") return;
        EXPECT_EQ(event.priority, lang::log::ERROR);
        EXPECT_THAT(event.file, HasSubstr("source/lua/WebViewLuaInterface"));
        // Storing the function name in front of the message is what lets tests match prefixes such
        // as "onWebViewLinkClicked: Error: " with StartsWith.
        lines.push_back(std::string(event.function) + ": " + event.message);
    }
    std::vector<std::string> lines;
};

// Each test gets a fresh Lua state with a binding installed over it, so globals such as h never
// carry over from one test to the next.
class WebViewLuaTest : public ::testing::Test {
protected:
    lua_State* lua() { return m_state.luaState(); }

    // failure runs a chunk that must fail and gives back its error text, which the tests match
    // against the binding's messages.
    void run(const std::string& code) { luatest::run(m_state, code); }
    std::string failure(const std::string& code) { return luatest::failure(m_state, code); }

    // Turns a global back into the native view through the binding's find. This is how tests reach
    // the listener that a page would call. It returns null when find knows no listener for the
    // value, for example after delete. The stack guard pops the pushed global, which keeps the
    // stack-count checks at zero.
    pf::WebView* view(const char* global) {
        lua::LuaStackRestore restore(lua());
        lua_getglobal(lua(), global);
        lua::WebViewLuaListener* listener = lua::WebViewLuaInterface::find(lua(), -1);
        return listener ? listener->webView : nullptr;
    }
    // Reads a global's raw pointer without any check, so that one state's handle can be handed to
    // another state as a light userdata.
    void* handle(lua_State* state, const char* global) {
        lua::LuaStackRestore restore(state);
        lua_getglobal(state, global);
        return lua_touserdata(state, -1);
    }
    // Dereferences the view unchecked, so the global must name a living view.
    pf::WebViewListener& listener(const char* global) { return *view(global)->getListener(); }
    // Plays the page for the global h: it calls the listener method that the view calls on a click
    // and returns the decision, which matches the WebView constants 0, 1 or 2.
    int linkClicked(const std::string& url) {
        pf::WebView* v = view("h");
        return v->getListener()->onWebViewLinkClicked(url, *v);
    }
    // The listener's reply, if any, is dropped; tests watch globals and the log to see what the
    // page call did.
    void page(const std::string& text) {
        pf::WebView* v = view("h");
        v->getListener()->onWebViewCallFromJavaScript(text, *v);
    }
    // "<type> <text>", or "nil".
    std::string global(const char* name) {
        lua::LuaStackRestore restore(lua());
        lua_getglobal(lua(), name);
        // lua_tostring yields no text for booleans and tables, so such values come out as "boolean
        // " or "table ", with the trailing space kept.
        if (lua_isnil(lua(), -1)) return "nil";
        const std::string type = luaL_typename(lua(), -1);
        const char* text = lua_tostring(lua(), -1);
        return type + " " + (text ? text : "");
    }

    // Members are built in order: no display first, then the state, then the binding over it, then
    // the log. They are destroyed in reverse, so the binding goes before the state closes.
    pftest::NoDisplay m_noDisplay;
    lua::LuaState m_state;
    // The binding is held by pointer so that ViewsGoWithTheirBinding can destroy it and build a
    // new one mid-test. Its first argument is null throughout these tests.
    std::unique_ptr<lua::WebViewLuaInterface> m_binding{
        new lua::WebViewLuaInterface(nullptr, &m_state)};
    BindingLog m_log;
};

TEST_F(WebViewLuaTest, TheGlobalTableAndTheHandlesMethods) {
    // The stack starts empty here, and the end of the test checks it is still empty after the
    // script and the view lookups.
    EXPECT_EQ(lua_gettop(lua()), 0);
    // Building the fixture's binding makes it the interface's s_instance.
    EXPECT_EQ(lua::WebViewLuaInterface::s_instance, m_binding.get());
    // The constants are compared as strings, and loadPage is expected to take a number where text
    // goes. Without a display, executeJavaScript is expected to return an empty string.
    run(R"(
        assert(type(WebView.new) == 'function')
        assert(WebView.DONT_LOAD_PAGE == '0')
        assert(WebView.LOAD_PAGE_INTO_WEBVIEW == '1')
        assert(WebView.LOAD_PAGE_INTO_EXTERNAL_BROWSER == '2')
        h = WebView.new(10, '20', 'x', 200.9)
        assert(type(h) == 'userdata')
        for _, name in ipairs{'delete', 'show', 'hide', 'loadPage', 'loadLocalPage',
                              'reloadPage', 'setOnLinkClickedCallback', 'setOnPageLoadedCallback',
                              'allowCallsFromJavaScript', 'executeJavaScript',
                              'asyncExecuteJavaScript'} do
            assert(type(h[name]) == 'function', name)
        end
        h:show() h:hide() h.show(h)
        h:loadPage('http://127.0.0.1:1/') h:loadLocalPage('data/none.html') h:reloadPage()
        h:loadPage(12)
        h:asyncExecuteJavaScript('1')
        result = h:executeJavaScript('1')
        assert(result == '', 'no page, no result')
    )");
    pf::WebView* v = view("h");
    ASSERT_NE(v, nullptr);
    // The listener must point back at the very view it is attached to.
    EXPECT_EQ(listener("h").view, v);
    EXPECT_EQ(lua_gettop(lua()), 0);
}

// A handle is accepted only while it names a living view of this state's own binding. A made-up
// light userdata, a deleted view and another state's handle must all fail with an argument error.
TEST_F(WebViewLuaTest, OnlyLivingViewsOfTheStateAreHandles) {
    run("h = WebView.new(0, 0, 1, 1) gone = WebView.new(0, 0, 1, 1) gone:delete()");
    // A light userdata that no view made.
    lua_pushlightuserdata(lua(), reinterpret_cast<void*>(0x9999));
    lua_setglobal(lua(), "fake");
    // A second state with its own binding. Both are locals, so they are destroyed at the end of
    // the test, before the fixture.
    lua::LuaState other;
    lua::WebViewLuaInterface otherBinding(nullptr, &other);
    luatest::run(other, "assert(type(WebView.new) == 'function') h = WebView.new(0, 0, 1, 1)");
    // Each state's handle, given to the other.
    lua_pushlightuserdata(lua(), handle(other.luaState(), "h"));
    lua_setglobal(lua(), "foreign");
    lua_pushlightuserdata(other.luaState(), handle(lua(), "h"));
    lua_setglobal(other.luaState(), "foreign");

    // In the colon call the living h is self, so loadPage(foreign) fails on its text argument and
    // not on the handle.
    for (const char* code : {"h.show(fake)", "h.show(gone)", "gone:delete()", "h.hide(foreign)",
                             "h:loadPage(foreign)" /* the handle is fine, the text is not */}) {
        const std::string error = failure(code);
        EXPECT_THAT(error, HasSubstr("expected")) << code;
    }
    EXPECT_THAT(failure("h.show(fake)"), HasSubstr("deleted or unknown view"));
    // A value that is not userdata gets the standard "<type> expected, got <type>" message, naming
    // the handle's type.
    EXPECT_THAT(failure("h.show(42)"), HasSubstr("wexholt.webview expected, got number"));
    EXPECT_THAT(failure("h.show()"), HasSubstr("wexholt.webview expected"));
    EXPECT_THAT(failure("h:loadPage({})"), HasSubstr("string expected, got table"));
    EXPECT_THAT(failure("h:executeJavaScript(nil)"), HasSubstr("string expected"));
    EXPECT_THAT(luatest::failure(other, "h.show(foreign)"), HasSubstr("deleted or unknown"));
    // A script's own pcall catches them.
    run("ok = pcall(h.show, fake)");
    EXPECT_EQ(global("ok"), "boolean ");
    EXPECT_EQ(lua_gettop(lua()), 0);
}

TEST_F(WebViewLuaTest, ADeletedHandleStaysRefusedWhenANewViewTakesItsPlace) {
    // Deleted and made again, a view would most often get its old address.
    run(R"(
        for round = 1, 20 do
            local old = WebView.new(0, 0, 1, 1)
            old:delete()
            local new = WebView.new(0, 0, 1, 1)
            assert(old ~= new, 'the new view has the old handle')
            local ok, message = pcall(old.show, old)
            assert(not ok and message:find('deleted or unknown view'), 'the old handle works')
            new:show()
            new:delete()
        end
    )");
}

TEST_F(WebViewLuaTest, PageCallsAreParsed) {
    struct Case {
        const char* text;
        bool valid;
        const char* name;
        std::vector<std::string> arguments;
        std::vector<bool> isNumber;
    };
    // A valid text is a nonempty name, then '(', and a ')' as the very last character. The name is
    // kept as written, spaces and dots included. Quotes of either kind are dropped, and quoted
    // arguments are not numbers. An empty list "()" yields no argument, while "( )" yields one
    // empty number argument. Texts that fail, such as a nested call or text after ')', come back
    // with an empty name and no arguments.
    const Case cases[] = {
        {"show()", true, "show", {}, {}},
        {"f(1, 'a', 'b c')", true, "f", {"1", "a", "b c"}, {true, false, false}},
        {"f(\"a\", 'b\")", true, "f", {"a", "b"}, {false, false}},
        {"f('x,y')", true, "f", {"x", "y"}, {false, true}},
        {"f( )", true, "f", {""}, {true}},
        {"f(1.5,)", true, "f", {"1.5", ""}, {true, true}},
        {"f('')", true, "f", {""}, {false}},
        {"f(')", true, "f", {""}, {false}},
        {"f(2')", true, "f", {"2"}, {true}},
        {" f (1)", true, " f ", {"1"}, {true}},
        {"a.b(1)", true, "a.b", {"1"}, {true}},
        {"f(1", false, "", {}, {}},
        {"(1)", false, "", {}, {}},
        {"f(1)x", false, "", {}, {}},
        {"f(g(1))", false, "", {}, {}},
        {"f", false, "", {}, {}},
        {"", false, "", {}, {}},
    };
    for (const Case& c : cases) {
        const lua::JavaScriptCall call = lua::WebViewLuaListener::parseCall(c.text);
        EXPECT_EQ(call.valid, c.valid) << c.text;
        EXPECT_EQ(call.functionName, c.name) << c.text;
        EXPECT_EQ(call.arguments, c.arguments) << c.text;
        EXPECT_EQ(call.isNumber, c.isNumber) << c.text;
    }
}

TEST_F(WebViewLuaTest, LinkCallbacksDecide) {
    run("h = WebView.new(0, 0, 1, 1)");
    // With no callback set, a click loads in the view (1).
    EXPECT_EQ(linkClicked("http://a/"), 1) << "no callback";
    struct Case {
        const char* body;
        int decision;
        const char* logged;
    };
    // Nothing returned, nil, or a non-number such as true decides 0. Numbers are cut down to whole
    // ones, so 2.5 gives 2. A number outside 0..2, or a raised error, logs one line and falls back
    // to 1.
    const Case cases[] = {
        {"", 0, nullptr},
        {"return nil", 0, nullptr},
        {"return WebView.DONT_LOAD_PAGE", 0, nullptr},
        {"return WebView.LOAD_PAGE_INTO_WEBVIEW", 1, nullptr},
        {"return WebView.LOAD_PAGE_INTO_EXTERNAL_BROWSER", 2, nullptr},
        {"return 2", 2, nullptr},
        {"return 2.5", 2, nullptr},
        {"return true", 0, nullptr},
        {"return 7", 1, "onWebViewLinkClicked: Unknown return code from onLinkClicked()"},
        {"return -1", 1, "onWebViewLinkClicked: Unknown return code from onLinkClicked()"},
        {"error('boom')", 1, "onWebViewLinkClicked: Error: boom"},
    };
    for (const Case& c : cases) {
        // The log is cleared for each case, so only that callback's lines are counted.
        m_log.lines.clear();
        run(std::string("h:setOnLinkClickedCallback(function(handle, url) ") + c.body + " end)");
        EXPECT_EQ(linkClicked("http://a/"), c.decision) << c.body;
        if (c.logged) {
            ASSERT_EQ(m_log.lines.size(), 1u) << c.body;
            EXPECT_THAT(m_log.lines[0], StartsWith(c.logged));
        } else {
            EXPECT_TRUE(m_log.lines.empty()) << c.body;
        }
    }
    // rawequal shows the callback receives h itself, with no __eq able to fake it.
    run(R"(h:setOnLinkClickedCallback(function(handle, url)
               same, got = rawequal(handle, h), url return 1 end))");
    // The url has 19 + 200 = 219 characters, and the callback must see only its first 150.
    const std::string url = "http://example.com/" + std::string(200, 'x');
    EXPECT_EQ(linkClicked(url), 1);
    EXPECT_EQ(global("same"), "boolean ");
    run("assert(same)");
    EXPECT_EQ(global("got"), "string " + url.substr(0, 150));
    // A non-function is stored without error, and clicks then decide 1, as with no callback.
    run("h:setOnLinkClickedCallback('not a function')");
    EXPECT_EQ(linkClicked("http://a/"), 1);
    // Set from a coroutine, called from the main thread.
    run(R"(coroutine.wrap(function()
               h:setOnLinkClickedCallback(function() return WebView.DONT_LOAD_PAGE end)
           end)())");
    EXPECT_EQ(linkClicked("http://a/"), 0);
}

TEST_F(WebViewLuaTest, PageLoadedCallbacks) {
    // The callback receives the handle, the success flag and the title, and records them in seen.
    run(R"(h = WebView.new(0, 0, 1, 1)
           h:setOnPageLoadedCallback(function(handle, ok, title)
               assert(rawequal(handle, h)) seen = tostring(ok) .. ' ' .. title end))");
    pf::WebView* v = view("h");
    v->getListener()->onWebViewPageLoaded(true, "News", *v);
    EXPECT_EQ(global("seen"), "string true News");
    v->getListener()->onWebViewPageLoaded(false, "", *v);
    EXPECT_EQ(global("seen"), "string false ");
    // An error in the callback is logged once under the listener's name and goes no further.
    run("h:setOnPageLoadedCallback(function() error('late') end)");
    v->getListener()->onWebViewPageLoaded(true, "x", *v);
    ASSERT_EQ(m_log.lines.size(), 1u);
    EXPECT_THAT(m_log.lines[0], StartsWith("onWebViewPageLoaded: Error: late"));
    // Setting nil removes the callback, so the next load neither calls anything nor adds a log
    // line.
    run("seen = nil h:setOnPageLoadedCallback(nil)");
    v->getListener()->onWebViewPageLoaded(true, "y", *v);
    EXPECT_EQ(global("seen"), "nil");
    EXPECT_EQ(m_log.lines.size(), 1u);
}

TEST_F(WebViewLuaTest, ReplacedAndForgottenCallbacksAreReleased) {
    // The weak-valued table held keeps a function only while something else refers to it. After
    // collection, a replaced callback, a callback cleared by nil, and the callback of a deleted
    // view must all be gone.
    run(R"(
        held = setmetatable({}, {__mode = 'v'})
        h = WebView.new(0, 0, 1, 1)
        local function f() end
        held.link, held.loaded = function() end, function() end
        h:setOnLinkClickedCallback(held.link)
        h:setOnPageLoadedCallback(held.loaded)
        h:setOnLinkClickedCallback(f)
        h:setOnPageLoadedCallback(nil)
        collectgarbage() collectgarbage()
        assert(held.link == nil and held.loaded == nil, 'replaced callbacks are kept')
        held.last = f
        f = nil
        h:delete()
        collectgarbage() collectgarbage()
        assert(held.last == nil, 'a deleted view keeps its callback')
    )");
}

TEST_F(WebViewLuaTest, PagesCallFunctionsOfTheAllowedTableOnly) {
    run(R"(
        a = {b = {f = function(...) got = {...} end}, x = 5}
        h = WebView.new(0, 0, 1, 1)
    )");
    // No table has been allowed yet, so page calls reach nothing.
    page("f(3, 'gold')");
    EXPECT_EQ(global("got"), "nil") << "no table allowed";
    struct Case {
        const char* path;
        const char* text;
        bool called;
    };
    // Empty parts of the path are skipped, so "a..b" and ".a.b." both lead to a.b. A path that
    // ends at a non-table, runs through a missing field or names an unknown global calls nothing.
    // A malformed call text calls nothing either. None of these cases log.
    const Case cases[] = {
        {"a.b", "f(3, 'gold')", true},    {"a..b", "f(3, 'gold')", true},
        {".a.b.", "f(3, 'gold')", true},  {"a.x", "f(3, 'gold')", false},
        {"a.y.b", "f(3, 'gold')", false}, {"nothing", "f(3, 'gold')", false},
        {"a.b", "f(3, 'gold'", false},
    };
    for (const Case& c : cases) {
        // got is reset each round, so only a call made in that round shows.
        run(std::string("got = nil h:allowCallsFromJavaScript('") + c.path + "')");
        page(c.text);
        EXPECT_EQ(global("got"), c.called ? "table " : "nil") << c.path;
    }
    EXPECT_TRUE(m_log.lines.empty());
    run("h:allowCallsFromJavaScript('a.b')");
    // Unquoted numbers are read in decimal, exponent and hex forms. Quoted texts stay strings,
    // even when empty. An unquoted non-number such as abc arrives as 0.
    page("f(3, 'gold', \"x y\", 1.5, -2e3, 0x10, abc, '')");
    run(R"(assert(#got == 8)
           assert(got[1] == 3 and got[2] == 'gold' and got[3] == 'x y' and got[4] == 1.5)
           assert(got[5] == -2000 and got[6] == 16 and got[7] == 0 and got[8] == ''))");
    // Number texts read the same in every locale.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        // A German locale writes the decimal separator as a comma; the C locale is restored before
        // the script checks the value. The case is skipped where setlocale cannot switch.
        page("f(1.5)");
        std::setlocale(LC_NUMERIC, "C");
        run("assert(got[1] == 1.5)");
    }
    // A name missing from an allowed table is logged as an error, unlike the path misses above.
    page("missing(1)");
    ASSERT_EQ(m_log.lines.size(), 1u);
    EXPECT_THAT(m_log.lines[0], StartsWith("onWebViewCallFromJavaScript: Error: "));
}

TEST_F(WebViewLuaTest, TheInterpretersOwnTablesAreRefused) {
    run(R"(
        called = 0
        local function mark() called = called + 1 end
        for _, t in ipairs{_G, os, io, package, string} do t.mark = mark end
        alias = os
        h = WebView.new(0, 0, 1, 1)
    )");
    for (const char* path : {"_G", "os", "io", "package", "string", "alias", "_G._G",
                             "package.loaded.os", "package.loaded", "."}) {
        m_log.lines.clear();
        run(std::string("h:allowCallsFromJavaScript('") + path + "')");
        page("mark()");
        EXPECT_EQ(global("called"), "number 0") << path;
        // For this path only the call count is checked, not the log.
        if (std::string(path) == "package.loaded") continue;  // a plain table
        ASSERT_EQ(m_log.lines.size(), 1u) << path;
        EXPECT_THAT(m_log.lines[0], HasSubstr("Refused the page's call of mark"));
    }
    // package.loaded is the script's to allow; it holds no functions.
    run("h:allowCallsFromJavaScript('debug')");
    page("mark()");
    EXPECT_EQ(global("called"), "number 0");
}

// What a table's metatable leads to is not the table's: a page calls only
// functions that are the allowed table's own fields.
TEST_F(WebViewLuaTest, PagesReachOnlyTheAllowedTablesOwnFunctions) {
    // The marker file is removed first, so its absence at the end shows that os.execute never ran.
    // The script file would set ranFile if dofile ran.
    const std::string marker = std::string(::testing::TempDir()) + "webview-page-marker";
    std::remove(marker.c_str());
    const std::string script = marker + ".lua";
    {
        std::FILE* file = std::fopen(script.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("ranFile = true", file);
        std::fclose(file);
    }
    // probe reaches os only through __index. api has its own function ping, a number x and a
    // callable table, and reaches _G through its metatable. secret is a global.
    run(R"(
        probe = setmetatable({}, {__index = os})
        api = setmetatable({ping = function(...) got = {...} end, x = 5,
                            callable = setmetatable({}, {__call = function() called = true end})},
                           {__index = _G})
        function secret() called = true end
        h = WebView.new(0, 0, 1, 1)
    )");
    // The module idiom of Lua 5.1: the module's table sees the globals.
    run("module('mymod', package.seeall)");
    // module leaves the global mymod as a table whose globals come through package.seeall.
    ASSERT_EQ(global("mymod"), "table ");
    struct Case {
        const char* path;
        std::string text;
    };
    // Each case names a function that exists only behind a metatable, or a field that is not a
    // plain function.
    const Case cases[] = {
        {"probe", "execute('touch " + marker + "')"},
        {"mymod", "dofile('" + script + "')"},
        {"mymod", "secret()"},
        {"mymod", "collectgarbage('stop')"},
        {"api", "execute('touch " + marker + "')"},
        {"api", "secret()"},
        {"api", "x()"},
        {"api", "callable()"},
    };
    for (const Case& c : cases) {
        m_log.lines.clear();
        run(std::string("h:allowCallsFromJavaScript('") + c.path + "')");
        page(c.text);
        // Each refusal logs one line naming the function and the path; for "secret()" the name is
        // the text before the first '(', which is "secret".
        ASSERT_EQ(m_log.lines.size(), 1u) << c.path << " " << c.text;
        EXPECT_THAT(m_log.lines[0],
                    HasSubstr(std::string("Refused the page's call of ") +
                              c.text.substr(0, c.text.find('(')) + ": the allowed table " + c.path +
                              " has no function of that name"));
    }
    // A nonzero result from access with F_OK means the marker file does not exist.
    EXPECT_NE(access(marker.c_str(), F_OK), 0) << "a page ran os.execute";
    EXPECT_EQ(global("ranFile"), "nil");
    EXPECT_EQ(global("called"), "nil");
    // The table's own function works as before.
    m_log.lines.clear();
    run("h:allowCallsFromJavaScript('api')");
    page("ping(7, 'x')");
    EXPECT_TRUE(m_log.lines.empty());
    run("assert(got[1] == 7 and got[2] == 'x')");
    std::remove(script.c_str());
}

TEST_F(WebViewLuaTest, AViewDeletedInItsOwnCallbackGoesAfterIt) {
    run(R"(
        h = WebView.new(0, 0, 1, 1)
        h:setOnLinkClickedCallback(function(handle)
            handle:delete()
            ok, message = pcall(handle.show, handle)
            return 0
        end)
    )");
    pf::WebView* v = view("h");
    pf::WebViewListener* l = v->getListener();
    // The view and its listener are still there while the report returns.
    EXPECT_EQ(l->onWebViewLinkClicked("http://a/", *v), 0);
    run("assert(not ok and message:find('deleted or unknown'))");
    EXPECT_THAT(failure("h:show()"), HasSubstr("deleted or unknown view"));

    run(R"(
        h = WebView.new(0, 0, 1, 1)
        api = {bye = function() h:delete() h:delete() end}
        h:allowCallsFromJavaScript('api')
        h:setOnPageLoadedCallback(function(handle) handle:delete() end)
        g = WebView.new(0, 0, 1, 1)
        g:setOnPageLoadedCallback(function(handle) handle:delete() end)
    )");
    // bye deletes h twice; the second delete raises inside the script, and the binding logs it as
    // one line.
    page("bye()");
    ASSERT_EQ(m_log.lines.size(), 1u) << "the second delete fails in the script";
    EXPECT_THAT(m_log.lines[0], HasSubstr("deleted or unknown view"));
    pf::WebView* g = view("g");
    // g's page-loaded callback deletes g, and afterwards its handle must be refused.
    g->getListener()->onWebViewPageLoaded(true, "", *g);
    EXPECT_THAT(failure("g:hide()"), HasSubstr("deleted or unknown view"));
}

TEST_F(WebViewLuaTest, FailingCallsLeaveTheStackAsItWas) {
    // The allowed path is set before api exists, so it is resolved when the page calls, which then
    // runs the raising __index.
    run(R"(
        h = WebView.new(0, 0, 1, 1)
        h:setOnLinkClickedCallback(function() error({}) end)
        h:setOnPageLoadedCallback(function() error('x') end)
        h:allowCallsFromJavaScript('api')
        api = setmetatable({}, {__index = function() error('no such function') end})
    )");
    // A value is left below the listener calls, so the checks catch a stray pop as well as a stray
    // push.
    lua_pushstring(lua(), "below");
    const int top = lua_gettop(lua());
    pf::WebView* v = view("h");
    pf::WebViewListener* l = v->getListener();
    // Each round has three logging paths: the table error, the string error and the raising
    // __index. The malformed "f(" logs nothing, as malformed calls did earlier, so the expected
    // count is 100 × 3 = 300.
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(l->onWebViewLinkClicked("http://a/", *v), 1);
        l->onWebViewPageLoaded(true, "t", *v);
        l->onWebViewCallFromJavaScript("f(1)", *v);
        l->onWebViewCallFromJavaScript("f(", *v);
    }
    EXPECT_EQ(lua_gettop(lua()), top);
    EXPECT_STREQ(lua_tostring(lua(), -1), "below");
    EXPECT_EQ(m_log.lines.size(), 300u);
}

TEST_F(WebViewLuaTest, ViewsGoWithTheirBinding) {
    run("h = WebView.new(0, 0, 1, 1) h:setOnLinkClickedCallback(function() end)");
    // Destroying the binding must clear s_instance and make every existing handle refused. The
    // WebView table stays in the state, but new then fails with "gone".
    m_binding.reset();
    EXPECT_EQ(lua::WebViewLuaInterface::s_instance, nullptr);
    EXPECT_THAT(failure("h:show()"), HasSubstr("deleted or unknown view"));
    EXPECT_THAT(failure("WebView.new(0, 0, 1, 1)"), HasSubstr("gone"));
    // A new binding for the state serves it again.
    m_binding.reset(new lua::WebViewLuaInterface(nullptr, &m_state));
    run("h = WebView.new(0, 0, 1, 1) h:show()");
}

}  // namespace
