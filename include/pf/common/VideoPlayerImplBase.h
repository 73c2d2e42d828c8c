#pragma once

#include <pf/common/VideoPlayerListener.h>
#include <pf/common/VideoPlayerPlayListItem.h>

#include <lang/Object.h>

#include <set>
#include <string>
#include <vector>

namespace pf {

class VideoPlayer;

// The platform-neutral part of the video player: the playlist, the position
// in it, looping and the listeners, and every announcement. The platform's
// part plays one video at a time and reports its start and end here.
class VideoPlayerImplBase : public lang::Object {
public:
    explicit VideoPlayerImplBase(VideoPlayer* owner);
    ~VideoPlayerImplBase() override;

    // The platform's part: one video (with the controls when asked), the
    // views, and closing, which releases both.
    virtual void play(const std::string& path, bool controls) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void close() = 0;

    // From the first item of the playlist.
    virtual void playStart();
    virtual void announceVideoPreparing(const std::string& path);
    virtual void announceVideoStarted();
    // Then the next item, or, at the end of the playlist, closing and the
    // playlist's end.
    virtual void announceVideoEnded(VideoPlayerListener::PlaybackEndReason reason, float position,
                                    float duration);
    virtual void announceVideoPlaylistEnded();
    virtual void announceVideoCancelled();
    virtual void setLooping(bool looping);
    // Null is ignored; a listener is held once however often it is added.
    virtual void addListener(VideoPlayerListener* listener);
    virtual void removeListener(VideoPlayerListener* listener);
    virtual void setFullscreen() {}
    virtual void setSize(int /*x*/, int /*y*/, int /*width*/, int /*height*/) {}
    // A playlist of the path with the controls shown.
    virtual void setSource(const std::string& path);
    virtual void setSource(const VideoPlayerPlayListItem& item);
    virtual void setSource(const std::vector<VideoPlayerPlayListItem>& playlist);
    virtual bool isPlayListEnded() const;
    // False when there is nothing left to play.
    virtual bool playTheNextPlayListItemIfAvailable();

    // The player is going away before this object: nothing is announced any
    // more and the platform's part closes.
    void detach();

    VideoPlayer* owner() const { return m_owner; }
    const std::vector<VideoPlayerPlayListItem>& playlist() const { return m_playlist; }
    int currentIndex() const { return m_currentIndex; }
    bool looping() const { return m_looping; }

protected:
    VideoPlayer* m_owner;
    std::set<VideoPlayerListener*> m_listeners;
    std::vector<VideoPlayerPlayListItem> m_playlist;
    int m_currentIndex;
    bool m_looping;

private:
    // An empty item when the index is outside the playlist (changed by a
    // listener meanwhile).
    VideoPlayerPlayListItem currentItem() const;
    // Each listener still registered when its turn comes; a listener may add
    // or remove listeners, itself included.
    template <class Call>
    void tellListeners(Call call);
};

}  // namespace pf
