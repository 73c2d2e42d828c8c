/*
 * Gives VideoFakeMovie its behaviour and FakeMovies its factory. Playback calls only record their
 * name and set state. Notices posted by the test, or by prepare and exitByUser, wait in a queue
 * until poll hands them to the observer, so a test decides when the player hears them.
 */
#include "VideoFakeMovie.h"

namespace pf {

void VideoFakeMovie::postLoadState(LoadState state) {
    Notice notice;
    notice.load = state;
    m_notices.push_back(notice);
}

void VideoFakeMovie::postFinished(FinishReason reason) {
    Notice notice;
    notice.finished = true;
    notice.reason = reason;
    m_notices.push_back(notice);
}

void VideoFakeMovie::prepare() {
    calls.push_back("prepare");
    state = PLAYBACK_PAUSED;
    // failAtOnce queues an error finish here, delivered at the next poll.
    if (failAtOnce) postFinished(FINISH_ERROR);
}

void VideoFakeMovie::play() {
    calls.push_back("play");
    state = PLAYBACK_PLAYING;
}

void VideoFakeMovie::pause() {
    calls.push_back("pause");
    state = PLAYBACK_PAUSED;
}

void VideoFakeMovie::stop() {
    calls.push_back("stop");
    state = PLAYBACK_STOPPED;
}

void VideoFakeMovie::exitByUser() {
    calls.push_back("exitByUser");
    // Only a movie with controls reports the user's exit; without them the call is just recorded.
    if (controls) postFinished(FINISH_USER_EXITED);
}

void VideoFakeMovie::poll() {
    // A callback may drop the player's last reference to this movie; keep holds it alive until the
    // loop ends.
    lang::Ptr<VideoPlayerMovie> keep(this);
    // Stops while there is no observer, leaving the rest queued for one set later.
    while (!m_notices.empty() && m_observer) {
        const Notice notice = m_notices.front();
        m_notices.pop_front();
        if (notice.finished) {
            // A finish discards every notice queued after it, so the observer hears nothing once
            // the movie has finished.
            m_notices.clear();
            m_observer->movieFinished(notice.reason);
        } else {
            m_observer->movieLoadStateChanged(notice.load);
        }
    }
}

FakeMovies::FakeMovies() {
    install();
}

void FakeMovies::install() {
    VideoPlayerMovie::setFactory(
        [this](const std::string& url, bool controls, VideoPlayerMovie::Observer* observer) {
            lang::Ptr<VideoFakeMovie> movie = new VideoFakeMovie(url, controls, observer);
            movie->failAtOnce = failAll;
            made.push_back(movie);
            return lang::Ptr<VideoPlayerMovie>(movie);
        });
}

FakeMovies::~FakeMovies() {
    VideoPlayerMovie::setFactory(nullptr);
}

}  // namespace pf
