#include <pf/common/VideoPlayer.h>

#include <pf/common/VideoPlayerImplBase.h>

namespace pf {

// The platform's part, in the platform's file.
bool platformPlaysVideo();
VideoPlayerImplBase* newPlatformVideoPlayer(VideoPlayer* owner);

VideoPlayer::VideoPlayer() : m_impl(newPlatformVideoPlayer(this)) {}

VideoPlayer::~VideoPlayer() {
    // A notice being handled may keep the implementation a little longer:
    // it must not reach this object then.
    m_impl->detach();
}

bool VideoPlayer::isSupported() {
    return platformPlaysVideo();
}

void VideoPlayer::addListener(VideoPlayerListener* listener) {
    m_impl->addListener(listener);
}

void VideoPlayer::setSource(const std::string& path) {
    m_impl->setSource(path);
}

void VideoPlayer::play() {
    m_impl->playStart();
}

void VideoPlayer::show() {
    m_impl->show();
}

VideoPlayerImplBase& VideoPlayer::impl() const {
    return *m_impl;
}

}  // namespace pf
