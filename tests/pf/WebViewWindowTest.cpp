// A view over the shell's window: a window of its own on the X server, at the
// view's rectangle as the game's window shows its frame, following the
// window, and letting the pointer through while hidden.

#include "WebKitEnvironment.h"

#include <framework/linux/SDLWebViewHost.h>
#include <framework/linux/SDLWindow.h>
#include <pf/common/WebView.h>
#include <pf/linux/WebViewHost.h>

#include <io/ByteArrayInputStream.h>
#include <lang/Ptr.h>
#include <lua/LuaState.h>
#include <lua/WebViewLuaInterface.h>

#include "linux/WebViewImpl_linux.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using pftest::waitFor;

// Screen rectangle in pixels. Equality compares all four fields, so a test can match onScreen
// against expected in one comparison.
struct Box {
    int x, y, width, height;
    bool operator==(const Box& other) const {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
};

// Prints as WIDTHxHEIGHT+X+Y. A 100x80 box at 52,90 shows as 100x80+52+90, so a failed assertion
// prints both rectangles readably.
std::ostream& operator<<(std::ostream& out, const Box& box) {
    return out << box.width << "x" << box.height << "+" << box.x << "+" << box.y;
}

// Each test gets a started SDL window "game" of 400x300 that shows a 200x150 frame. It also gets a
// second X connection, m_x, used only to look at windows from outside, as any other client sees
// them.
class WebViewWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(m_window.start(&why)) << why;
        m_window.open("game", 400, 300);
        // Half the window's size: the window shows it twice as large.
        m_window.show(m_frame.data(), 200, 150);
        // This connection is only read from. It queries geometry and shapes without going through
        // the views' or the game window's connections.
        m_x = XOpenDisplay(nullptr);
        ASSERT_NE(m_x, nullptr);
    }
    void TearDown() override {
        // Guarded because an ASSERT in SetUp can return before the display is opened, leaving m_x
        // null.
        if (m_x) XCloseDisplay(m_x);
    }

    // Looked up by id on every call instead of being kept.
    SDL_Window* sdl() const { return SDL_GetWindowFromID(m_window.id()); }
    // Where the game's window is, and so where a frame rectangle shows.
    Box expected(int x, int y, int width, int height, int scale) const {
        // The 200x150 frame is centred in the window at the scale the caller passes. For a 400x300
        // window at scale 2, both offsets are 0, so the rectangle (10,20,50,40) maps to left+20,
        // top+40, 100x80. At 800x600 and scale 4 it maps to left+40, top+80, 200x160.
        int left = 0, top = 0, windowWidth = 0, windowHeight = 0;
        SDL_GetWindowPosition(sdl(), &left, &top);
        SDL_GetWindowSize(sdl(), &windowWidth, &windowHeight);
        const int offsetX = (windowWidth - 200 * scale) / 2,
                  offsetY = (windowHeight - 150 * scale) / 2;
        return Box{left + offsetX + x * scale, top + offsetY + y * scale, width * scale,
                   height * scale};
    }
    // Gives the window's origin in root coordinates and its size. If the attributes can't be read,
    // it returns a box no expected one equals, so settles keeps waiting.
    Box onScreen(unsigned long window) const {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_x, window, &attributes)) return Box{-1, -1, -1, -1};
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(m_x, window, DefaultRootWindow(m_x), 0, 0, &x, &y, &child);
        return Box{x, y, attributes.width, attributes.height};
    }
    // Counts the rectangles of the window's bounding or input shape, as chosen by kind. A count of
    // 0 means an empty shape: nothing shown, or the pointer passes through. The list is only
    // counted, then freed.
    int shapeRectangles(unsigned long window, int kind) const {
        int count = 0, ordering = 0;
        XRectangle* rectangles = XShapeGetRectangles(m_x, window, kind, &count, &ordering);
        if (rectangles) XFree(rectangles);
        return count;
    }
    // Runs both the toolkit's loop and the game window's events.
    bool settles(const std::function<bool()>& done) {
        // Every poll pumps SDL so the game window handles its moves and resizes. XSync then waits
        // for the server, so done() reads its current state. waitFor decides how often and how
        // long to retry.
        return waitFor([&] {
            SDL_PumpEvents();
            XSync(m_x, False);
            return done();
        });
    }

    framework::SDLWindow m_window;
    // Four zeroed bytes per pixel of the 200x150 frame handed to show in SetUp.
    std::vector<unsigned char> m_frame = std::vector<unsigned char>(200 * 150 * 4, 0);
    Display* m_x = nullptr;
};

TEST_F(WebViewWindowTest, AViewStandsOverTheGamesWindowAndFollowsIt) {
    // The host must exist before the view is made, or the view is not placed over the game window.
    framework::SDLWebViewHost host(m_window);
    ASSERT_NE(host.x11Window(), 0u);
    lang::Ptr<pf::WebView> view = new pf::WebView(10, 20, 50, 40);
    ASSERT_TRUE(view->impl().overGameWindow());
    // The view's X window appears later, so its id is awaited before being read.
    ASSERT_TRUE(settles([&] { return view->impl().x11Window() != 0; }));
    const unsigned long window = view->impl().x11Window();
    ASSERT_TRUE(settles([&] { return onScreen(window) == expected(10, 20, 50, 40, 2); }))
        << onScreen(window) << " rather than " << expected(10, 20, 50, 40, 2);

    // Hidden, it has neither pixels nor pointer input of its own.
    EXPECT_EQ(shapeRectangles(window, ShapeBounding), 0);
    EXPECT_EQ(shapeRectangles(window, ShapeInput), 0);
    // Showing must bring alpha to 1 and give both shapes rectangles.
    view->show();
    ASSERT_TRUE(settles([&] {
        return view->impl().alpha() == 1.f && shapeRectangles(window, ShapeInput) > 0 &&
               shapeRectangles(window, ShapeBounding) > 0;
    }));
    // Hiding drops alpha to 0 at once, checked without waiting. Emptying the input shape still
    // needs the loops to run.
    view->hide();
    EXPECT_EQ(view->impl().alpha(), 0.f);
    EXPECT_TRUE(settles([&] { return shapeRectangles(window, ShapeInput) == 0; }));

    // A move keeps the window's size, so the scale stays 2 and only the position changes.
    SDL_SetWindowPosition(sdl(), 300, 200);
    ASSERT_TRUE(settles([&] { return onScreen(window) == expected(10, 20, 50, 40, 2); }))
        << onScreen(window) << " rather than " << expected(10, 20, 50, 40, 2);
    // Doubling the window's size doubles the scale from 2 to 4.
    m_window.resize(800, 600);
    ASSERT_TRUE(settles([&] { return onScreen(window) == expected(10, 20, 50, 40, 4); }))
        << onScreen(window) << " rather than " << expected(10, 20, 50, 40, 4);
}

// Made before any host exists: it stays off the game window with no X window. A host is current
// only for its own lifetime.
TEST_F(WebViewWindowTest, WithoutTheHostViewsAreDrawnOffScreen) {
    lang::Ptr<pf::WebView> view = new pf::WebView(0, 0, 50, 40);
    EXPECT_FALSE(view->impl().overGameWindow());
    EXPECT_EQ(view->impl().x11Window(), 0u);
    {
        framework::SDLWebViewHost host(m_window);
        EXPECT_EQ(pf::WebViewHost::current(), &host);
    }
    EXPECT_EQ(pf::WebViewHost::current(), nullptr);
}

TEST_F(WebViewWindowTest, AScriptOpensAPageOverTheGameAndThePageCallsItBack) {
    framework::SDLWebViewHost host(m_window);
    lua::LuaState state;
    // The script's reply function is reachable from the page through
    // allowCallsFromJavaScript('api'). It stores the page's arguments and document title in the
    // global answer.
    lua::WebViewLuaInterface binding(nullptr, &state);
    const std::string code = R"(
        api = {reply = function(n, s)
            answer = view:executeJavaScript("'" .. s .. n .. " over ' + document.title")
        end}
        view = WebView.new(0, 0, 200, 150)
        view:allowCallsFromJavaScript('api')
        view:loadLocalPage('data/lua.html')
        view:show()
    )";
    // The globals are read right after compiling, so the script's view must already exist by then.
    io::ByteArrayInputStream in(code.data(), int(code.size()));
    state.compile(in, "window.lua", nullptr);
    lua_State* lua = state.luaState();
    lua_getglobal(lua, "view");
    // Maps the Lua value at the stack top to its listener. The pop then leaves the stack as it
    // was.
    lua::WebViewLuaListener* listener = lua::WebViewLuaInterface::find(lua, -1);
    lua_pop(lua, 1);
    ASSERT_NE(listener, nullptr);
    pf::WebView* view = listener->webView;
    EXPECT_TRUE(view->impl().overGameWindow());
    std::string answer;
    // answer stays empty until the page calls api.reply. Each poll reads the global afresh and
    // also waits for the view to be fully shown.
    ASSERT_TRUE(settles([&] {
        lua_getglobal(lua, "answer");
        answer = lua_isstring(lua, -1) ? lua_tostring(lua, -1) : "";
        lua_pop(lua, 1);
        return !answer.empty() && view->impl().alpha() == 1.f;
    }));
    EXPECT_EQ(answer, "gold3 over Lua page");
    // The whole frame, as the window shows it.
    EXPECT_EQ(onScreen(view->impl().x11Window()), expected(0, 0, 200, 150, 2));
}

}  // namespace
