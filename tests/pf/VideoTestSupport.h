#pragma once

// What the video tests share: an application whose OS interface records how
// the frame loop is held, a listener that writes every event into a log, a
// pump for the player's overlay, and test videos made with GStreamer's own
// test sources.

#include "NullOS.h"

#include <framework/App.h>
#include <framework/linux/Overlay.h>
#include <pf/common/VideoPlayer.h>
#include <pf/common/VideoPlayerListener.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace videotest {

// The frame loop as the application holds it through its OS interface.
class LoopRecorder : public NullOS {
public:
    void startUpdate() override {
        ++starts;
        stopped = false;
    }
    void stopUpdate() override {
        ++stops;
        stopped = true;
    }

    int stops = 0;
    int starts = 0;
    bool stopped = false;
};

// The application object the player finds through framework::App::get().
class TestApp : public framework::App {
public:
    explicit TestApp(framework::OSInterface* os) : framework::App(os) {}
    void update(float, gr::Context*, int) override {}
};

// Writes each event as a line; "(loop held)" marks events heard while the
// frame loop was stopped. Checks that events never nest.
class EventLog : public pf::VideoPlayerListener {
public:
    explicit EventLog(const LoopRecorder* loop = nullptr) : m_loop(loop) {}

    void onVideoPreparing(pf::VideoPlayer& player, pf::VideoPlayerPlayListItem item) override;
    void onVideoStarted(pf::VideoPlayer& player, pf::VideoPlayerPlayListItem item) override;
    void onVideoCancelled(pf::VideoPlayer& player) override;
    void onVideoEnded(pf::VideoPlayer& player, pf::VideoPlayerPlayListItem item,
                      PlaybackEndReason reason, float position, float duration) override;
    void onVideoPlaylistEnded(pf::VideoPlayer& player,
                              std::vector<pf::VideoPlayerPlayListItem> playlist) override;

    std::vector<std::string> lines;
    // Of the last onVideoEnded.
    int reason = -1;
    float position = -1.f;
    float duration = -1.f;
    pf::VideoPlayer* player = nullptr;
    int deepest = 0;
    // Runs inside every event, after it was written down.
    std::function<void(const std::string& line)> onEvent;

private:
    void add(pf::VideoPlayer& player, const std::string& line);

    const LoopRecorder* m_loop;
    int m_depth = 0;
};

// One display refresh of the current overlay at a clock that moves 1/60 s
// each time; false when there is no overlay.
bool refresh(std::int64_t& clock);
// Refreshes in real time (a few milliseconds apart) until done() or until
// the seconds have passed; false on the time-out.
bool pumpUntil(const std::function<bool()>& done, double seconds, std::int64_t& clock);
// Lets views that shrink away go, so the next test starts without an overlay.
void dropOverlay(std::int64_t& clock);

// What the test executable's framework::init makes: it is the game.
extern std::function<framework::App*(framework::OSInterface*)> makeApp;

// A folder of the test's own, removed with its content.
std::string makeTempFolder();
void removeFolder(const std::string& path);

// An Ogg file of Theora video (width x height, 30 frames per second, plain
// red) and Vorbis sound, of the given number of frames. Fails the test when
// GStreamer cannot make it.
void makeVideo(const std::string& path, int frames, int width = 64, int height = 48);
// The first bytes of a file in a new one.
void truncateCopy(const std::string& from, const std::string& to, long bytes);
long fileSize(const std::string& path);

}  // namespace videotest
