// The sample game in a real window, on an X server of the test's own: a
// window destroyed from outside, or the server going away, ends the run as
// closing the window does, with the game's saves written.

#include "GameRuns.h"

#include "../framework/Xvfb.h"

#include <lua/LuaState.h>
#include <lua/LuaTable.h>

#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace e2e;

namespace {

// The first window shown on the server's screen (no window manager runs, so
// the program's window is a child of the root), or 0 after the guard's time.
Window shownWindow(Display* display) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        Window shown = 0;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !shown; ++i) {
                XWindowAttributes attributes;
                if (XGetWindowAttributes(display, children[i], &attributes) &&
                    attributes.map_state == IsViewable)
                    shown = children[i];
            }
            XFree(children);
        }
        if (shown) return shown;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

struct Loss {
    const char* what;
    // Done to the program's window, from the test's own connection, which
    // is closed after.
    std::function<void(Display*, Window)> act;
    bool stopServer;
    const char* message;
};

TEST(SampleGameWindow, ALostWindowOrDisplayEndsTheRunAsAClose) {
    const Loss losses[] = {
        {"the window destroyed from outside",
         [](Display* display, Window window) {
             XDestroyWindow(display, window);
             XSync(display, False);
         },
         false, ": the window was destroyed from outside"},
        {"the X server gone", [](Display*, Window) {}, true,
         "The window is lost: the connection to the X server of display :"},
    };
    for (const Loss& loss : losses) {
        SCOPED_TRACE(loss.what);
        shelltest::Xvfb server;
        std::string why;
        if (!server.start("", &why)) GTEST_SKIP() << "Xvfb could not start: " << why;
        Display* display = XOpenDisplay(server.display().c_str());
        ASSERT_NE(display, nullptr);
        const std::string saves = newFolder(std::string("window-") + loss.what);
        // Our X server has no session bus: nothing may reach the user's.
        Started started =
            start({"--window", "--verbose", "--data", DATA, "--key-file", KEYS, "--save", saves},
                  {"DISPLAY=" + server.display(),
                   "DBUS_SESSION_BUS_ADDRESS=unix:path=" + saves + "/no-bus"});
        // Once the level is up the game has something to save.
        EXPECT_TRUE(waitForLog(started, "Summary level: level1")) << started.log;
        const Window window = shownWindow(display);
        EXPECT_NE(window, 0u);
        if (window) loss.act(display, window);
        XCloseDisplay(display);
        if (loss.stopServer) server.stop();
        const GameRun run = finish(started);
        EXPECT_EQ(run.status, 0) << run.log;
        EXPECT_TRUE(run.logs("The window is lost: ")) << run.log;
        EXPECT_TRUE(run.logs(loss.message)) << run.log;
        EXPECT_TRUE(run.logs("The run ends as when the window is closed")) << run.log;
        EXPECT_FALSE(run.logs("X Error of failed request")) << run.log;
        lua::LuaState state;
        lua::LuaTable settings(&state);
        ASSERT_TRUE(readSave(saves + "/settings.lua", settings, &why)) << why << "\n" << run.log;
        EXPECT_EQ(settings.getNumber("plays"), 1.f);
    }
}

// With DISPLAY naming a display where no server listens, --window says
// which display cannot be opened and why, and nothing else complains: the
// drivers of displays the environment does not name are not tried.
TEST(SampleGameWindow, ADisplayWithoutAServerIsNamedWithTheReason) {
    int number = 99;
    while (access(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), F_OK) == 0) ++number;
    const std::string display = ":" + std::to_string(number);
    const std::string saves = newFolder("no-server");
    const GameRun run =
        finish(start({"--window", "--data", DATA, "--key-file", KEYS, "--save", saves},
                     {"DISPLAY=" + display, "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR="}));
    EXPECT_EQ(run.status, 1) << run.log;
    EXPECT_TRUE(
        run.logs("[ERROR] (Shell): Start-up failed: No window can be opened: the X display " +
                 display + " cannot be opened: no X server listens at /tmp/.X11-unix/X" +
                 std::to_string(number) + " (No such file or directory)\n"))
        << run.log;
    EXPECT_FALSE(run.logs("XDG_RUNTIME_DIR")) << run.log;
    EXPECT_FALSE(run.logs("offscreen")) << run.log;
}

}  // namespace
