#pragma once

#include <pf/common/VideoPlayerMovie.h>

#include <deque>
#include <string>
#include <vector>

namespace pf {

// A movie whose notices the test posts; they reach the player at its next
// poll, as the platform's would. Every movie made while a FakeMovies is
// installed is kept in order.
class VideoFakeMovie : public VideoPlayerMovie {
public:
    struct Notice {
        bool finished = false;
        LoadState load = LOAD_PLAYABLE;
        FinishReason reason = FINISH_ENDED;
    };

    VideoFakeMovie(const std::string& url, bool controls, Observer* observer)
        : url(url), controls(controls), m_observer(observer) {}

    void postLoadState(LoadState state);
    void postFinished(FinishReason reason);

    void prepare() override;
    void play() override;
    void pause() override;
    void stop() override;
    PlaybackState playbackState() const override { return state; }
    float currentPlaybackTime() const override { return position; }
    float duration() const override { return length; }
    void exitByUser() override;
    void poll() override;
    const Frame* frame() const override { return picture.rgba ? &picture : nullptr; }
    void setObserver(Observer* observer) override { m_observer = observer; }

    bool listened() const { return m_observer != nullptr; }

    const std::string url;
    const bool controls;
    // The calls the player made, in order: "prepare", "play", "pause", "stop", "exitByUser".
    std::vector<std::string> calls;
    PlaybackState state = PLAYBACK_STOPPED;
    float position = 0.f;
    float length = 0.f;
    Frame picture;
    // Posted by prepare: a movie that fails (or ends) as soon as it is polled.
    bool failAtOnce = false;

private:
    Observer* m_observer;
    std::deque<Notice> m_notices;
};

// Installs itself as the movie factory for its lifetime.
class FakeMovies {
public:
    FakeMovies();
    ~FakeMovies();
    // Installs the factory again after a test replaced it.
    void install();
    FakeMovies(const FakeMovies&) = delete;
    FakeMovies& operator=(const FakeMovies&) = delete;

    // Every movie made, oldest first.
    std::vector<lang::Ptr<VideoFakeMovie>> made;
    VideoFakeMovie& last() const { return *made.back(); }
    // Made movies fail at once when polled.
    bool failAll = false;
};

}  // namespace pf
