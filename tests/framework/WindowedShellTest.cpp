// The shell in a real window on an X server of its own (Xvfb), whose screen
// is mirrored into a file so the test can look at what the window shows.

#include "ShellSupport.h"
#include "Xvfb.h"

#include <framework/linux/Replay.h>
#include <framework/linux/SDLInput.h>
#include <framework/linux/SDLWindow.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <thread>

extern char** environ;

using framework::App;
using framework::LinuxShell;
using framework::Replay;
using framework::SDLInput;
using shelltest::RGBA;
using shelltest::Xvfb;
using ::testing::ElementsAre;

namespace {

// One pixel of the screen from the server's XWD file.
RGBA screenPixel(const std::string& file, int x, int y) {
    std::ifstream in(file, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto field = [&](int i) -> uint32_t {
        if (data.size() < size_t(i + 1) * 4) return 0;
        const unsigned char* p = reinterpret_cast<const unsigned char*>(data.data()) + i * 4;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
    const uint32_t headerSize = field(0), byteOrder = field(7), bitsPerPixel = field(11),
                   bytesPerLine = field(12), redMask = field(14), greenMask = field(15),
                   blueMask = field(16), colours = field(19);
    const size_t offset = headerSize + colours * 12 + size_t(y) * bytesPerLine + size_t(x) * 4;
    if (bitsPerPixel != 32 || data.size() < offset + 4) return RGBA{-1, -1, -1, -1};
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data.data()) + offset;
    const uint32_t v =
        byteOrder == 0
            ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
            : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    auto channel = [v](uint32_t mask) {
        if (!mask) return 0;
        int shift = 0;
        while (!((mask >> shift) & 1)) ++shift;
        return int((v & mask) >> shift);
    };
    return RGBA{channel(redMask), channel(greenMask), channel(blueMask), 255};
}

SDL_Event windowEvent(Uint32 window, Uint8 what) {
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = window;
    e.window.event = what;
    return e;
}

SDL_Event button(Uint32 window, Uint32 type, Uint8 which, int x, int y) {
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = type;
    e.button.windowID = window;
    e.button.button = which;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event motion(Uint32 window, int x, int y) {
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = window;
    e.motion.state = SDL_BUTTON_LMASK;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

SDL_Event key(Uint32 window, Uint32 type, SDL_Keycode sym) {
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = type;
    e.key.windowID = window;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    return e;
}

SDL_Event wheel(Uint32 window, int y, bool flipped) {
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = window;
    e.wheel.y = y;
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    return e;
}

SDL_Event finger(Uint32 window, Uint32 type, float x, float y,
                 SDL_FingerID id = 0x7FFFFFFF12345678LL) {
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = type;
    e.tfinger.windowID = window;
    e.tfinger.touchId = 7;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

SDL_Event displayOrientation(int orientation) {
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = SDL_DISPLAYEVENT;
    e.display.event = SDL_DISPLAYEVENT_ORIENTATION;
    e.display.data1 = orientation;
    return e;
}

class WindowedShellTest : public shelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        std::string why;
        m_fbdir = folder / "fb";
        ASSERT_EQ(0, mkdir(m_fbdir.c_str(), 0700));
        if (!m_xvfb.start(m_fbdir, &why)) GTEST_SKIP() << "Xvfb could not start: " << why;
        const char* before = std::getenv("DISPLAY");
        m_hadDisplay = before != nullptr;
        if (before) m_display = before;
        setenv("DISPLAY", m_xvfb.display().c_str(), 1);
        // Our X server has no session bus: SDL must not reach the user's, nor
        // have D-Bus try to launch one for it.
        const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        m_hadBus = bus != nullptr;
        if (bus) m_bus = bus;
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + folder / "no-bus").c_str(), 1);
    }
    void TearDown() override {
        if (m_hadDisplay)
            setenv("DISPLAY", m_display.c_str(), 1);
        else
            unsetenv("DISPLAY");
        if (m_hadBus)
            setenv("DBUS_SESSION_BUS_ADDRESS", m_bus.c_str(), 1);
        else
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ShellTest::TearDown();
    }

    LinuxShell::Options windowed() const {
        LinuxShell::Options options = headless();
        options.mode = LinuxShell::WINDOWED;
        options.frames = -1;
        return options;
    }

    Uint32 windowId() const { return shell->window()->id(); }
    void push(SDL_Event e) { SDL_PushEvent(&e); }

    RGBA onScreen(int x, int y) const {
        int left = 0, top = 0;
        SDL_GetWindowPosition(SDL_GetWindowFromID(shell->window()->id()), &left, &top);
        return screenPixel(m_fbdir + "/Xvfb_screen0", left + x, top + y);
    }

    void draw() {
        gr::Context* context = shell->driver().context();
        context->clear(0xFFFF0000, true, false, false);
        context->fillRect2D(0xFF0000FF, 100, 50, 60, 40);
        context->present();
    }

    Xvfb m_xvfb;
    std::string m_fbdir;
    std::string m_display;
    bool m_hadDisplay = false;
    std::string m_bus;
    bool m_hadBus = false;
};

TEST_F(WindowedShellTest, OpensDrawsIntoTheWindowAndClosesInOrder) {
    bool windowedRun = false;
    RGBA background{}, rect{}, outside{};
    onUpdate = [&] {
        // What the window shows now is the frame before.
        if (updates == 5) {
            windowedRun = shell->windowed();
            background = onScreen(10, 10);
            rect = onScreen(130, 70);
            outside = onScreen(479, 319);
            push(windowEvent(windowId(), SDL_WINDOWEVENT_CLOSE));
        }
        draw();
    };
    ASSERT_EQ(0, run(windowed())) << messages.all();
    EXPECT_TRUE(windowedRun);
    EXPECT_EQ(5, updates);
    EXPECT_EQ((RGBA{255, 0, 0, 255}), background);
    EXPECT_EQ((RGBA{0, 0, 255, 255}), rect);
    EXPECT_EQ((RGBA{255, 0, 0, 255}), outside);
    const std::vector<std::string> all = calls();
    EXPECT_THAT(std::vector<std::string>(all.end() - 3, all.end()),
                ElementsAre("activate 0", "activateAudio 0", "~app"));
}

TEST_F(WindowedShellTest, EventsBecomeTouchesKeysActivationAndTheEnd) {
    onUpdate = [&] {
        const Uint32 w = windowId();
        if (updates == 2) {
            push(button(w, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 50));
            push(motion(w, 120, 60));
            // Ctrl adds the mirrored second finger while the button is down.
            push(key(w, SDL_KEYDOWN, SDLK_LCTRL));
            push(motion(w, 130, 70));
            push(key(w, SDL_KEYUP, SDLK_LCTRL));
            push(button(w, SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 130, 70));
            push(key(w, SDL_KEYDOWN, SDLK_a));
            push(key(w, SDL_KEYUP, SDLK_a));
            push(wheel(w, 1, false));
            push(wheel(w, 2, true));
            push(button(w, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 5, 5));
            push(button(w, SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 5, 5));
            log.push_back("events");
        }
        if (updates == 3) {
            push(finger(w, SDL_FINGERDOWN, 0.5f, 0.25f));
            push(finger(w, SDL_FINGERUP, 0.5f, 0.25f));
            push(displayOrientation(SDL_ORIENTATION_LANDSCAPE_FLIPPED));
            push(displayOrientation(SDL_ORIENTATION_PORTRAIT));
            log.push_back("frame 3");
        }
        if (updates == 4) {
            push(windowEvent(w, SDL_WINDOWEVENT_FOCUS_LOST));
            push(windowEvent(w, SDL_WINDOWEVENT_FOCUS_GAINED));
            log.push_back("frame 4");
        }
        if (updates == 5) {
            SDL_Event quit;
            std::memset(&quit, 0, sizeof(quit));
            quit.type = SDL_QUIT;
            push(quit);
        }
        draw();
    };
    ASSERT_EQ(0, run(windowed())) << messages.all();
    EXPECT_EQ(5, updates);
    EXPECT_THAT(
        calls(),
        ElementsAre("activate 1", "activateAudio 1", "events",
                    // The button: the first touch, so also the mouse.
                    "touchBegan 1 100,50", "mouseMove 100,50", "keyDown 57 (57 up)",
                    "touchMoved 1 120,60", "mouseMove 120,60",
                    // Ctrl: a second finger mirrored about the centre, and the key.
                    "touchBegan 2 360,260", "keyDown 35 (57 down)", "touchMoved 1 130,70",
                    "mouseMove 130,70", "touchMoved 2 350,250", "keyUp 35 (57 down)",
                    "keyDown 1 (57 down)", "keyUp 1 (57 down)", "mouseWheel 1", "mouseWheel -2",
                    "keyDown 59 (57 down)", "keyUp 59 (57 down)",
                    // The two touches ended before a frame saw them: they end
                    // after the next one.
                    "frame 3", "touchEnded 2 350,250", "touchEnded 1 130,70", "mouseMove 130,70",
                    "keyUp 57 (57 down)",
                    // A finger of a touch screen, with a small id of its own.
                    "touchBegan 3 240,80", "mouseMove 240,80", "keyDown 57 (57 up)",
                    // Turned to the other landscape; portrait is not allowed.
                    "resolutionChanged", "orientationChanged",  //
                    "frame 4", "touchEnded 3 240,80", "mouseMove 240,80", "keyUp 57 (57 down)",
                    // Focus lost and gained.
                    "activate 0", "activateAudio 0", "activate 1", "activateAudio 1",
                    // SDL_QUIT.
                    "activate 0", "activateAudio 0", "~app"));
}

TEST_F(WindowedShellTest, AllowSleepLetsTheScreenSaverRunOrHoldsItOff) {
    std::vector<bool> enabled;
    onUpdate = [&] {
        framework::OSInterface* os = app->osInterface();
        enabled.push_back(SDL_IsScreenSaverEnabled());
        os->allowSleep(false);
        enabled.push_back(SDL_IsScreenSaverEnabled());
        os->allowSleep(true);
        enabled.push_back(SDL_IsScreenSaverEnabled());
        push(windowEvent(windowId(), SDL_WINDOWEVENT_CLOSE));
        draw();
    };
    ASSERT_EQ(0, run(windowed())) << messages.all();
    EXPECT_THAT(enabled, ElementsAre(true, false, true));
}

TEST_F(WindowedShellTest, FingersThatBeginOnTheBarsAreNotTouches) {
    // A square window shows the 480 x 320 frame between bars of 80 above and
    // below.
    bool pushed = false;
    onUpdate = [&] {
        SDL_Window* window = SDL_GetWindowFromID(windowId());
        if (updates == 2) SDL_SetWindowSize(window, 480, 480);
        int w = 0, h = 0;
        shell->window()->size(&w, &h);
        if (!pushed && updates > 2 && w == 480 && h == 480) {
            const Uint32 id = windowId();
            // Top bar, bottom bar: nothing, and nothing of their motion or end.
            push(finger(id, SDL_FINGERDOWN, 0.5f, 0.05f, 1));
            push(finger(id, SDL_FINGERMOTION, 0.5f, 0.5f, 1));
            push(finger(id, SDL_FINGERUP, 0.5f, 0.5f, 1));
            push(finger(id, SDL_FINGERDOWN, 0.25f, 0.95f, 2));
            push(finger(id, SDL_FINGERUP, 0.25f, 0.95f, 2));
            // On the frame: a touch, followed onto the bar as on a device.
            push(finger(id, SDL_FINGERDOWN, 0.5f, 0.5f, 3));
            push(finger(id, SDL_FINGERMOTION, 0.5f, 0.05f, 3));
            push(finger(id, SDL_FINGERUP, 0.5f, 0.05f, 3));
            log.push_back("fingers");
            pushed = true;
        } else if (pushed || updates > 300) {
            SDL_Event quit;
            std::memset(&quit, 0, sizeof(quit));
            quit.type = SDL_QUIT;
            push(quit);
        }
        draw();
    };
    ASSERT_EQ(0, run(windowed())) << messages.all();
    ASSERT_TRUE(pushed) << "the window was never resized";
    EXPECT_THAT(calls(),
                ElementsAre("activate 1", "activateAudio 1", "fingers", "touchBegan 1 240,160",
                            "mouseMove 240,160", "keyDown 57 (57 up)", "touchMoved 1 240,-56",
                            "mouseMove 240,-56", "touchEnded 1 240,-56", "mouseMove 240,-56",
                            "keyUp 57 (57 down)", "activate 0", "activateAudio 0", "~app"));
}

// A desktop has no back key: Escape is one as well, as SDL's back button is.
TEST_F(WindowedShellTest, EscapeIsAlsoTheBackKey) {
    onUpdate = [&] {
        if (updates == 2) {
            push(key(windowId(), SDL_KEYDOWN, SDLK_ESCAPE));
            push(key(windowId(), SDL_KEYUP, SDLK_ESCAPE));
            log.push_back("escape");
        }
        if (updates == 4) push(windowEvent(windowId(), SDL_WINDOWEVENT_CLOSE));
        draw();
    };
    ASSERT_EQ(0, run(windowed())) << messages.all();
    const std::string escape = std::to_string(App::KEY_ESCAPE);
    const std::string back = std::to_string(App::KEY_BACK);
    EXPECT_THAT(
        calls(),
        ElementsAre("activate 1", "activateAudio 1", "escape", "keyDown " + escape + " (57 up)",
                    "keyDown " + back + " (57 up)", "keyUp " + escape + " (57 up)",
                    "keyUp " + back + " (57 up)", "activate 0", "activateAudio 0", "~app"));
    EXPECT_TRUE(messages.contains("The run ends: the window was closed")) << messages.all();
}

// The game leaves on the back key in the frame after Escape.
TEST_F(WindowedShellTest, AQuitOnEscapeSaysEscapeWasPressed) {
    onUpdate = [&] {
        if (updates == 2) {
            push(key(windowId(), SDL_KEYDOWN, SDLK_ESCAPE));
            push(key(windowId(), SDL_KEYUP, SDLK_ESCAPE));
        }
        if (updates == 3) app->quit(0);
        draw();
    };
    ASSERT_EQ(0, run(windowed())) << messages.all();
    EXPECT_TRUE(messages.contains(
        "The run ends: Escape (the back key) was pressed and the game quit with exit status 0"))
        << messages.all();
}

// A run in the window, recorded, replays headless as it went: the same calls
// in the same order and frames, with the same touch ids, and the same steps,
// however the window's frames came.
TEST_F(WindowedShellTest, ARecordedRunReplaysHeadlessAsItWent) {
    const std::string recorded = folder / "recorded.txt";
    onUpdate = [&] {
        const Uint32 w = windowId();
        switch (updates) {
            case 2:
                push(button(w, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 50));
                push(motion(w, 120, 60));
                break;
            case 3:
                // A slow frame, so the next step is long.
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
                push(key(w, SDL_KEYDOWN, SDLK_LCTRL));
                push(motion(w, 130, 70));
                push(key(w, SDL_KEYUP, SDLK_LCTRL));
                break;
            case 4:
                push(button(w, SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 130, 70));
                push(key(w, SDL_KEYDOWN, SDLK_ESCAPE));
                push(wheel(w, 2, false));
                push(button(w, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 5, 5));
                break;
            case 5:
                push(finger(w, SDL_FINGERDOWN, 0.5f, 0.25f));
                push(displayOrientation(SDL_ORIENTATION_LANDSCAPE_FLIPPED));
                // The focus lost and found again clears the game's keys: the
                // next Escape is heard again.
                push(windowEvent(w, SDL_WINDOWEVENT_FOCUS_LOST));
                push(windowEvent(w, SDL_WINDOWEVENT_FOCUS_GAINED));
                push(key(w, SDL_KEYUP, SDLK_ESCAPE));
                push(key(w, SDL_KEYDOWN, SDLK_ESCAPE));
                break;
            case 6:
                push(button(w, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 200, 100));
                push(windowEvent(w, SDL_WINDOWEVENT_MINIMIZED));
                push(button(w, SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 5, 5));
                break;
            case 8:
                // Heard after the last frame, as the window closes.
                push(key(w, SDL_KEYUP, SDLK_ESCAPE));
                push(windowEvent(w, SDL_WINDOWEVENT_CLOSE));
                break;
        }
        draw();
    };
    LinuxShell::Options options = windowed();
    options.recordReplayFile = recorded;
    ASSERT_EQ(0, run(options)) << messages.all();
    ASSERT_EQ(8, updates);
    const std::vector<std::string> played = calls();
    const std::vector<float> steps = dts;
    EXPECT_FALSE(messages.contains("does not repeat the run exactly")) << messages.all();

    log.clear();
    dts.clear();
    onUpdate = [&] { draw(); };
    options = headless();
    options.frames = -1;
    options.replayFile = recorded;
    ASSERT_EQ(0, run(options)) << messages.all();
    EXPECT_EQ(played, calls()) << shelltest::readText(recorded);
    EXPECT_EQ(steps, dts) << shelltest::readText(recorded);
    EXPECT_FALSE(messages.contains("not replayed")) << messages.all();
    // The window's frames follow the clock: the slow one's step was long.
    EXPECT_GT(steps[3], 0.04f);
}

// A replay watched in a window is the headless run: the same steps, however
// the window's frames come, the same calls and the same pictures, shown at
// real time; a recorder beside it writes those steps, and a replay that
// plays back.
TEST_F(WindowedShellTest, AReplayInAWindowRunsAsItDoesHeadless) {
    const std::string replay = folder / "replay.txt";
    std::ofstream(replay) << "2 down 80 200\n"
                             "3 move 60 210\n"
                             "3 step 200000\n"
                             "4 up 40 220\n"
                             "4 step 150000\n"
                             // Activation reads the window's clock.
                             "5 active 0\n"
                             "5 active 1\n"
                             "6 key SPACE down\n"
                             "7 key SPACE up\n"
                             "9 end\n";
    // The picture follows the game's time.
    onUpdate = [&] {
        gr::Context* context = shell->driver().context();
        context->clear(0xFF000000, true, false, false);
        context->fillRect2D(0xFFFFFFFF, int(context->time() * 400) % 440, 100, 40, 40);
        context->present();
        // A slow frame in the window does not shorten the next step.
        if (updates == 5 && shell->windowed())
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
    };
    struct Played {
        std::vector<std::string> calls;
        std::vector<float> dts;
        std::string picture;
    };
    auto play = [&](LinuxShell::Options options, const std::string& name) {
        log.clear();
        dts.clear();
        options.replayFile = replay;
        options.screenshotFile = folder / (name + ".png");
        options.screenshotFrames = {8};
        EXPECT_EQ(0, run(options)) << messages.all();
        return Played{calls(), dts, shelltest::readText(options.screenshotFile)};
    };
    LinuxShell::Options inWindow = windowed();
    inWindow.recordReplayFile = folder / "recorded.txt";
    const auto started = std::chrono::steady_clock::now();
    const Played window = play(inWindow, "window");
    const auto took = std::chrono::steady_clock::now() - started;
    LinuxShell::Options alone = headless();
    alone.frames = -1;
    const Played headless = play(alone, "headless");

    ASSERT_EQ(8u, headless.dts.size());
    EXPECT_EQ(headless.dts, window.dts);
    EXPECT_EQ(headless.calls, window.calls);
    EXPECT_FALSE(window.picture.empty());
    EXPECT_TRUE(headless.picture == window.picture) << "the window's frame 8 differs";
    // Each frame came no sooner than its step after the one before.
    EXPECT_GE(took, std::chrono::microseconds(16667 + 200000 + 150000 + 4 * 16667));

    const Replay recorded = Replay::readFile(inWindow.recordReplayFile);
    EXPECT_EQ((std::map<long long, std::int64_t>{{3, 200000}, {4, 150000}}), recorded.steps());
    alone.replayFile = inWindow.recordReplayFile;
    log.clear();
    dts.clear();
    ASSERT_EQ(0, run(alone)) << messages.all();
    EXPECT_EQ(window.dts, dts);
    EXPECT_EQ(window.calls, calls());
}

// After the last event of a replay without an end the player plays on, on
// the window's clock, from the replay's time.
TEST_F(WindowedShellTest, AfterAReplayWithoutAnEndTheWindowsClockTakesOver) {
    LinuxShell::Options options = windowed();
    options.replayFile = folder / "replay.txt";
    std::ofstream(options.replayFile) << "2 down 80 200\n3 up 80 200\n4 step 20000\n";
    onUpdate = [&] {
        // Late frames: the replay's step stays, the clock's grows.
        if (updates == 3 || updates == 6)
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        if (updates == 8) push(windowEvent(windowId(), SDL_WINDOWEVENT_CLOSE));
        draw();
    };
    ASSERT_EQ(0, run(options)) << messages.all();
    ASSERT_EQ(8u, dts.size());
    const float frame = float(16667) * 0.000001f;
    EXPECT_THAT(std::vector<float>(dts.begin(), dts.begin() + 4),
                ElementsAre(frame, frame, frame, float(20000) * 0.000001f));
    EXPECT_GE(dts[4], 0.f);
    EXPECT_GT(dts[6], 0.05f);
    EXPECT_TRUE(messages.contains("The run ends: the window was closed")) << messages.all();
}

// In a window a replay's end line ends the run, so a signal before it cuts
// the run short; without one the player takes over, and a signal ends the
// run as closing the window does.
TEST_F(WindowedShellTest, ASignalCutsShortOnlyAReplayThatEndsTheRunInAWindow) {
    const struct {
        const char* name;
        std::string replay;
        int status;
    } cases[] = {
        {"an end line", "2 down 80 200\n3 up 80 200\n20 end\n", 128 + SIGTERM},
        {"no end line", "2 down 80 200\n3 up 80 200\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        updates = 0;
        LinuxShell::Options options = windowed();
        options.replayFile = folder / "replay.txt";
        std::ofstream(options.replayFile) << c.replay;
        onUpdate = [&] {
            if (updates == 4) raise(SIGTERM);
            draw();
        };
        shelltest::LogCapture captured;
        EXPECT_EQ(c.status, run(options)) << captured.all();
        EXPECT_EQ(c.status != 0,
                  captured.contains("The run ends: signal 15 (Terminated); cut short at frame 4, "
                                    "before the end at frame 19"))
            << captured.all();
    }
}

// A replay in a window opens it on the replay's screen, or maps its touches
// to the one --size names; the player's touches after it are the window's
// pixels either way.
TEST_F(WindowedShellTest, AReplayOpensTheWindowOnItsScreenAndThePlayerTouchesItsPixels) {
    const struct {
        std::optional<LinuxShell::Size> size;
        int width, height;
        std::string replayed;
    } cases[] = {{std::nullopt, 240, 160, "10,20"},
                 {LinuxShell::Size{480, 320}, 480, 320, "20,40"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        log.clear();
        updates = 0;
        int width = 0, height = 0;
        onUpdate = [&] {
            const Uint32 w = windowId();
            if (updates == 1) shell->window()->size(&width, &height);
            if (updates == 5) {
                push(button(w, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 50));
                push(button(w, SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 100, 50));
            }
            if (updates == 7) push(windowEvent(w, SDL_WINDOWEVENT_CLOSE));
            draw();
        };
        LinuxShell::Options options = windowed();
        options.size = c.size;
        options.replayFile = folder / "replay.txt";
        std::ofstream(options.replayFile) << "1 screen 240 160 1\n2 down 10 20\n3 up 10 20\n";
        ASSERT_EQ(0, run(options)) << messages.all();
        EXPECT_EQ(c.width, width);
        EXPECT_EQ(c.height, height);
        std::vector<std::string> touches;
        for (const std::string& line : log)
            if (line.compare(0, 5, "touch") == 0 && line != "touchCancel") touches.push_back(line);
        const std::string id = std::to_string((1 << 20) + 1);
        EXPECT_THAT(touches, ElementsAre("touchBegan " + id + " " + c.replayed,
                                         "touchEnded " + id + " " + c.replayed,
                                         "touchBegan 1 100,50", "touchEnded 1 100,50"));
    }
}

// In a window a replay without an end line hands over to the player: the
// screenshot is of the frame the window closed on.
TEST_F(WindowedShellTest, AScreenshotOfAReplayWithoutAnEndTakesTheFrameTheWindowClosedOn) {
    LinuxShell::Options options = windowed();
    options.replayFile = folder / "replay.txt";
    std::ofstream(options.replayFile) << "2 down 80 200\n3 up 80 200\n";
    options.screenshotFile = folder / "last.png";
    onUpdate = [&] {
        gr::Context* context = shell->driver().context();
        context->clear(updates == 6 ? 0xFF00FF00 : 0xFFFF0000, true, false, false);
        context->present();
        if (updates == 6) push(windowEvent(windowId(), SDL_WINDOWEVENT_CLOSE));
    };
    ASSERT_EQ(0, run(options)) << messages.all();
    EXPECT_EQ(6, updates);
    EXPECT_EQ((shelltest::RGBA{0, 255, 0, 255}),
              shelltest::readPNG(options.screenshotFile).at(5, 5));
    EXPECT_TRUE(messages.contains("Screenshot of frame 6 written to " + options.screenshotFile))
        << messages.all();
}

// What a replay cannot carry from a window is named as the recording is
// written, with the frame it began at.
TEST_F(WindowedShellTest, WhatAReplayCannotCarryIsNamed) {
    onUpdate = [&] {
        framework::OSInterface* os = app->osInterface();
        if (updates == 2) os->isFullscreen();
        if (updates == 3) {
            os->stopUpdate();
            push(windowEvent(windowId(), SDL_WINDOWEVENT_CLOSE));
        }
        draw();
    };
    LinuxShell::Options options = windowed();
    options.recordReplayFile = folder / "recorded.txt";
    ASSERT_EQ(0, run(options)) << messages.all();
    const std::string differs = options.recordReplayFile + " does not repeat the run exactly: ";
    EXPECT_TRUE(messages.contains(differs +
                                  "from frame 2 on, the game asked whether the window fills the "
                                  "screen, which headless runs say it does"))
        << messages.all();
    EXPECT_TRUE(messages.contains(differs +
                                  "from frame 3 on, the game held its frame loop, which headless "
                                  "runs cannot wait out"))
        << messages.all();
}

// An X error about anything but the game's window (here a window that does
// not exist, on the window's own connection) is told, and the run goes on.
TEST_F(WindowedShellTest, XErrorsNotAboutTheWindowDoNotEndTheRun) {
    onUpdate = [&] {
        if (updates == 2) {
            SDL_SysWMinfo info;
            SDL_VERSION(&info.version);
            ASSERT_TRUE(SDL_GetWindowWMInfo(SDL_GetWindowFromID(windowId()), &info));
            XMapWindow(info.info.x11.display, None);
            XSync(info.info.x11.display, False);
        }
        if (updates == 5) push(windowEvent(windowId(), SDL_WINDOWEVENT_CLOSE));
        draw();
    };
    ASSERT_EQ(0, run(windowed())) << messages.all();
    EXPECT_EQ(5, updates);
    EXPECT_TRUE(
        messages.contains("X error BadWindow (invalid Window parameter) on request "
                          "X_MapWindow 8.0 for resource 0x0: not about the game's window, "
                          "the run goes on"))
        << messages.all();
    EXPECT_TRUE(messages.contains("The run ends: the window was closed")) << messages.all();
}

TEST(SDLInput, KeysMapToTheKeyCodes) {
    struct Case {
        int sdl;
        App::KeyType key;
    };
    const Case cases[] = {
        {SDLK_a, App::KEY_A},           {SDLK_z, App::KEY_Z},
        {SDLK_0, App::KEY_0},           {SDLK_9, App::KEY_9},
        {SDLK_KP_7, App::KEY_7},        {SDLK_F1, App::KEY_F1},
        {SDLK_F12, App::KEY_F12},       {SDLK_PAGEDOWN, App::KEY_PAGEDOWN},
        {SDLK_RETURN, App::KEY_RETURN}, {SDLK_KP_ENTER, App::KEY_RETURN},
        {SDLK_RSHIFT, App::KEY_SHIFT},  {SDLK_LCTRL, App::KEY_CONTROL},
        {SDLK_ESCAPE, App::KEY_ESCAPE}, {SDLK_DOWN, App::KEY_DOWN},
        {SDLK_KP_PLUS, App::KEY_ADD},   {SDLK_KP_DIVIDE, App::KEY_DIVIDE},
        {SDLK_HASH, App::KEY_HASH},     {SDLK_AC_BACK, App::KEY_BACK},
        {SDLK_MENU, App::KEY_MENU},     {SDLK_VOLUMEUP, App::KEY_VOLUME_UP},
        {SDLK_LALT, App::KEY_ALT},      {SDLK_MINUS, App::KEY_DASH},
        {SDLK_F13, App::KEY_NONE},      {SDLK_CAPSLOCK, App::KEY_NONE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.key, SDLInput::keyFor(c.sdl))
            << SDL_GetKeyName(c.sdl) << " should be " << App::toString(c.key);
}

}  // namespace
