/*
 * Creates movie players through a factory set by setFactory when one is set, otherwise through the
 * platform, passing the URL, the controls flag and the observer along.
 */
#include <pf/common/VideoPlayerMovie.h>

namespace pf {

// The platform's movie player, in the platform's file.
lang::Ptr<VideoPlayerMovie> platformMovie(const std::string& url, bool controls,
                                          VideoPlayerMovie::Observer* observer);

namespace {

VideoPlayerMovie::Factory& factory() {
    static VideoPlayerMovie::Factory instance;
    return instance;
}

}  // namespace

lang::Ptr<VideoPlayerMovie> VideoPlayerMovie::create(const std::string& url, bool controls,
                                                     Observer* observer) {
    return factory() ? factory()(url, controls, observer) : platformMovie(url, controls, observer);
}

// An empty factory brings back the platform path.
void VideoPlayerMovie::setFactory(Factory makeMovie) {
    factory() = std::move(makeMovie);
}

}  // namespace pf
