#pragma once

#include <pf/common/VideoPlayerListener.h>

#include <lang/Object.h>
#include <lang/Ptr.h>

#include <string>

namespace pf {

class VideoPlayerImplBase;

// Plays videos full screen over the game, one after another from a playlist,
// and tells its listeners how they go. While it plays or shows its views it
// holds the game's frame loop stopped, and starts it again when the playlist
// ends, the close button cancels it or the player closes.
class VideoPlayer : public lang::Object {
public:
    class VideoPlayerImpl;

    VideoPlayer();
    ~VideoPlayer() override;
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    static bool isSupported();

    // Null is ignored.
    void addListener(VideoPlayerListener* listener);
    // A playlist of the one video, with the controls shown.
    void setSource(const std::string& path);
    // From the first item of the playlist.
    void play();
    void show();

    // The rest of the player: playlists, looping, hiding and closing.
    VideoPlayerImplBase& impl() const;

private:
    lang::Ptr<VideoPlayerImplBase> m_impl;
};

}  // namespace pf
