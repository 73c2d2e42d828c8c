/*
 * Tests pf::VideoPlayer against fake movies and a recorded frame loop. Each test drives the player
 * through setSource, play and show, then posts load states and finish reasons to the newest fake
 * movie and advances the overlay with refresh, which moves the shared microsecond clock by 16667
 * each call. The EventLog listener writes each event as a line, marked "(loop held)" while the
 * LoopRecorder says the frame loop is stopped. The checks therefore compare line sequences, the
 * calls each movie received, and the stop and start counts. TearDown drops the player and lets the
 * overlay go before the application, so each test starts with no overlay.
 */
#include "VideoFakeMovie.h"
#include "VideoTestSupport.h"

#include <RecordingContext.h>
#include <framework/AppActivationListeners.h>
#include <framework/linux/Overlay.h>
#include <pf/common/VideoPlayer.h>
#include <pf/common/VideoPlayerImplBase.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>

using framework::Overlay;
using pf::VideoPlayerMovie;
using pf::VideoPlayerPlayListItem;
using ::testing::ElementsAre;
using ::testing::FloatNear;

namespace {

// Tests use mode 2 for an item played with controls and mode 0 for one without, as the looping
// test's "with controls" list shows.
VideoPlayerPlayListItem item(const std::string& path, int mode) {
    VideoPlayerPlayListItem result;
    result.path = path;
    result.mode = mode;
    return result;
}

// Public: the tables of cases reach the fixture through a reference.
class VideoPlayerTest : public ::testing::Test {
public:
    // The application is made first because the player finds it through framework::App::get(). The
    // log listens from the start, so it hears every event of every test.
    void SetUp() override {
        app.reset(new videotest::TestApp(&loop));
        player = new pf::VideoPlayer();
        player->addListener(&log);
    }
    // The player is released first, so dropOverlay can refresh its shrinking views away; the check
    // then proves no overlay outlives the test before the application goes.
    void TearDown() override {
        player = nullptr;
        videotest::dropOverlay(clock);
        EXPECT_EQ(nullptr, Overlay::current());
        app.reset();
    }

    bool refresh() { return videotest::refresh(clock); }
    // Throws instead of dereferencing null, so a test that expects views where none exist fails
    // with an exception rather than crashing.
    Overlay& overlay() {
        Overlay* current = Overlay::current();
        if (!current) throw std::logic_error("no overlay");
        return *current;
    }
    // A touch that begins and ends at one point; at (16, 16) or (10, 10) it hits the close button.
    void tap(float x, float y) {
        overlay().overlayTouch(Overlay::TOUCH_BEGAN, x, y);
        overlay().overlayTouch(Overlay::TOUCH_ENDED, x, y);
    }
    // As the game plays a video: one item with the controls, shown.
    void playOne(const std::string& path = "intro.m4v") {
        player->setSource(path);
        player->play();
        player->show();
    }
    // The started event is only delivered on a refresh, not from inside postLoadState.
    void startMovie() {
        movies.last().postLoadState(VideoPlayerMovie::LOAD_PLAYABLE);
        refresh();
    }

    // Records every movie the player makes in made; last() is the newest, so checks after a
    // playlist advance see the next item.
    pf::FakeMovies movies;
    videotest::LoopRecorder loop;
    std::unique_ptr<videotest::TestApp> app;
    videotest::EventLog log{&loop};
    lang::Ptr<pf::VideoPlayer> player;
    // Microseconds: 300000 is the 0.3 s the views take to shrink away.
    std::int64_t clock = 0;
};

TEST_F(VideoPlayerTest, OneItemPreparesStartsEndsAndClosesBeforeThePlaylistEnds) {
    EXPECT_TRUE(pf::VideoPlayer::isSupported());
    playOne();
    // Nothing is reported from inside the calls that start a video.
    EXPECT_THAT(log.lines, ElementsAre("preparing intro.m4v mode 2"));
    ASSERT_EQ(1u, movies.made.size());
    pf::VideoFakeMovie& movie = movies.last();
    EXPECT_EQ("intro.m4v", movie.url);
    EXPECT_TRUE(movie.controls);
    EXPECT_THAT(movie.calls, ElementsAre("prepare"));
    // The frame loop is already held right after play and show, before the movie is playable.
    EXPECT_TRUE(loop.stopped);
    EXPECT_TRUE(overlay().overlayShown());

    startMovie();
    // A stall and its end play on without a second start.
    movie.postLoadState(VideoPlayerMovie::LOAD_STALLED);
    movie.postLoadState(VideoPlayerMovie::LOAD_PLAYABLE);
    refresh();
    movie.position = 2.5f;
    movie.length = 2.5f;
    movie.postFinished(VideoPlayerMovie::FINISH_ENDED);
    refresh();

    EXPECT_THAT(log.lines,
                ElementsAre("preparing intro.m4v mode 2", "started intro.m4v mode 2 (loop held)",
                            "ended intro.m4v mode 2 reason 0 at 2.50 of 2.50 (loop held)",
                            "playlist ended: intro.m4v"));
    EXPECT_EQ(player.ptr(), log.player);
    // The second "play" comes from the stall ending; the stop comes when the item finishes.
    EXPECT_THAT(movie.calls, ElementsAre("prepare", "play", "play", "stop"));
    EXPECT_FALSE(movie.listened());
    // The stall did not release and take the loop again: one stop and one start for the whole
    // video.
    EXPECT_EQ(1, loop.stops);
    EXPECT_EQ(1, loop.starts);

    // The views shrink away for 0.3 s, then leave.
    ASSERT_TRUE(overlay().overlayShown());
    // 300000 µs is the full 0.3 s hide, so one more refresh lets the overlay go.
    clock += 300000;
    refresh();
    EXPECT_EQ(nullptr, Overlay::current());
}

TEST_F(VideoPlayerTest, TheCloseButtonCancelsWithoutAnEndAndThePlaylistStops) {
    player->impl().setSource(
        std::vector<VideoPlayerPlayListItem>{item("a.m4v", 2), item("b.m4v", 2)});
    player->play();
    player->show();
    startMovie();

    // Only a touch that begins and ends on the button counts.
    overlay().overlayTouch(Overlay::TOUCH_BEGAN, 16, 16);
    overlay().overlayTouch(Overlay::TOUCH_MOVED, 100, 100);
    overlay().overlayTouch(Overlay::TOUCH_ENDED, 100, 100);
    overlay().overlayTouch(Overlay::TOUCH_BEGAN, 200, 100);
    overlay().overlayTouch(Overlay::TOUCH_ENDED, 16, 16);
    tap(240, 160);
    // Neither the dragged-off touch, the touch that only ends on the button, nor the tap at the
    // centre did anything: still just preparing and started.
    EXPECT_EQ(2u, log.lines.size());

    tap(16, 16);
    // Extra refreshes show no "ended" follows the cancel and b.m4v is never made.
    for (int i = 0; i < 3; ++i) refresh();
    EXPECT_THAT(log.lines, ElementsAre("preparing a.m4v mode 2", "started a.m4v mode 2 (loop held)",
                                       "cancelled"));
    EXPECT_EQ(1u, movies.made.size());
    EXPECT_THAT(movies.last().calls, ElementsAre("prepare", "play", "stop"));
    EXPECT_FALSE(movies.last().listened());
    // Cancelling gives the frame loop back.
    EXPECT_FALSE(loop.stopped);
}

TEST_F(VideoPlayerTest, AListenerAddedTwiceHearsEachEventOnce) {
    videotest::EventLog other;
    // The log is already added in SetUp; adding it again and adding nullptr must not double or
    // break delivery.
    player->addListener(&log);
    player->addListener(&other);
    player->addListener(nullptr);
    playOne();
    startMovie();
    movies.last().postFinished(VideoPlayerMovie::FINISH_ENDED);
    refresh();
    // Four lines: preparing, started, ended, playlist ended.
    EXPECT_EQ(4u, log.lines.size());
    EXPECT_EQ(4u, other.lines.size());

    // A listener that leaves during an event hears nothing after it.
    other.onEvent = [&](const std::string& line) {
        // rfind with position 0 is a prefix test for "started".
        if (line.rfind("started", 0) == 0) player->impl().removeListener(&other);
    };
    playOne();
    startMovie();
    movies.last().postFinished(VideoPlayerMovie::FINISH_ENDED);
    refresh();
    EXPECT_EQ(8u, log.lines.size());
    // The second run gives other only preparing and started: it still hears the event during which
    // it leaves.
    EXPECT_EQ(6u, other.lines.size());
}

TEST_F(VideoPlayerTest, LoopingOverTwoItemsStartsAgainAndNeverEnds) {
    player->impl().setSource(
        std::vector<VideoPlayerPlayListItem>{item("a.m4v", 2), item("b.m4v", 0)});
    player->impl().setLooping(true);
    player->play();
    player->show();
    for (int i = 0; i < 5; ++i) {
        // Each finish ends the newest movie and the refresh makes the next item's movie.
        movies.last().postFinished(VideoPlayerMovie::FINISH_ENDED);
        refresh();
    }
    std::vector<std::string> made;
    for (const auto& movie : movies.made)
        made.push_back(movie->url + (movie->controls ? " with controls" : ""));
    // Five finishes after the first movie make six movies, alternating the items and keeping each
    // item's controls setting.
    EXPECT_THAT(made, ElementsAre("a.m4v with controls", "b.m4v", "a.m4v with controls", "b.m4v",
                                  "a.m4v with controls", "b.m4v"));
    for (const std::string& line : log.lines) EXPECT_EQ(std::string::npos, line.find("playlist"));
    EXPECT_TRUE(loop.stopped);
    // Looping holds the loop once and never gives it back.
    EXPECT_EQ(1, loop.stops);
}

TEST_F(VideoPlayerTest, ThePlayersReasonsMapToTheListenersAndThePlaylistGoesOn) {
    const struct {
        VideoPlayerMovie::FinishReason finish;
        int reason;
    } cases[] = {
        {VideoPlayerMovie::FINISH_ENDED, 0},
        {VideoPlayerMovie::FINISH_ERROR, 6},
        {VideoPlayerMovie::FINISH_USER_EXITED, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        // The same player is reused for each case, so only the lines are cleared.
        log.lines.clear();
        player->impl().setSource(
            std::vector<VideoPlayerPlayListItem>{item("a.m4v", 2), item("b.m4v", 2)});
        player->play();
        movies.last().postFinished(c.finish);
        refresh();
        EXPECT_EQ(c.reason, log.reason);
        // Whatever the first item's reason, the playlist moves on to the second item.
        EXPECT_EQ("b.m4v", movies.last().url);
        movies.last().postFinished(VideoPlayerMovie::FINISH_ENDED);
        refresh();
        EXPECT_EQ("playlist ended: a.m4v b.m4v", log.lines.back());
    }
}

TEST_F(VideoPlayerTest, EscapeLeavesThroughTheControlsOnly) {
    player->impl().setSource(
        std::vector<VideoPlayerPlayListItem>{item("a.m4v", 2), item("b.m4v", 0)});
    player->play();
    player->show();
    startMovie();
    // Space and an Escape release do nothing; only the Escape press leaves, reporting 2, the same
    // as FINISH_USER_EXITED.
    overlay().overlayKey(framework::App::KEY_SPACE, true);
    overlay().overlayKey(framework::App::KEY_ESCAPE, false);
    overlay().overlayKey(framework::App::KEY_ESCAPE, true);
    refresh();
    EXPECT_EQ(2, log.reason);
    ASSERT_EQ(2u, movies.made.size());

    // The second shows no controls: Escape does nothing.
    startMovie();
    overlay().overlayKey(framework::App::KEY_ESCAPE, true);
    refresh();
    EXPECT_THAT(movies.last().calls, ElementsAre("prepare", "play"));
    // Five lines: preparing, started and ended for a.m4v, then preparing and started for b.m4v;
    // nothing was added by the Escape.
    EXPECT_EQ(5u, log.lines.size());
}

TEST_F(VideoPlayerTest, APausedMovieResumesWhenTheApplicationIsActiveAgain) {
    // The player adds one activation listener while a movie plays and removes it when the movie
    // ends.
    auto& listeners = framework::AppActivationListeners::s_listeners;
    const size_t before = listeners.size();
    playOne();
    startMovie();
    pf::VideoFakeMovie& movie = movies.last();
    ASSERT_EQ(before + 1, listeners.size());

    const auto tell = [&](bool active) {
        // Iterates over a copy, so a listener that removes itself while being told does not
        // disturb the loop.
        const std::vector<framework::AppActivationListener*> now = listeners;
        for (framework::AppActivationListener* listener : now)
            active ? listener->appDidBecomeActive() : listener->appWillResignActive();
    };
    tell(false);
    movie.pause();
    // The movie paused while the application was inactive is played again on becoming active.
    tell(true);
    EXPECT_THAT(movie.calls, ElementsAre("prepare", "play", "pause", "play"));
    // A playing movie is left alone.
    tell(true);
    EXPECT_EQ(4u, movie.calls.size());

    movie.postFinished(VideoPlayerMovie::FINISH_ENDED);
    refresh();
    EXPECT_EQ(before, listeners.size());
}

TEST_F(VideoPlayerTest, ALoopingPlaylistWhoseItemsAllFailAdvancesOneItemPerRefresh) {
    movies.failAll = true;
    player->impl().setSource(
        std::vector<VideoPlayerPlayListItem>{item("a.m4v", 2), item("b.m4v", 2)});
    player->impl().setLooping(true);
    player->play();
    player->show();
    EXPECT_THAT(log.lines, ElementsAre("preparing a.m4v mode 2"));
    for (int i = 0; i < 50; ++i) {
        refresh();
        // Each refresh adds two lines, the failed item's "ended" and the next "preparing": after
        // the first refresh 1 + 2 = 3 lines.
        ASSERT_EQ(size_t(1 + 2 * (i + 1)), log.lines.size());
        EXPECT_EQ(6, log.reason);
    }
    // deepest stays 1: no event is raised from inside another listener call, so failures advance
    // one item per refresh rather than recursing.
    EXPECT_EQ(1, log.deepest);
    EXPECT_TRUE(loop.stopped);

    // The user still gets out.
    tap(16, 16);
    EXPECT_EQ("cancelled", log.lines.back());
    EXPECT_FALSE(loop.stopped);
}

TEST_F(VideoPlayerTest, TheFrameLoopRunsAgainOnEveryWayOut) {
    struct Case {
        const char* name;
        // Runs before the video starts, to set up the case; out then leaves the video its own way.
        std::function<void(VideoPlayerTest&)> before;
        std::function<void(VideoPlayerTest&)> out;
    };
    const auto none = [](VideoPlayerTest&) {};
    const Case cases[] = {
        {"played to the end", none,
         [](VideoPlayerTest& t) {
             t.movies.last().postFinished(VideoPlayerMovie::FINISH_ENDED);
             t.refresh();
         }},
        {"failed", none,
         [](VideoPlayerTest& t) {
             t.movies.last().postFinished(VideoPlayerMovie::FINISH_ERROR);
             t.refresh();
         }},
        {"left through the controls", none,
         [](VideoPlayerTest& t) {
             t.overlay().overlayKey(framework::App::KEY_ESCAPE, true);
             t.refresh();
         }},
        {"close button", none, [](VideoPlayerTest& t) { t.tap(10, 10); }},
        {"closed by the game", none, [](VideoPlayerTest& t) { t.player->impl().close(); }},
        {"player destroyed", none, [](VideoPlayerTest& t) { t.player = nullptr; }},
        {"a listener throws", none,
         [](VideoPlayerTest& t) {
             t.log.onEvent = [](const std::string&) {
                 throw std::runtime_error("listener failed");
             };
             t.movies.last().postLoadState(VideoPlayerMovie::LOAD_STALLED);
             t.movies.last().postFinished(VideoPlayerMovie::FINISH_ENDED);
             t.refresh();
         }},
        {"no movie player",
         [](VideoPlayerTest&) {
             VideoPlayerMovie::setFactory(
                 [](const std::string&, bool,
                    VideoPlayerMovie::Observer*) -> lang::Ptr<VideoPlayerMovie> {
                     throw std::runtime_error("no decoder");
                 });
         },
         [](VideoPlayerTest& t) { t.refresh(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        movies.made.clear();
        // install restores the fake factory, undoing the throwing factory a case may have set.
        movies.install();
        loop = videotest::LoopRecorder();
        log.onEvent = nullptr;
        // The "player destroyed" case leaves the player null, so a fresh one is made with the log.
        if (!player) {
            player = new pf::VideoPlayer();
            player->addListener(&log);
        }
        c.before(*this);
        playOne();
        // When the factory throws no movie exists, and last() would have nothing to start.
        if (!movies.made.empty()) startMovie();
        // The loop is held even when no movie could be made.
        ASSERT_TRUE(loop.stopped);
        c.out(*this);
        EXPECT_FALSE(loop.stopped);
        EXPECT_EQ(1, loop.stops);
        EXPECT_EQ(1, loop.starts);
        // Lets each case's views go so the next case starts without an overlay.
        videotest::dropOverlay(clock);
    }
}

TEST_F(VideoPlayerTest, ShowingAgainDuringTheHideKeepsTheViews) {
    playOne();
    startMovie();
    player->impl().hide();
    // Hiding alone does not release the loop while the movie plays.
    EXPECT_TRUE(loop.stopped) << "the movie still plays";
    clock += 100000;
    refresh();
    player->show();
    clock += 500000;
    // Showing again 0.1 s into the 0.3 s hide keeps the views, even 0.5 s later.
    refresh();
    EXPECT_TRUE(overlay().overlayShown());
}

TEST_F(VideoPlayerTest, TheViewsDrawTheBackgroundAndThePictureOverTheGame) {
    gr::RecordingContext context(480, 320);
    // A 4 x 2 picture, twice as wide as high: 480 x 240 in the middle.
    std::vector<unsigned char> pixels(4 * 2 * 4);
    // Red 200 and alpha 255 in every pixel; a row is 4 pixels of 4 bytes, matching stride 16.
    for (size_t i = 0; i < pixels.size(); i += 4) pixels[i] = 200, pixels[i + 3] = 255;
    playOne();
    pf::VideoFakeMovie& movie = movies.last();
    movie.picture.rgba = pixels.data();
    movie.picture.width = 4;
    movie.picture.height = 2;
    movie.picture.stride = 16;
    movie.picture.serial = 1;
    startMovie();

    // A game translation is set to show the views draw in their own state and restore it
    // afterwards.
    context.getRenderState2D().translation = math::float2(50, 50);
    overlay().overlayDraw(context);
    ASSERT_GE(context.draws().size(), 2u);
    // Each draw's corners: left, top, right, bottom in clip space.
    const auto bounds = [](const gr::RecordingContext::Draw& draw) {
        std::vector<float> box{1e9f, -1e9f, -1e9f, 1e9f};
        for (const math::float3& p : draw.positions) {
            box[0] = std::min(box[0], p.x);
            box[1] = std::max(box[1], p.y);
            box[2] = std::max(box[2], p.x);
            box[3] = std::min(box[3], p.y);
        }
        return box;
    };
    const gr::RecordingContext::Draw& background = context.draws()[0];
    ASSERT_FALSE(background.colors.empty());
    EXPECT_THAT(bounds(background), ElementsAre(FloatNear(-1.f, 1e-4f), FloatNear(1.f, 1e-4f),
                                                FloatNear(1.f, 1e-4f), FloatNear(-1.f, 1e-4f)));
    // The background's green near 26, the same green the shell test reads beside the picture.
    EXPECT_THAT(background.colors[0].y, FloatNear(26.f, 1.f));
    const auto picture =
        std::find_if(context.draws().begin(), context.draws().end(),
                     [](const gr::RecordingContext::Draw& d) { return d.texture; });
    ASSERT_NE(context.draws().end(), picture);
    auto* texture = static_cast<gr::RecordingTexture*>(picture->texture.ptr());
    EXPECT_EQ(200, texture->pixels()[0]);
    // The 4 x 2 picture fitted into 480 x 320 is 480 x 240; 240 of 320 is 0.75 of the clip space's
    // half height.
    EXPECT_THAT(bounds(*picture), ElementsAre(FloatNear(-1.f, 1e-4f), FloatNear(0.75f, 1e-4f),
                                              FloatNear(1.f, 1e-4f), FloatNear(-0.75f, 1e-4f)));
    // The game's own state is back.
    EXPECT_EQ(50.f, context.getRenderState2D().translation.x);

    // Halfway through the hide the views are half faded and half their size.
    player->impl().hide();
    // refresh adds 16667, so the clock ends up 150000 µs past its value before the hide, half of
    // the 300000 µs shrink.
    clock += 150000 - 16667;
    refresh();
    context.clearDraws();
    overlay().overlayDraw(context);
    ASSERT_FALSE(context.draws().empty());
    EXPECT_THAT(context.draws()[0].alphaFactor, FloatNear(0.5f, 0.02f));
    // At half size the full-screen background spans -0.5 to 0.5 on both axes.
    EXPECT_THAT(bounds(context.draws()[0]),
                ElementsAre(FloatNear(-0.5f, 0.02f), FloatNear(0.5f, 0.02f), FloatNear(0.5f, 0.02f),
                            FloatNear(-0.5f, 0.02f)));
    // Closing frees the picture while its context still exists.
    player->impl().close();
}

}  // namespace
