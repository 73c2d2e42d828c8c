#pragma once

#include <lang/Object.h>
#include <lang/Ptr.h>

#include <functional>
#include <string>

namespace pf {

// One movie as the platform's movie player plays it for the video player's
// views: loading, playback, position, the decoded picture and an end notice.
// Notices reach the observer only from poll, on the main thread, never from
// inside another call, so a playlist whose movies all fail at once still
// advances one movie per poll instead of recursing.
class VideoPlayerMovie : public lang::Object {
public:
    enum LoadState { LOAD_PLAYABLE, LOAD_STALLED };
    enum PlaybackState { PLAYBACK_STOPPED, PLAYBACK_PLAYING, PLAYBACK_PAUSED };
    enum FinishReason { FINISH_ENDED, FINISH_ERROR, FINISH_USER_EXITED };

    class Observer {
    public:
        // Playable: enough is loaded to play through; stalled: waiting for data.
        virtual void movieLoadStateChanged(LoadState state) = 0;
        // Once per movie; no notice follows.
        virtual void movieFinished(FinishReason reason) = 0;

    protected:
        ~Observer() = default;
    };

    // The latest decoded picture: rows of red, green, blue and alpha bytes,
    // top row first. serial changes with every new picture.
    struct Frame {
        const unsigned char* rgba = nullptr;
        int width = 0;
        int height = 0;
        int stride = 0;
        unsigned serial = 0;
    };

    // Makes a movie for url (a URL or a plain path), with the player's own
    // controls when controls is set; it reports to observer until
    // setObserver(nullptr).
    using Factory = std::function<lang::Ptr<VideoPlayerMovie>(const std::string& url, bool controls,
                                                              Observer* observer)>;

    // Starts loading; the load state follows.
    virtual void prepare() = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    // Playback ends without a notice; the movie cannot play again.
    virtual void stop() = 0;
    virtual PlaybackState playbackState() const = 0;
    // Seconds; 0 while unknown.
    virtual float currentPlaybackTime() const = 0;
    virtual float duration() const = 0;
    // The user left through the controls: the end notice with that reason
    // comes at the next poll. Nothing when the controls are not shown.
    virtual void exitByUser() = 0;
    // Hands the notices that arrived to the observer.
    virtual void poll() = 0;
    // Null before the first picture.
    virtual const Frame* frame() const = 0;
    virtual void setObserver(Observer* observer) = 0;

    // A movie of the platform's player, or of the factory set for tests.
    static lang::Ptr<VideoPlayerMovie> create(const std::string& url, bool controls,
                                              Observer* observer);
    // Empty puts the platform's player back. For tests: the program never sets one.
    static void setFactory(Factory factory);
};

}  // namespace pf
