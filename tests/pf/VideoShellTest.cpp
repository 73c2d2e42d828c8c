#include "VideoTestSupport.h"

#include <VideoPlayerMovie_linux.h>
#include <framework/linux/LinuxShell.h>
#include <framework/linux/Overlay.h>
#include <gr/gl/EGLView.h>
#include <pf/common/VideoPlayer.h>
#include <pf/common/VideoPlayerMovie.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using pf::VideoPlayerMovie;
using ::testing::ElementsAre;
using ::testing::FloatNear;

namespace {

struct Pixel {
    int r, g, b;
};

// Plays a video at its second frame as the game's native does (play, show,
// then a stopped frame loop), and draws blue frames otherwise.
class VideoGame : public framework::App {
public:
    VideoGame(framework::OSInterface* os, const std::string& video, videotest::EventLog& events)
        : framework::App(os), m_video(video), m_events(events) {}

    void update(float, gr::Context* context, int) override {
        if (++m_frames == 2) {
            m_player = new pf::VideoPlayer();
            m_player->addListener(&m_events);
            m_player->setSource(m_video);
            m_player->play();
            m_player->show();
            osInterface()->stopUpdate();
        }
        context->clear(0xFF0000FF, true, true, false);
        context->present();
    }

private:
    int m_frames = 0;
    std::string m_video;
    videotest::EventLog& m_events;
    lang::Ptr<pf::VideoPlayer> m_player;
};

TEST(VideoShellTest, AHeadlessRunDrawsTheVideoWhileTheLoopIsHeldAndRunsOnAfterIt) {
    const std::string folder = videotest::makeTempFolder();
    const std::string video = folder + "/one-second.ogg";
    videotest::makeVideo(video, 30);
    VideoPlayerMovie::setFactory(
        [](const std::string& url, bool controls, VideoPlayerMovie::Observer* observer) {
            return pf::newGstreamerMovie(url, controls, observer, "fakesink");
        });

    framework::LinuxShell::Options options;
    options.mode = framework::LinuxShell::HEADLESS;
    options.frames = 5;
    options.saveFolder = folder + "/save";
    framework::LinuxShell shell(options);

    // Without a held frame of its own the headless run would end at frame 2.
    // The frame shown last before the end is read when the end is heard.
    videotest::EventLog events;
    std::vector<unsigned char> shown;
    int width = 0, height = 0;
    events.onEvent = [&](const std::string& line) {
        if (line.rfind("ended", 0) != 0) return;
        width = shell.view()->width();
        height = shell.view()->height();
        shown.resize(size_t(width) * size_t(height) * 4);
        shell.view()->readPixels(shown.data());
    };
    videotest::makeApp = [&](framework::OSInterface* os) {
        return new VideoGame(os, video, events);
    };
    EXPECT_EQ(0, shell.run());
    videotest::makeApp = nullptr;
    VideoPlayerMovie::setFactory(nullptr);

    std::vector<std::string> kinds;
    for (const std::string& line : events.lines) kinds.push_back(line.substr(0, line.find(' ')));
    EXPECT_THAT(kinds, ElementsAre("preparing", "started", "ended", "playlist"));
    EXPECT_EQ(0, events.reason);
    EXPECT_THAT(events.duration, FloatNear(1.f, 0.05f));
    EXPECT_EQ(5, shell.frames());

    ASSERT_FALSE(shown.empty());
    const auto at = [&](int x, int y) {
        const unsigned char* p = &shown[(size_t(y) * size_t(width) + size_t(x)) * 4];
        return Pixel{p[0], p[1], p[2]};
    };
    // The red picture fitted in the middle, the green background beside it
    // and the white "x" of the close button.
    const Pixel middle = at(width / 2, height / 2);
    EXPECT_GT(middle.r, 200);
    EXPECT_LT(middle.g + middle.b, 60);
    const Pixel side = at(4, height / 2);
    EXPECT_EQ(0, side.r);
    EXPECT_NEAR(26, side.g, 2);
    const Pixel button = at(16, 16);
    EXPECT_GT(button.r + button.g + button.b, 600);
    videotest::removeFolder(folder);
}

}  // namespace
