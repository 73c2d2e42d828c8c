/*
 * Keeps the playlist, the current index and the listener set for platform video players, and turns
 * the platform's playback events into listener calls. playStart plays from the first item. Each
 * announceVideoEnded moves to the next item, wrapping to the first when looping is on, and
 * announces the end of the playlist when no item is left. detach, called when the owning
 * VideoPlayer is destroyed, drops the owner and the listeners, so later events reach nobody.
 */
#include <pf/common/VideoPlayerImplBase.h>

#include <pf/common/VideoPlayer.h>

namespace pf {

VideoPlayerImplBase::VideoPlayerImplBase(VideoPlayer* owner)
    : m_owner(owner), m_currentIndex(0), m_looping(false) {}

VideoPlayerImplBase::~VideoPlayerImplBase() = default;

void VideoPlayerImplBase::playStart() {
    m_currentIndex = 0;
    playTheNextPlayListItemIfAvailable();
}

// Calls each listener present at the start, skipping those removed meanwhile, and stops as soon as
// the owner is detached, which a listener can cause by destroying the player inside its callback.
template <class Call>
void VideoPlayerImplBase::tellListeners(Call call) {
    if (!m_owner) return;
    const std::set<VideoPlayerListener*> listeners = m_listeners;
    for (VideoPlayerListener* listener : listeners) {
        if (!m_owner) return;
        if (m_listeners.count(listener)) call(*listener, *m_owner);
    }
}

// An index outside the playlist, as after the last item ends, gives a default item.
VideoPlayerPlayListItem VideoPlayerImplBase::currentItem() const {
    if (m_currentIndex < 0 || size_t(m_currentIndex) >= m_playlist.size())
        return VideoPlayerPlayListItem();
    return m_playlist[size_t(m_currentIndex)];
}

void VideoPlayerImplBase::announceVideoPreparing(const std::string&) {
    const VideoPlayerPlayListItem item = currentItem();
    tellListeners([&](VideoPlayerListener& listener, VideoPlayer& player) {
        listener.onVideoPreparing(player, item);
    });
}

void VideoPlayerImplBase::announceVideoStarted() {
    const VideoPlayerPlayListItem item = currentItem();
    tellListeners([&](VideoPlayerListener& listener, VideoPlayer& player) {
        listener.onVideoStarted(player, item);
    });
}

void VideoPlayerImplBase::announceVideoEnded(VideoPlayerListener::PlaybackEndReason reason,
                                             float position, float duration) {
    if (!m_owner) return;
    // The item is read before the index moves on, so listeners hear of the item that ended.
    const VideoPlayerPlayListItem item = currentItem();
    tellListeners([&](VideoPlayerListener& listener, VideoPlayer& player) {
        listener.onVideoEnded(player, item, reason, position, duration);
    });
    // A listener that destroyed the player has detached it, and playback stops here instead of
    // going on for it.
    if (!m_owner) return;
    ++m_currentIndex;
    // For example, with two items and no looping, the end of the item at index 1 makes the index
    // 2, nothing plays, and the playlist-ended notice follows.
    if (!playTheNextPlayListItemIfAvailable()) announceVideoPlaylistEnded();
}

void VideoPlayerImplBase::announceVideoPlaylistEnded() {
    // The player is closed before listeners hear, so a listener that starts a new source from the
    // callback is not closed afterwards.
    close();
    // Copied so every listener gets the finished playlist even if a callback sets a new source.
    const std::vector<VideoPlayerPlayListItem> playlist = m_playlist;
    tellListeners([&](VideoPlayerListener& listener, VideoPlayer& player) {
        listener.onVideoPlaylistEnded(player, playlist);
    });
}

void VideoPlayerImplBase::announceVideoCancelled() {
    tellListeners([](VideoPlayerListener& listener, VideoPlayer& player) {
        listener.onVideoCancelled(player);
    });
}

void VideoPlayerImplBase::setLooping(bool looping) {
    m_looping = looping;
}

void VideoPlayerImplBase::addListener(VideoPlayerListener* listener) {
    if (listener) m_listeners.insert(listener);
}

void VideoPlayerImplBase::removeListener(VideoPlayerListener* listener) {
    if (listener) m_listeners.erase(listener);
}

void VideoPlayerImplBase::setSource(const std::string& path) {
    VideoPlayerPlayListItem item;
    item.path = path;
    // This mode value is the one that playTheNextPlayListItemIfAvailable passes to play as true.
    item.mode = 2;
    setSource(item);
}

void VideoPlayerImplBase::setSource(const VideoPlayerPlayListItem& item) {
    setSource(std::vector<VideoPlayerPlayListItem>(1, item));
}

void VideoPlayerImplBase::setSource(const std::vector<VideoPlayerPlayListItem>& playlist) {
    m_playlist = playlist;
    // Setting a source does not start playback; playStart does.
    m_currentIndex = 0;
}

bool VideoPlayerImplBase::isPlayListEnded() const {
    return m_currentIndex < 0 || size_t(m_currentIndex) >= m_playlist.size();
}

bool VideoPlayerImplBase::playTheNextPlayListItemIfAvailable() {
    // With looping on, running past the end restarts at the first item; an empty playlist still
    // ends, since index 0 is already past its end.
    if (m_looping && isPlayListEnded()) m_currentIndex = 0;
    if (isPlayListEnded()) return false;
    const VideoPlayerPlayListItem& item = m_playlist[size_t(m_currentIndex)];
    play(item.path, item.mode == 2);
    return true;
}

// Clearing the owner first makes every later tellListeners call, and any listener loop already
// running, return at once.
void VideoPlayerImplBase::detach() {
    m_owner = nullptr;
    m_listeners.clear();
    close();
}

}  // namespace pf
