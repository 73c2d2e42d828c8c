// The sample game in a real window, on an X server of the test's own: a
// window destroyed from outside, or the server going away (with a web view
// shown or not), ends the run as closing the window does, with the game's
// saves written, and the end of the run says which it was.

#include "GameRuns.h"

#include "../framework/Xvfb.h"

#include <lua/LuaState.h>
#include <lua/LuaTable.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

using namespace e2e;

namespace {

// The windows shown on the server's screen (no window manager runs, so the
// program's windows are children of the root), once there are at least as
// many as asked for; fewer after the guard's time.
std::vector<Window> shownWindows(Display* display, size_t wanted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::vector<Window> shown;
    while (std::chrono::steady_clock::now() < deadline) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        shown.clear();
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count; ++i) {
                XWindowAttributes attributes;
                if (XGetWindowAttributes(display, children[i], &attributes) &&
                    attributes.map_state == IsViewable)
                    shown.push_back(children[i]);
            }
            XFree(children);
        }
        if (shown.size() >= wanted) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return shown;
}

// The first window shown, or 0 after the guard's time.
Window shownWindow(Display* display) {
    const std::vector<Window> shown = shownWindows(display, 1);
    return shown.empty() ? 0 : shown.front();
}

struct Loss {
    const char* what;
    // Done to the program's window, from the test's own connection, which
    // is closed after.
    std::function<void(Display*, Window)> act;
    bool stopServer;
    const char* message;
};

// As a window manager asks a window to close.
void askToClose(Display* display, Window window) {
    XEvent event;
    std::memset(&event, 0, sizeof(event));
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

TEST(SampleGameWindow, ALostWindowOrDisplayEndsTheRunAsAClose) {
    const Loss losses[] = {
        {"the window closed", askToClose, false, "The run ends: the window was closed\n"},
        {"the window destroyed from outside",
         [](Display* display, Window window) {
             XDestroyWindow(display, window);
             XSync(display, False);
         },
         false, ": the window was destroyed from outside\n"},
        {"the X server gone", [](Display*, Window) {}, true,
         "The run ends: the window is lost: the connection to the X server of display :"},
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
        EXPECT_TRUE(run.logs("[INFO] (Shell): The run ends: the window ")) << run.log;
        EXPECT_TRUE(run.logs(loss.message)) << run.log;
        EXPECT_FALSE(run.logs("X Error of failed request")) << run.log;
        lua::LuaState state;
        lua::LuaTable settings(&state);
        ASSERT_TRUE(readSave(saves + "/settings.lua", settings, &why)) << why << "\n" << run.log;
        EXPECT_EQ(settings.getNumber("plays"), 1.f);
    }
}

// The web views' toolkit puts X handlers of its own over the shell's as it
// starts, which would end the process at once when the server goes: with a
// view shown, the loss still ends the run in order.
TEST(SampleGameWindow, TheServerGoneWhileAWebViewIsShownEndsTheRunInOrder) {
    shelltest::Xvfb server;
    std::string why;
    if (!server.start("", &why)) GTEST_SKIP() << "Xvfb could not start: " << why;
    const std::string folder = newFolder("web-view");
    // Shows a view the first time it runs, and defines the materials as the
    // sample's does.
    const std::string data = dataWithMaterials(
        folder,
        "if _G then _G.shownView = _G.WebView.new(0, 0, 240, 160) _G.shownView:show() end\n" +
            readText(std::string(KB_SAMPLE_DIR) + "/scripts/materials.lua"));
    ASSERT_FALSE(data.empty());
    const std::string saves = folder + "/saves";
    fs::create_directories(saves);
    Display* display = XOpenDisplay(server.display().c_str());
    ASSERT_NE(display, nullptr);
    Started started =
        start({"--window", "--verbose", "--data", data, "--key-file", KEYS, "--save", saves},
              {"DISPLAY=" + server.display(),
               "DBUS_SESSION_BUS_ADDRESS=unix:path=" + folder + "/no-bus", "NO_AT_BRIDGE=1"});
    EXPECT_TRUE(waitForLog(started, "Summary level: level1")) << started.log;
    // The game's window and the view's.
    EXPECT_EQ(shownWindows(display, 2).size(), 2u) << started.log;
    XCloseDisplay(display);
    server.stop();
    const GameRun run = finish(started);
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_TRUE(
        run.logs("[INFO] (Shell): The run ends: the window is lost: the connection to the "
                 "X server of display " +
                 server.display() + " was lost"))
        << run.log;
    lua::LuaState state;
    lua::LuaTable settings(&state);
    ASSERT_TRUE(readSave(saves + "/settings.lua", settings, &why)) << why << "\n" << run.log;
    EXPECT_EQ(settings.getNumber("plays"), 1.f);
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

namespace {

// The summary without the timings, which depend on the machine.
std::string withoutTimings(const std::string& summary) {
    std::istringstream lines(summary);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, 20, "start to first frame") != 0 &&
            line.compare(0, 9, "frame CPU") != 0)
            kept += line + "\n";
    return kept;
}

// A shot played by hand in the window, with the recorder on, replays headless
// to the same summary and the same frame: the pointer moves and the button
// comes through the X server (XTest), and the window's frames follow the
// clock.
TEST(SampleGameWindow, AShotPlayedInTheWindowReplaysHeadlessToTheSameSummaryAndFrame) {
    shelltest::Xvfb server;
    std::string why;
    if (!server.start("", &why)) GTEST_SKIP() << "Xvfb could not start: " << why;
    Display* display = XOpenDisplay(server.display().c_str());
    ASSERT_NE(display, nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(display, &event, &error, &major, &minor));
    const std::string folder = newFolder("recorded-shot");
    const std::string replay = folder + "/shot.txt";
    const std::string frame = "240";
    Started started = start({"--window", "--verbose", "--data", DATA, "--key-file", KEYS, "--save",
                             folder + "/window-saves", "--record-replay", replay, "--summary",
                             folder + "/window-summary.txt", "--screenshot", folder + "/window.png",
                             "--screenshot-frames", frame},
                            {"DISPLAY=" + server.display(),
                             "DBUS_SESSION_BUS_ADDRESS=unix:path=" + folder + "/no-bus"});
    ASSERT_TRUE(waitForLog(started, "Summary level: level1")) << started.log;
    const Window window = shownWindow(display);
    ASSERT_NE(window, 0u) << started.log;
    // The window is as large as the view: its pixels are the view's.
    int left = 0, top = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &left, &top, &child);
    auto moveTo = [&](int x, int y) {
        XTestFakeMotionEvent(display, -1, left + x, top + y, 0);
        XFlush(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    };
    // The character on its sling, pulled back and let go.
    moveTo(80, 200);
    XTestFakeButtonEvent(display, 1, True, 0);
    for (int step = 1; step <= 4; ++step) moveTo(80 - 11 * step, 200 + 5 * step);
    XTestFakeButtonEvent(display, 1, False, 0);
    XFlush(display);
    EXPECT_TRUE(waitForLog(started, "Screenshot of frame " + frame + " written")) << started.log;
    askToClose(display, window);
    XCloseDisplay(display);
    const GameRun windowed = finish(started);
    ASSERT_EQ(windowed.status, 0) << windowed.log;
    EXPECT_FALSE(windowed.logs("does not repeat the run exactly")) << windowed.log;
    const std::string recorded = readText(replay);
    EXPECT_THAT(recorded, ::testing::HasSubstr(" down 80 200\n"));
    EXPECT_THAT(recorded, ::testing::HasSubstr(" step "));

    const GameRun replayed =
        play({"--data", DATA, "--key-file", KEYS, "--save", folder + "/replay-saves", "--replay",
              replay, "--summary", folder + "/replay-summary.txt", "--screenshot",
              folder + "/replay.png", "--screenshot-frames", frame});
    ASSERT_EQ(replayed.status, 0) << replayed.log;
    const std::string summary = withoutTimings(readText(folder + "/window-summary.txt"));
    EXPECT_THAT(summary, ::testing::HasSubstr("blocks destroyed: "));
    EXPECT_EQ(summary, withoutTimings(readText(folder + "/replay-summary.txt"))) << recorded;
    EXPECT_TRUE(readBytes(folder + "/window.png") == readBytes(folder + "/replay.png"))
        << "the frames differ: " << folder;
}

}  // namespace
