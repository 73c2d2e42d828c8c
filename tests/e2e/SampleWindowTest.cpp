// The sample game in a real window, on an X server of the test's own: a
// window destroyed from outside, or the server going away (with a web view
// shown or not), ends the run as closing the window does, with the game's
// saves written, and the end of the run says which it was.

#include "GameRuns.h"
#include "GameWindow.h"
#include "SampleLevel.h"
#include "Shots.h"

#include "../framework/Xvfb.h"

#include <framework/linux/RunSummary.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>

#include <X11/Xlib.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <vector>

namespace fs = std::filesystem;

using namespace e2e;

namespace {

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
    ASSERT_TRUE(hasXTest(display));
    const SampleLevel level = readSampleLevel();
    ASSERT_EQ(level.problem, "");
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
    // The window is as large as the view: its pixels are the view's. The
    // character on its sling, pulled back and let go.
    Pointer(display, window).pull(level.slingX, level.slingY, level.slingX - 44, level.slingY + 20);
    EXPECT_TRUE(waitForLog(started, "Screenshot of frame " + frame + " written")) << started.log;
    askToClose(display, window);
    XCloseDisplay(display);
    const GameRun windowed = finish(started);
    ASSERT_EQ(windowed.status, 0) << windowed.log;
    EXPECT_FALSE(windowed.logs("does not repeat the run exactly")) << windowed.log;
    const std::string recorded = readText(replay);
    EXPECT_THAT(recorded, ::testing::HasSubstr(" down " + std::to_string(level.slingX) + " " +
                                               std::to_string(level.slingY) + "\n"));
    EXPECT_THAT(recorded, ::testing::HasSubstr(" step "));

    const GameRun replayed =
        play({"--data", DATA, "--key-file", KEYS, "--save", folder + "/replay-saves", "--replay",
              replay, "--summary", folder + "/replay-summary.txt", "--screenshot",
              folder + "/replay.png", "--screenshot-frames", frame});
    ASSERT_EQ(replayed.status, 0) << replayed.log;
    const std::string summary =
        framework::RunSummary::withoutTimings(readText(folder + "/window-summary.txt"));
    EXPECT_THAT(summary, ::testing::HasSubstr("blocks destroyed: "));
    EXPECT_EQ(summary,
              framework::RunSummary::withoutTimings(readText(folder + "/replay-summary.txt")))
        << recorded;
    EXPECT_TRUE(readBytes(folder + "/window.png") == readBytes(folder + "/replay.png"))
        << "the frames differ: " << folder;
}

}  // namespace
