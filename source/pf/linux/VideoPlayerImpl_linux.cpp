/*
 * Runs the video player on Linux. VideoPlayerImpl forwards play, show, hide and close to a
 * VideoPlayerDelegate it makes on first use; the delegate owns the movie and the view under it and
 * draws both as the shell's current overlay. While a movie is in use the delegate stops the game's
 * update loop through the OS interface and starts it again afterwards. Movie notices arrive while
 * overlayRefresh polls the movie, and the delegate passes them to its VideoPlayerImplBase observer
 * as started, ended or cancelled. A closed delegate whose views are still shrinking is kept in
 * leavingView until they leave the root view.
 */
#include "VideoPlayerImpl_linux.h"

#include "VideoPlayerMovie_linux.h"

#include <framework/App.h>
#include <framework/AppActivationListeners.h>
#include <framework/OSInterface.h>
#include <lang/log.h>

#include <algorithm>
#include <exception>

namespace pf {

namespace {

const char* const kTag = "VideoPlayer";

// The root view's hold on views that shrink away after their player closed.
lang::Ptr<VideoPlayerDelegate>& leavingView() {
    // A single Ptr, so at most one closed delegate is kept alive here; leaveRootView or a new
    // delegate lets it go.
    static lang::Ptr<VideoPlayerDelegate> view;
    return view;
}

// Null before an application exists; holdLoop and releaseLoop then do nothing.
framework::OSInterface* osInterface() {
    framework::App* app = framework::App::get();
    return app ? app->osInterface() : nullptr;
}

}  // namespace

bool platformPlaysVideo() {
    return gstreamerPlays();
}

VideoPlayerImplBase* newPlatformVideoPlayer(VideoPlayer* owner) {
    return new VideoPlayer::VideoPlayerImpl(owner);
}

// --- the view controller ----------------------------------------------------

VideoPlayerDelegate::VideoPlayerDelegate(VideoPlayerImplBase* observer) : m_observer(observer) {
    // The shell pumps the movie through the overlay, shown or not.
    leavingView().reset();
    // Dropping the leaving view first frees a closed delegate whose views were still shrinking;
    // this one then becomes the overlay so refreshes reach it.
    framework::Overlay::setCurrent(this);
}

// Undoes every hold; the overlay is cleared only while it is still this delegate, so a newer one
// stays current.
VideoPlayerDelegate::~VideoPlayerDelegate() {
    stopListening();
    releaseMovie();
    releaseLoop();
    if (framework::Overlay::current() == this) framework::Overlay::setCurrent(nullptr);
}

// Any reason other than an error or the user's exit counts as a normal end.
VideoPlayerListener::PlaybackEndReason VideoPlayerDelegate::reasonFor(
    VideoPlayerMovie::FinishReason reason) {
    switch (reason) {
        case VideoPlayerMovie::FINISH_ERROR:
            return VideoPlayerListener::PLAYBACK_ERROR;
        case VideoPlayerMovie::FINISH_USER_EXITED:
            return VideoPlayerListener::USER_EXITED;
        default:
            return VideoPlayerListener::PLAYBACK_ENDED;
    }
}

// The spinner runs until the movie reports it can play. A movie that cannot be made, whether
// create returns null or throws, only sets m_movieMissing, so its error reaches the observer at
// the next refresh and not inside this call.
void VideoPlayerDelegate::playMovie(const std::string& path, bool controls) {
    m_path = path;
    m_controls = controls;
    m_underView.setSpinning(true);
    releaseMovie();
    m_playingStartedCallbackCalled = false;
    m_movieMissing = false;
    holdLoop();
    try {
        m_player = VideoPlayerMovie::create(path, controls, this);
        if (m_player) m_player->prepare();
    } catch (const std::exception& e) {
        lang::log::log(kTag, __FILE__, __FUNCTION__, __LINE__, lang::log::ERROR,
                       "No movie player for %s: %s", path.c_str(), e.what());
        releaseMovie();
    }
    if (!m_player) m_movieMissing = true;
    listen();
}

void VideoPlayerDelegate::show() {
    if (framework::Overlay::current() != this) framework::Overlay::setCurrent(this);
    m_underView.show();
    holdLoop();
}

// The loop stays stopped while a movie is loading or playing, or its error is still to be
// reported.
void VideoPlayerDelegate::hide() {
    m_underView.hide(m_now);
    // Nothing left to hold the game's loop for.
    if (!m_player && !m_movieMissing) releaseLoop();
}

// With m_observer cleared, nothing is reported any more, and the next refresh drops the overlay
// once the views are gone.
void VideoPlayerDelegate::closePlayer() {
    stopListening();
    releaseMovie();
    m_movieMissing = false;
    m_underView.setPictureShown(false);
    m_underView.setSpinning(false);
    m_observer = nullptr;
    releaseLoop();
}

// Unlike closePlayer this keeps the observer, which then hears of the cancellation.
void VideoPlayerDelegate::closeButtonPressed() {
    stopListening();
    releaseMovie();
    m_movieMissing = false;
    m_underView.setPictureShown(false);
    m_underView.hide(m_now);
    releaseLoop();
    if (m_observer) m_observer->announceVideoCancelled();
}

// A stall only shows the spinner. A playable movie plays, and the start is announced once per
// movie, even after later stalls, because playMovie alone resets the flag.
void VideoPlayerDelegate::movieLoadStateChanged(VideoPlayerMovie::LoadState state) {
    if (state == VideoPlayerMovie::LOAD_STALLED) {
        m_underView.setSpinning(true);
        return;
    }
    m_underView.setSpinning(false);
    m_underView.setPictureShown(true);
    m_underView.markShown();
    if (m_player) m_player->play();
    if (m_playingStartedCallbackCalled) return;
    m_playingStartedCallbackCalled = true;
    if (m_observer) m_observer->announceVideoStarted();
}

// Position and duration are read before releaseMovie drops the movie; without one both are
// reported as 0.
void VideoPlayerDelegate::movieFinished(VideoPlayerMovie::FinishReason reason) {
    m_underView.setSpinning(false);
    stopListening();
    float position = 0.f, duration = 0.f;
    if (m_player) {
        position = m_player->currentPlaybackTime();
        duration = m_player->duration();
    }
    m_underView.setPictureShown(false);
    releaseMovie();
    m_movieMissing = false;
    if (m_observer) m_observer->announceVideoEnded(reasonFor(reason), position, duration);
}

void VideoPlayerDelegate::appDidBecomeActive() {
    if (m_player && m_player->playbackState() == VideoPlayerMovie::PLAYBACK_PAUSED)
        m_player->play();
}

// Holding both objects keeps them alive through the notices below and leaveRootView until this
// call returns.
void VideoPlayerDelegate::overlayRefresh(std::int64_t nowMicros) {
    m_now = nowMicros;
    // A notice may close the player, which lets go of this object and of its
    // implementation.
    lang::Ptr<VideoPlayerDelegate> keep(this);
    lang::Ptr<VideoPlayerImplBase> keepObserver(m_observer);
    try {
        if (m_movieMissing) {
            m_movieMissing = false;
            movieFinished(VideoPlayerMovie::FINISH_ERROR);
        } else if (m_player) {
            lang::Ptr<VideoPlayerMovie> movie = m_player;
            movie->poll();
        }
    } catch (const std::exception& e) {
        failed(e.what());
    }
    // Once closed and no longer in the root view, the delegate stops being the overlay and
    // leavingView lets go of it.
    if (!m_observer && !inRootView()) leaveRootView();
}

// Busy while a movie exists, an error waits to be reported, or the views are still in the root
// view.
bool VideoPlayerDelegate::overlayBusy() const {
    return m_player || m_movieMissing || inRootView();
}

bool VideoPlayerDelegate::overlayShown() const {
    return inRootView();
}

void VideoPlayerDelegate::overlayDraw(gr::Context& context) {
    m_underView.draw(context, m_player ? m_player->frame() : nullptr, m_now);
}

void VideoPlayerDelegate::overlayTouch(TouchPhase phase, float x, float y) {
    // Acts only when the view's touch returns true and the view is not hidden; it then closes as
    // the close button does, with both objects held since the cancel notice may release them.
    if (!m_underView.touch(phase, x, y) || m_underView.hidden()) return;
    lang::Ptr<VideoPlayerDelegate> keep(this);
    lang::Ptr<VideoPlayerImplBase> keepObserver(m_observer);
    try {
        closeButtonPressed();
    } catch (const std::exception& e) {
        failed(e.what());
    }
}

void VideoPlayerDelegate::overlayKey(framework::App::KeyType key, bool down) {
    // Escape is the controls' own way out.
    if (down && key == framework::App::KEY_ESCAPE && m_player && m_controls) m_player->exitByUser();
}

// With an observer the player closes through it, so the implementation also drops this delegate;
// without one the delegate closes itself.
void VideoPlayerDelegate::failed(const char* what) {
    lang::log::log(kTag, __FILE__, __FUNCTION__, __LINE__, lang::log::ERROR,
                   "The video player closes after a failure with %s: %s", m_path.c_str(), what);
    if (m_observer)
        m_observer->close();
    else
        closePlayer();
}

// The flag keeps the delegate in the listener list at most once.
void VideoPlayerDelegate::listen() {
    if (m_listening) return;
    m_listening = true;
    framework::AppActivationListeners::s_listeners.push_back(this);
}

// The movie is detached even when not listening, so it sends no more notices here.
void VideoPlayerDelegate::stopListening() {
    if (m_player) m_player->setObserver(nullptr);
    if (!m_listening) return;
    m_listening = false;
    auto& listeners = framework::AppActivationListeners::s_listeners;
    listeners.erase(std::remove(listeners.begin(), listeners.end(), this), listeners.end());
}

// The local Ptr keeps the movie alive through stop; it is detached first so nothing from it
// reaches this delegate.
void VideoPlayerDelegate::releaseMovie() {
    if (!m_player) return;
    lang::Ptr<VideoPlayerMovie> movie = m_player;
    m_player = nullptr;
    movie->setObserver(nullptr);
    movie->stop();
}

// The flag pairs each stopUpdate with exactly one later startUpdate.
void VideoPlayerDelegate::holdLoop() {
    if (m_holdingLoop) return;
    framework::OSInterface* os = osInterface();
    if (!os) return;
    m_holdingLoop = true;
    os->stopUpdate();
}

void VideoPlayerDelegate::releaseLoop() {
    if (!m_holdingLoop) return;
    m_holdingLoop = false;
    if (framework::OSInterface* os = osInterface()) os->startUpdate();
}

void VideoPlayerDelegate::leaveRootView() {
    if (framework::Overlay::current() == this) framework::Overlay::setCurrent(nullptr);
    if (leavingView() == this) leavingView().reset();
}

// --- the platform's part of the player --------------------------------------

VideoPlayer::VideoPlayerImpl::VideoPlayerImpl(VideoPlayer* owner) : VideoPlayerImplBase(owner) {}

VideoPlayer::VideoPlayerImpl::~VideoPlayerImpl() {
    close();
}

// Made on first use and reused for every later play until close lets it go.
VideoPlayerDelegate& VideoPlayer::VideoPlayerImpl::delegate() {
    if (!m_delegate) m_delegate = new VideoPlayerDelegate(this);
    return *m_delegate;
}

void VideoPlayer::VideoPlayerImpl::play(const std::string& path, bool controls) {
    announceVideoPreparing(path);
    delegate().playMovie(path, controls);
}

void VideoPlayer::VideoPlayerImpl::show() {
    delegate().show();
}

void VideoPlayer::VideoPlayerImpl::hide() {
    if (m_delegate) m_delegate->hide();
}

// m_delegate is cleared before the delegate is closed, so a close made again during closing
// returns at once.
void VideoPlayer::VideoPlayerImpl::close() {
    if (!m_delegate) return;
    lang::Ptr<VideoPlayerDelegate> delegate = m_delegate;
    m_delegate = nullptr;
    delegate->hide();
    delegate->closePlayer();
    // The views finish shrinking on their own.
    if (delegate->inRootView()) leavingView() = delegate;
}

}  // namespace pf
