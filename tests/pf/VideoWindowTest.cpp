// The player's own controls in a real window, on an X server of the test's
// own: Escape leaves a video through the controls, a click on the "x" cancels
// the playlist, and the game hears neither.

#include "VideoTestSupport.h"

#include "../framework/Xvfb.h"

#include <VideoPlayerMovie_linux.h>
#include <framework/linux/LinuxShell.h>
#include <framework/linux/SDLWindow.h>
#include <pf/common/VideoPlayer.h>
#include <pf/common/VideoPlayerImplBase.h>
#include <pf/common/VideoPlayerMovie.h>

#include <SDL.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using pf::VideoPlayerMovie;
using ::testing::ElementsAre;

namespace {

// Xvfb on the first free display, and DISPLAY pointing at it meanwhile.
class XServer {
public:
    // Returns false with the server's reason, changing no variable, when Xvfb cannot start. Only
    // after a start do the variables change, and each old value is remembered first so the
    // destructor can put it back.
    bool start(std::string* why) {
        if (!m_server.start("", why)) return false;
        remember("DISPLAY", m_server.display());
        // No session bus for SDL to reach or launch.
        remember("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kbvideo-bus");
        return true;
    }
    // Restores each remembered variable to its earlier text, or unsets it when it had none, so
    // later tests in the binary see the environment as it was before start.
    ~XServer() {
        for (const auto& saved : m_saved)
            if (saved.second.first)
                setenv(saved.first.c_str(), saved.second.second.c_str(), 1);
            else
                unsetenv(saved.first.c_str());
    }

private:
    // Records whether the variable was set, and its old text, before overwriting it. The bool is
    // needed because an unset variable and an empty one have to be restored differently.
    void remember(const std::string& name, const std::string& value) {
        const char* before = std::getenv(name.c_str());
        m_saved.emplace_back(name, std::make_pair(before != nullptr, before ? before : ""));
        setenv(name.c_str(), value.c_str(), 1);
    }
    shelltest::Xvfb m_server;
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> m_saved;
};

// Builds a synthetic SDL event and queues it for the shell's event loop. Key types fill only the
// key part, with the given symbol, and ignore x and y. Every other type is filled as a single
// left-button click at (x, y). The event is zeroed first so fields not set here hold no leftover
// stack bytes.
void push(Uint32 type, Uint32 window, int x, int y, SDL_Keycode sym = 0) {
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = type;
    if (type == SDL_KEYDOWN || type == SDL_KEYUP) {
        e.key.windowID = window;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sym;
    } else {
        e.button.windowID = window;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
    }
    SDL_PushEvent(&e);
}

// Plays two looping videos from its second frame, writes what input it
// hears, and quits at its fourth frame.
class Game : public framework::App {
public:
    Game(framework::OSInterface* os, const std::string& video, videotest::EventLog& events,
         std::vector<std::string>& heard)
        : framework::App(os), m_video(video), m_events(events), m_heard(heard) {}

    // Counts frames and creates the player on the second one, so the shell's window already
    // exists. After starting playback it calls stopUpdate on the OS interface. The fourth counted
    // frame quits with code 0, which the test expects back from shell.run().
    void update(float, gr::Context* context, int) override {
        if (++m_frames == 2) {
            m_player = new pf::VideoPlayer();
            m_player->addListener(&m_events);
            pf::VideoPlayerPlayListItem item;
            item.path = m_video;
            item.mode = 2;
            // Two copies of the same item make a playlist of two, so the test sees two "started"
            // events: Escape ends the first, and the close click cancels the second.
            m_player->impl().setSource(std::vector<pf::VideoPlayerPlayListItem>{item, item});
            m_player->impl().setLooping(true);
            m_player->play();
            m_player->show();
            osInterface()->stopUpdate();
        }
        if (m_frames == 4) quit(0);
        context->clear(0xFF0000FF, true, true, false);
        context->present();
    }
    // Any key or touch that reaches the game is recorded here, and the test requires this list to
    // stay empty.
    void keyDown(KeyType key) override { m_heard.push_back("key " + std::to_string(int(key))); }
    void touchBegan(const framework::TouchEvent& touch) override {
        m_heard.push_back("touch " + std::to_string(touch.x) + "," + std::to_string(touch.y));
    }

private:
    int m_frames = 0;
    std::string m_video;
    videotest::EventLog& m_events;
    std::vector<std::string>& m_heard;
    lang::Ptr<pf::VideoPlayer> m_player;
};

// Skips rather than fails when no X server can be started. The movie factory is replaced by one
// whose GStreamer movie renders into "fakesink", so no real video output is needed. Both global
// hooks, makeApp and the factory, are cleared after run so later tests do not inherit them.
TEST(VideoWindowTest, EscapeAndTheCloseButtonReachThePlayerAndNotTheGame) {
    XServer x;
    std::string why;
    if (!x.start(&why)) GTEST_SKIP() << why;
    const std::string folder = videotest::makeTempFolder();
    const std::string video = folder + "/one-second.ogg";
    videotest::makeVideo(video, 30);
    VideoPlayerMovie::setFactory(
        [](const std::string& url, bool controls, VideoPlayerMovie::Observer* observer) {
            return pf::newGstreamerMovie(url, controls, observer, "fakesink");
        });

    framework::LinuxShell::Options options;
    options.mode = framework::LinuxShell::WINDOWED;
    options.saveFolder = folder + "/save";
    framework::LinuxShell shell(options);
    videotest::EventLog events;
    std::vector<std::string> heard;
    int starts = 0;
    // Lines not starting with "started" are ignored; rfind at position 0 is a prefix test. Each
    // start first gets a click at (240,160) that the game must not hear. The first start then gets
    // Escape, and the second a click at (16,16), which the header calls the close "x".
    events.onEvent = [&](const std::string& line) {
        if (line.rfind("started", 0) != 0) return;
        const Uint32 window = shell.window()->id();
        // A click on the game's part of the view goes nowhere.
        push(SDL_MOUSEBUTTONDOWN, window, 240, 160);
        push(SDL_MOUSEBUTTONUP, window, 240, 160);
        if (++starts == 1) {
            push(SDL_KEYDOWN, window, 0, 0, SDLK_ESCAPE);
            push(SDL_KEYUP, window, 0, 0, SDLK_ESCAPE);
        } else {
            push(SDL_MOUSEBUTTONDOWN, window, 16, 16);
            push(SDL_MOUSEBUTTONUP, window, 16, 16);
        }
    };
    videotest::makeApp = [&](framework::OSInterface* os) {
        return new Game(os, video, events, heard);
    };
    EXPECT_EQ(0, shell.run());
    videotest::makeApp = nullptr;
    VideoPlayerMovie::setFactory(nullptr);

    std::vector<std::string> kinds;
    // Only the first word of each logged line is compared. "ended" follows the first video (left
    // with Escape). "cancelled" follows the second (the close button), with no further
    // "preparing", so the playlist stopped there.
    for (const std::string& line : events.lines) kinds.push_back(line.substr(0, line.find(' ')));
    EXPECT_THAT(kinds,
                ElementsAre("preparing", "started", "ended", "preparing", "started", "cancelled"));
    // events.lines[2] is the first video's "ended"; it must carry "reason 2", the reason the
    // Escape path reports.
    EXPECT_NE(std::string::npos, events.lines[2].find("reason 2"));
    EXPECT_TRUE(heard.empty()) << ::testing::PrintToString(heard);
    videotest::removeFolder(folder);
}

}  // namespace
