#pragma once

#include "VideoPlayerView_linux.h"

#include <framework/AppActivationListener.h>
#include <framework/linux/Overlay.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <pf/common/VideoPlayer.h>
#include <pf/common/VideoPlayerImplBase.h>
#include <pf/common/VideoPlayerMovie.h>

#include <cstdint>
#include <string>

namespace pf {

// The player's view controller: it owns the movie and the views, which it
// shows over the game as the shell's overlay, holds the game's frame loop
// stopped while either is in use, and reports to the player. Main thread only.
class VideoPlayerDelegate : public lang::Object,
                            public VideoPlayerMovie::Observer,
                            public framework::Overlay,
                            public framework::AppActivationListener {
public:
    explicit VideoPlayerDelegate(VideoPlayerImplBase* observer);
    ~VideoPlayerDelegate() override;
    VideoPlayerDelegate(const VideoPlayerDelegate&) = delete;
    VideoPlayerDelegate& operator=(const VideoPlayerDelegate&) = delete;

    // A new movie in place of the last one; it reports when it can play.
    void playMovie(const std::string& path, bool controls);
    void show();
    void hide();
    // Stops and releases the movie and lets the frame loop run again; the
    // delegate reports nothing from then on.
    void closePlayer();
    // Cancels the playlist as the close button does.
    void closeButtonPressed();

    // The views are still in the root view (shrinking away).
    bool inRootView() const { return m_underView.attached(m_now); }

    static VideoPlayerListener::PlaybackEndReason reasonFor(VideoPlayerMovie::FinishReason reason);

    // VideoPlayerMovie::Observer.
    void movieLoadStateChanged(VideoPlayerMovie::LoadState state) override;
    void movieFinished(VideoPlayerMovie::FinishReason reason) override;

    // framework::AppActivationListener: a paused movie plays on when the
    // application is active again.
    void appDidBecomeActive() override;
    void appWillResignActive() override {}

    // framework::Overlay.
    void overlayRefresh(std::int64_t nowMicros) override;
    bool overlayBusy() const override;
    bool overlayShown() const override;
    void overlayDraw(gr::Context& context) override;
    void overlayTouch(TouchPhase phase, float x, float y) override;
    void overlayKey(framework::App::KeyType key, bool down) override;

private:
    void listen();
    void stopListening();
    void releaseMovie();
    void holdLoop();
    void releaseLoop();
    void leaveRootView();
    // A failure inside a notice: logged, and the player closes.
    void failed(const char* what);

    VideoPlayerImplBase* m_observer;
    lang::Ptr<VideoPlayerMovie> m_player;
    // The background view with the busy indicator and the close button.
    VideoPlayerView m_underView;
    std::string m_path;
    bool m_playingStartedCallbackCalled = false;
    bool m_controls = false;
    bool m_listening = false;
    bool m_holdingLoop = false;
    // No movie could be made: its error is reported at the next refresh.
    bool m_movieMissing = false;
    std::int64_t m_now = 0;
};

class VideoPlayer::VideoPlayerImpl : public VideoPlayerImplBase {
public:
    explicit VideoPlayerImpl(VideoPlayer* owner);
    ~VideoPlayerImpl() override;

    void play(const std::string& path, bool controls) override;
    void show() override;
    void hide() override;
    void close() override;

private:
    VideoPlayerDelegate& delegate();

    lang::Ptr<VideoPlayerDelegate> m_delegate;
};

}  // namespace pf
