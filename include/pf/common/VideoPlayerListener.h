#pragma once

#include <pf/common/VideoPlayerPlayListItem.h>

#include <vector>

namespace pf {

class VideoPlayer;

// Hears how the videos of a player's playlist go; a listener overrides only
// what it needs. Called on the main thread, never from inside the call to the
// player that started the video.
class VideoPlayerListener {
public:
    enum PlaybackEndReason { PLAYBACK_ENDED = 0, USER_EXITED = 2, PLAYBACK_ERROR = 6 };

    virtual void onVideoPreparing(VideoPlayer& /*player*/, VideoPlayerPlayListItem /*item*/) {}
    virtual void onVideoStarted(VideoPlayer& /*player*/, VideoPlayerPlayListItem /*item*/) {}
    // The close button: the playlist stops and no end is reported.
    virtual void onVideoCancelled(VideoPlayer& /*player*/) {}
    // Position and duration in seconds.
    virtual void onVideoEnded(VideoPlayer& /*player*/, VideoPlayerPlayListItem /*item*/,
                              PlaybackEndReason /*reason*/, float /*position*/,
                              float /*duration*/) {}
    // Told once the player has closed.
    virtual void onVideoPlaylistEnded(VideoPlayer& /*player*/,
                                      std::vector<VideoPlayerPlayListItem> /*playlist*/) {}

protected:
    ~VideoPlayerListener() = default;
};

}  // namespace pf
