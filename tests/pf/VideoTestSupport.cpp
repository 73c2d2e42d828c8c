/*
 * Implements the shared video test helpers. EventLog turns each listener callback into one text
 * line through add, which records the sender, appends "(loop held)" when the recorder says the
 * loop is stopped, checks that no event arrives inside another, and then runs onEvent. The overlay
 * pumps advance a caller's microsecond clock and refresh whatever overlay is current. The file
 * helpers make and remove a temporary folder, write a short Ogg video from GStreamer test sources,
 * and copy or size files. framework::configure and init are the hooks the shell calls, and init
 * returns what makeApp builds.
 */
#include "VideoTestSupport.h"

#include <gst/gst.h>

#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

namespace videotest {

// Empty unless a test sets it, and then init returns nullptr.
std::function<framework::App*(framework::OSInterface*)> makeApp;

namespace {

std::string itemText(const pf::VideoPlayerPlayListItem& item) {
    return item.path + " mode " + std::to_string(item.mode);
}

// Two decimals: 2.5 becomes "2.50".
std::string number(float value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", double(value));
    return text;
}

// Called by nftw with FTW_DEPTH, so a folder's entries are removed before the folder itself.
int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    return remove(path);
}

}  // namespace

void EventLog::add(pf::VideoPlayer& from, const std::string& line) {
    // Checked before the guard counts this event, so any nesting is reported.
    EXPECT_EQ(0, m_depth) << "an event inside another: " << line;
    player = &from;
    lines.push_back(line + (m_loop && m_loop->stopped ? " (loop held)" : ""));
    // Decrements even when onEvent throws, so a throwing listener leaves the depth at 0 for later
    // events.
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } depth(m_depth);
    // Stays 1 when events never nest.
    deepest = std::max(deepest, m_depth);
    if (onEvent) onEvent(line);
}

void EventLog::onVideoPreparing(pf::VideoPlayer& from, pf::VideoPlayerPlayListItem item) {
    add(from, "preparing " + itemText(item));
}

void EventLog::onVideoStarted(pf::VideoPlayer& from, pf::VideoPlayerPlayListItem item) {
    add(from, "started " + itemText(item));
}

void EventLog::onVideoCancelled(pf::VideoPlayer& from) {
    add(from, "cancelled");
}

void EventLog::onVideoEnded(pf::VideoPlayer& from, pf::VideoPlayerPlayListItem item,
                            PlaybackEndReason why, float at, float length) {
    // Stored before add, so onEvent and the later checks see this end's values.
    reason = why;
    position = at;
    duration = length;
    add(from, "ended " + itemText(item) + " reason " + std::to_string(int(why)) + " at " +
                  number(at) + " of " + number(length));
}

void EventLog::onVideoPlaylistEnded(pf::VideoPlayer& from,
                                    std::vector<pf::VideoPlayerPlayListItem> playlist) {
    std::string line = "playlist ended:";
    for (const pf::VideoPlayerPlayListItem& item : playlist) line += " " + item.path;
    add(from, line);
}

// 16667 µs is about 1/60 s; without an overlay the clock does not move.
bool refresh(std::int64_t& clock) {
    framework::Overlay* overlay = framework::Overlay::current();
    if (!overlay) return false;
    clock += 16667;
    overlay->overlayRefresh(clock);
    return true;
}

// Uses a real-time deadline, since the movie may advance on its own time; done() is checked before
// each refresh.
bool pumpUntil(const std::function<bool()>& done, double seconds, std::int64_t& clock) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        refresh(clock);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void dropOverlay(std::int64_t& clock) {
    // At most three refreshes, each 1 s ahead, enough for a 0.3 s shrink; stops once the overlay
    // is gone.
    for (int i = 0; i < 3 && framework::Overlay::current(); ++i) {
        clock += 1000000;
        framework::Overlay::current()->overlayRefresh(clock);
    }
}

std::string makeTempFolder() {
    std::string pattern = ::testing::TempDir() + "kbvideo-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp fills in the XXXXXX of a writable copy; on failure the empty path returned is
    // ignored by removeFolder.
    const char* made = mkdtemp(buffer.data());
    EXPECT_TRUE(made) << "mkdtemp failed for " << pattern;
    return made ? made : "";
}

void removeFolder(const std::string& path) {
    // FTW_PHYS walks links without following them, and 16 bounds the open directories.
    if (!path.empty()) nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void makeVideo(const std::string& path, int frames, int width, int height) {
    ASSERT_TRUE(gst_init_check(nullptr, nullptr, nullptr));
    // 1600 samples at 48 kHz are one video frame of sound at 30 frames per second.
    const std::string description =
        "videotestsrc pattern=red num-buffers=" + std::to_string(frames) +
        " ! video/x-raw,width=" + std::to_string(width) + ",height=" + std::to_string(height) +
        ",framerate=30/1 ! theoraenc ! oggmux name=mux ! filesink name=out "
        "audiotestsrc num-buffers=" +
        std::to_string(frames) +
        " samplesperbuffer=1600 ! audio/x-raw,rate=48000,channels=1 ! vorbisenc ! mux.";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    // Both are checked because a parse can report an error yet still return a pipeline.
    ASSERT_TRUE(pipeline && !error) << (error ? error->message : "no pipeline");
    // gst_bin_get_by_name returns a reference, released once the file name is set.
    GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    g_object_set(out, "location", path.c_str(), nullptr);
    gst_object_unref(out);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Waits up to 30 s for the end of the stream or an error.
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, 30 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ended = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message) gst_message_unref(message);
    gst_object_unref(bus);
    // The pipeline goes to the NULL state before its last reference is dropped.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    ASSERT_TRUE(ended) << "GStreamer could not write " << path;
}

void truncateCopy(const std::string& from, const std::string& to, long bytes) {
    std::ifstream in(from, std::ios::binary);
    std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Stops the helper when the file is shorter than the requested bytes.
    ASSERT_GE(long(data.size()), bytes);
    std::ofstream(to, std::ios::binary).write(data.data(), bytes);
}

long fileSize(const std::string& path) {
    struct stat st;
    // -1 when stat fails, as for a missing file.
    return stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

}  // namespace videotest

// The test executable is the game: the shell calls these two hooks.
namespace framework {

void configure(App::Configuration& config, OSInterface&) {
    config.renderer = {gr::Context::PLATFORM_GLES1};
    config.bits = 32;
}

App* init(OSInterface* os, gr::Context*) {
    return videotest::makeApp ? videotest::makeApp(os) : nullptr;
}

}  // namespace framework
