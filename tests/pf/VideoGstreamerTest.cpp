/*
 * Plays real files and a stalled network stream through pf::VideoPlayer with the GStreamer movie,
 * sound going to a fake sink. Each test sets a source, plays and shows, then pumps the test app
 * until the EventLog's last line starts with "playlist ended". It then checks the logged events,
 * the reason and times recorded, and what the LoopRecorder saw. The suite's videos are made once
 * in a shared temporary folder, while the factory, app and player are made anew for each test.
 */
#include "VideoTestSupport.h"

#include <VideoPlayerMovie_linux.h>
#include <framework/linux/Overlay.h>
#include <pf/common/VideoPlayer.h>
#include <pf/common/VideoPlayerImplBase.h>
#include <pf/common/VideoPlayerMovie.h>

#include <RecordingContext.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>

using framework::Overlay;
using pf::VideoPlayerMovie;
using pf::VideoPlayerPlayListItem;
using ::testing::ElementsAre;
using ::testing::FloatNear;

namespace {

// Passed as the stall time of every GStreamer movie made here; the stall test expects the failure
// to take at least this long.
const double kStallSeconds = 2.0;

// Real GStreamer with the sound into a fake sink, on videos made for the
// test: one second, the same cut short before its first picture, and none.
class VideoGstreamerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = videotest::makeTempFolder();
        videotest::makeVideo(s_folder + "/one-second.ogg", 30);
        // The truncated copy keeps a quarter of the file's bytes, for example 40000 of 160000.
        videotest::truncateCopy(s_folder + "/one-second.ogg", s_folder + "/truncated.ogg",
                                videotest::fileSize(s_folder + "/one-second.ogg") / 4);
    }
    static void TearDownTestSuite() { videotest::removeFolder(s_folder); }

    void SetUp() override {
        VideoPlayerMovie::setFactory(
            [](const std::string& url, bool controls, VideoPlayerMovie::Observer* observer) {
                return pf::newGstreamerMovie(url, controls, observer, "fakesink", kStallSeconds);
            });
        app.reset(new videotest::TestApp(&loop));
        player = new pf::VideoPlayer();
        player->addListener(&log);
    }
    void TearDown() override {
        // The player is released first, before the overlay is dropped, the factory cleared and the
        // app destroyed.
        player = nullptr;
        videotest::dropOverlay(clock);
        VideoPlayerMovie::setFactory(nullptr);
        app.reset();
    }

    static std::string file(const std::string& name) { return s_folder + "/" + name; }
    bool playlistEnded() const {
        // rfind from position 0 is a starts-with test.
        return !log.lines.empty() && log.lines.back().rfind("playlist ended", 0) == 0;
    }
    bool pump(const std::function<bool()>& done) { return videotest::pumpUntil(done, 20, clock); }
    VideoPlayerPlayListItem item(const std::string& name) {
        VideoPlayerPlayListItem result;
        result.path = file(name);
        result.mode = 2;
        return result;
    }

    static std::string s_folder;
    videotest::LoopRecorder loop;
    std::unique_ptr<videotest::TestApp> app;
    videotest::EventLog log{&loop};
    lang::Ptr<pf::VideoPlayer> player;
    std::int64_t clock = 0;
};

std::string VideoGstreamerTest::s_folder;

TEST_F(VideoGstreamerTest, AOneSecondVideoStartsAndEndsAtItsDuration) {
    ASSERT_TRUE(pf::VideoPlayer::isSupported());
    player->setSource(file("one-second.ogg"));
    player->play();
    player->show();

    // Its red pictures reach the view.
    gr::RecordingContext context(480, 320);
    int red = 0;
    // Each pump step draws the current overlay into a recording context and counts textured draws
    // whose first pixel is strongly red (red above 200, green below 40), until the playlist ends.
    ASSERT_TRUE(pump([&] {
        context.clearDraws();
        if (Overlay* overlay = Overlay::current()) overlay->overlayDraw(context);
        for (const auto& draw : context.draws())
            if (draw.texture) {
                const auto* texture = static_cast<gr::RecordingTexture*>(draw.texture.ptr());
                if (texture->pixels().size() >= 4 && texture->pixels()[0] > 200 &&
                    texture->pixels()[1] < 40)
                    ++red;
            }
        return playlistEnded();
    })) << ::testing::PrintToString(log.lines);
    EXPECT_GT(red, 0);

    // Exactly four log lines, of which the second must be the start of the one-second file.
    ASSERT_EQ(4u, log.lines.size()) << ::testing::PrintToString(log.lines);
    EXPECT_EQ("started " + file("one-second.ogg") + " mode 2 (loop held)", log.lines[1]);
    EXPECT_EQ(0, log.reason);
    EXPECT_THAT(log.duration, FloatNear(1.f, 0.05f));
    // The last position reported equals the duration exactly, so the end is reported at the full
    // length.
    EXPECT_EQ(log.duration, log.position);
    EXPECT_FALSE(loop.stopped);
    EXPECT_EQ(1, loop.starts);
}

TEST_F(VideoGstreamerTest, TruncatedAndMissingFilesReportErrorsAndThePlaylistGoesOn) {
    player->impl().setSource(std::vector<VideoPlayerPlayListItem>{
        item("truncated.ogg"), item("missing.ogg"), item("one-second.ogg")});
    player->play();
    player->show();
    ASSERT_TRUE(pump([&] { return playlistEnded(); })) << ::testing::PrintToString(log.lines);

    std::vector<std::string> events;
    // Keeps each line's first word, a line without a space whole, so the pattern checks the order
    // of events without their details.
    for (const std::string& line : log.lines) events.push_back(line.substr(0, line.find(' ')));
    EXPECT_THAT(events, ElementsAre("preparing", "ended", "preparing", "ended", "preparing",
                                    "started", "ended", "playlist"));
    // Both bad files end with the same reason 6 and the playlist moves on; the final reason 0
    // belongs to the one-second video.
    EXPECT_NE(std::string::npos, log.lines[1].find("truncated.ogg mode 2 reason 6"));
    EXPECT_NE(std::string::npos, log.lines[3].find("missing.ogg mode 2 reason 6"));
    EXPECT_EQ(0, log.reason);
    EXPECT_FALSE(loop.stopped);
    EXPECT_EQ(1, loop.starts);
}

TEST_F(VideoGstreamerTest, ALoopingPlaylistOfMissingFilesNeverRecursesAndCanBeCancelled) {
    player->impl().setSource(
        std::vector<VideoPlayerPlayListItem>{item("missing.ogg"), item("gone.ogg")});
    // With looping on and every item failing, the playlist never ends, so the test drives
    // refreshes by hand instead of pumping until the end.
    player->impl().setLooping(true);
    player->play();
    player->show();
    // Only one line right after show, so the first failure is not handled inside play or show.
    EXPECT_EQ(1u, log.lines.size());
    // A failure adds two lines, preparing and ended, hence the bound of two per refresh.
    for (int i = 0; i < 20; ++i) {
        const size_t before = log.lines.size();
        videotest::refresh(clock);
        // At most one failure per refresh.
        EXPECT_LE(log.lines.size(), before + 2);
    }
    // Twenty refreshes must give at least 11 lines: the first preparing plus at least five
    // failures of two lines each.
    EXPECT_GE(log.lines.size(), 11u);
    EXPECT_EQ(1, log.deepest);
    EXPECT_TRUE(loop.stopped);

    // A tap on the overlay, begin then end at the same point, cancels playback and leaves the loop
    // running again.
    Overlay::current()->overlayTouch(Overlay::TOUCH_BEGAN, 8, 8);
    Overlay::current()->overlayTouch(Overlay::TOUCH_ENDED, 8, 8);
    EXPECT_EQ("cancelled", log.lines.back());
    EXPECT_FALSE(loop.stopped);
}

TEST_F(VideoGstreamerTest, AMovieThatNeverLoadsEndsWithAnErrorAfterItStalls) {
    // A server on 127.0.0.1 that takes the connection and never answers.
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    // Port 0 in the zeroed address lets the kernel pick a free port, which getsockname reads back
    // for the URL.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(0, bind(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    // The backlog takes the player's connection without anyone calling accept, so the request
    // hangs unanswered.
    ASSERT_EQ(0, listen(server, 4));
    ASSERT_EQ(0, getsockname(server, reinterpret_cast<sockaddr*>(&address), &length));
    const std::string url =
        "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/stalls.ogg";

    player->setSource(url);
    // Timed from play, so waited covers the whole stall.
    const auto start = std::chrono::steady_clock::now();
    player->play();
    player->show();
    EXPECT_TRUE(pump([&] { return playlistEnded(); })) << ::testing::PrintToString(log.lines);
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Closed only after the player gave up, so the connection stays open and silent the whole
    // time.
    close(server);
    // The same reason 6 as the truncated and missing files.
    EXPECT_EQ(6, log.reason);
    EXPECT_GE(waited, kStallSeconds);
    EXPECT_FALSE(loop.stopped);
}

}  // namespace
