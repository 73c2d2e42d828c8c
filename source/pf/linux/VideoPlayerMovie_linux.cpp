/*
 * Plays a movie with GStreamer: a playbin pipeline decodes the file or URI and hands RGBA pictures
 * to an appsink, whose newest picture is copied into a frame for the view to draw. The owner calls
 * poll on each refresh; it copies the latest picture, drains the pipeline's bus and turns its
 * messages into load-state and finish notices for the observer. A movie that shows no progress for
 * the stall time while loading or playing finishes with an error. gstreamerPlays loads GStreamer
 * and GLib and checks the elements needed; when that fails, every movie made here has no pipeline
 * and finishes with an error when polled.
 */
#include "VideoPlayerMovie_linux.h"

#include <lang/log.h>

#include <cstring>
#include <vector>

#include "GLibCalls_linux.h"
#include "GStreamerCalls_linux.h"

namespace pf {

namespace {

const char* const kTag = "VideoPlayer";

// Caps, messages and samples are mini objects; their own unref helpers are
// inline and would call the library directly.
void unref(void* object) {
    gst_mini_object_unref(GST_MINI_OBJECT_CAST(object));
}

// A factory is found only when the element's plugin is installed; the reference it returns is
// dropped at once.
bool hasElement(const char* name) {
    GstElementFactory* factory = gst_element_factory_find(name);
    if (!factory) {
        lang::log::log(kTag, __FILE__, __FUNCTION__, __LINE__, lang::log::ERROR,
                       "GStreamer has no %s element: videos cannot play", name);
        return false;
    }
    gst_object_unref(factory);
    return true;
}

// An unknown or negative time counts as 0; 1,500,000,000 ns gives 1.5 s.
float seconds(gint64 nanoseconds) {
    return nanoseconds > 0 ? float(double(nanoseconds) / double(GST_SECOND)) : 0.f;
}

class GstreamerMovie : public VideoPlayerMovie {
public:
    GstreamerMovie(const std::string& url, bool controls, Observer* observer,
                   const std::string& audioSink, double stallSeconds);
    ~GstreamerMovie() override;
    GstreamerMovie(const GstreamerMovie&) = delete;
    GstreamerMovie& operator=(const GstreamerMovie&) = delete;

    void prepare() override;
    void play() override;
    void pause() override;
    void stop() override;
    PlaybackState playbackState() const override { return m_state; }
    float currentPlaybackTime() const override;
    float duration() const override;
    void exitByUser() override;
    void poll() override;
    const Frame* frame() const override { return m_frame.rgba ? &m_frame : nullptr; }
    void setObserver(Observer* observer) override { m_observer = observer; }

private:
    void build(const std::string& url, const std::string& audioSink);
    void setState(GstState state);
    void handle(GstMessage* message);
    void loadStateChanged(LoadState state);
    void finish(FinishReason reason);
    void takePicture();
    // Whether the movie should be moving: loading or playing.
    bool shouldMove() const;
    void moved() { m_lastMove = g_get_monotonic_time(); }

    Observer* m_observer;
    bool m_controls;
    GstElement* m_playbin = nullptr;
    GstElement* m_sink = nullptr;
    GstBus* m_bus = nullptr;
    PlaybackState m_state = PLAYBACK_STOPPED;
    // Set-up failed: the error notice comes at the first poll.
    bool m_failed = false;
    bool m_userExit = false;
    bool m_finished = false;
    bool m_playable = false;
    bool m_buffering = false;
    bool m_atEnd = false;
    // Cached by the const getters; m_duration stays -1 until a query succeeds.
    mutable gint64 m_position = 0;
    mutable gint64 m_duration = -1;
    // Microseconds, as g_get_monotonic_time counts them: 10 seconds give 10,000,000.
    gint64 m_stallMicros;
    gint64 m_lastMove = 0;
    // The playbin position last seen while playing; a change in it counts as progress.
    gint64 m_lastPosition = -1;
    Frame m_frame;
    std::vector<unsigned char> m_pixels;
};

GstreamerMovie::GstreamerMovie(const std::string& url, bool controls, Observer* observer,
                               const std::string& audioSink, double stallSeconds)
    : m_observer(observer), m_controls(controls), m_stallMicros(gint64(stallSeconds * 1e6)) {
    // Without GStreamer, or when building fails, there is no pipeline and the first poll reports
    // an error.
    if (gstreamerPlays()) build(url, audioSink);
    if (!m_playbin) m_failed = true;
}

void GstreamerMovie::build(const std::string& url, const std::string& audioSink) {
    std::string uri = url;
    // A plain path is turned into a file URI; if that fails no pipeline is built.
    if (!gst_uri_is_valid(url.c_str())) {
        gchar* made = gst_filename_to_uri(url.c_str(), nullptr);
        if (!made) return;
        uri = made;
        g_free(made);
    }
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    GstElement* sound = nullptr;
    if (!audioSink.empty()) {
        sound = gst_element_factory_make(audioSink.c_str(), nullptr);
        if (!sound)
            lang::log::log(kTag, __FILE__, __FUNCTION__, __LINE__, lang::log::ERROR,
                           "GStreamer has no %s element for the sound of videos",
                           audioSink.c_str());
    }
    // New elements come with a floating reference; sinking and then dropping it frees every piece
    // made when any one is missing.
    if (!playbin || !sink || (!audioSink.empty() && !sound)) {
        for (GstElement* element : {playbin, sink, sound})
            if (element) gst_object_unref(gst_object_ref_sink(element));
        return;
    }
    // Each sink keeps a reference of this object's own, so m_sink stays valid until the destructor
    // whatever playbin does with it.
    m_playbin = GST_ELEMENT(gst_object_ref_sink(playbin));
    m_sink = GST_ELEMENT(gst_object_ref_sink(sink));

    // The newest picture only: a late main thread drops pictures instead of
    // holding up the decoder.
    GstCaps* caps = gst_caps_from_string("video/x-raw,format=RGBA");
    // The caps make the pipeline convert to RGBA; sync makes each picture arrive at its
    // presentation time.
    g_object_set(m_sink, "caps", caps, "max-buffers", 1u, "drop", TRUE, "sync", TRUE, nullptr);
    unref(caps);
    if (sound) {
        // The property is set only where the chosen sink has it.
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(sound), "sync"))
            g_object_set(sound, "sync", TRUE, nullptr);
        g_object_set(m_playbin, "audio-sink", sound, nullptr);
    }
    g_object_set(m_playbin, "uri", uri.c_str(), "video-sink", m_sink, nullptr);
    m_bus = gst_element_get_bus(m_playbin);
}

// The pipeline is stopped before its references are dropped, so its threads no longer use the
// sink.
GstreamerMovie::~GstreamerMovie() {
    if (m_playbin) gst_element_set_state(m_playbin, GST_STATE_NULL);
    if (m_bus) gst_object_unref(m_bus);
    if (m_sink) gst_object_unref(m_sink);
    if (m_playbin) gst_object_unref(m_playbin);
}

void GstreamerMovie::setState(GstState state) {
    // After a finish or stop the pipeline stays in the null state.
    if (!m_playbin || m_finished) return;
    // A failure posts its error on the bus, read at the next poll; the flag
    // makes sure an end notice comes even if it did not.
    if (gst_element_set_state(m_playbin, state) == GST_STATE_CHANGE_FAILURE) m_failed = true;
}

// Pausing prerolls the pipeline: its first picture and ASYNC_DONE follow, and the stall clock
// starts now.
void GstreamerMovie::prepare() {
    m_state = PLAYBACK_PAUSED;
    moved();
    setState(GST_STATE_PAUSED);
}

void GstreamerMovie::play() {
    if (m_finished) return;
    if (m_state != PLAYBACK_PLAYING) moved();
    m_state = PLAYBACK_PLAYING;
    // While buffering, the state is only recorded; when buffering ends the movie reports it is
    // playable and the delegate calls play again, which then sets PLAYING.
    if (!m_buffering) setState(GST_STATE_PLAYING);
}

void GstreamerMovie::pause() {
    if (m_finished) return;
    m_state = PLAYBACK_PAUSED;
    setState(GST_STATE_PAUSED);
}

void GstreamerMovie::stop() {
    if (m_playbin) gst_element_set_state(m_playbin, GST_STATE_NULL);
    m_state = PLAYBACK_STOPPED;
    m_finished = true;
}

float GstreamerMovie::currentPlaybackTime() const {
    // At the end the position is reported as the duration.
    if (m_atEnd) return duration();
    gint64 position = 0;
    // Once finished the pipeline is no longer asked, and the last cached position is returned.
    if (m_playbin && !m_finished &&
        gst_element_query_position(m_playbin, GST_FORMAT_TIME, &position) && position >= 0)
        m_position = position;
    return seconds(m_position);
}

float GstreamerMovie::duration() const {
    gint64 duration = 0;
    // Queried until known, then cached.
    if (m_duration < 0 && m_playbin &&
        gst_element_query_duration(m_playbin, GST_FORMAT_TIME, &duration) && duration >= 0)
        m_duration = duration;
    return seconds(m_duration);
}

void GstreamerMovie::exitByUser() {
    // Only a movie with controls can be left this way; the next poll finishes it.
    if (m_controls && !m_finished) m_userExit = true;
}

void GstreamerMovie::poll() {
    // Without an observer there is no one to notify, so polling does nothing.
    if (m_finished || !m_observer) return;
    // The observer may let go of this movie in any notice.
    lang::Ptr<VideoPlayerMovie> keep(this);
    // A user's exit ends the movie before any picture or message is taken.
    if (m_userExit) return finish(FINISH_USER_EXITED);
    takePicture();
    // A message that finishes the movie or removes the observer ends the draining; the rest of the
    // bus is left unread.
    while (m_bus && !m_finished && m_observer) {
        GstMessage* message = gst_bus_pop(m_bus);
        if (!message) break;
        handle(message);
        unref(message);
    }
    if (m_finished || !m_observer) return;
    // Set when set-up failed or a state change failed without posting an error.
    if (m_failed) return finish(FINISH_ERROR);
    if (m_state == PLAYBACK_PLAYING) {
        gint64 position = -1;
        if (gst_element_query_position(m_playbin, GST_FORMAT_TIME, &position) &&
            position != m_lastPosition) {
            m_lastPosition = position;
            moved();
        }
    }
    // With m_stallMicros 10,000,000 and the last progress at 5,000,000 µs, a poll at 15,000,001 µs
    // finishes with an error; a paused playable movie never times out.
    if (shouldMove() && g_get_monotonic_time() - m_lastMove > m_stallMicros) finish(FINISH_ERROR);
}

// Before the movie is playable any wait counts; afterwards only while it plays.
bool GstreamerMovie::shouldMove() const {
    // Buffering counts: its messages come as long as data does.
    return !m_playable || m_state == PLAYBACK_PLAYING;
}

void GstreamerMovie::handle(GstMessage* message) {
    // Every message except a state change counts as progress, so a steady stream of buffering
    // messages keeps the stall clock fresh.
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_STATE_CHANGED) moved();
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR:
            // A video that cannot play is reported to the listeners only.
            finish(FINISH_ERROR);
            break;
        case GST_MESSAGE_EOS:
            m_atEnd = true;
            finish(FINISH_ENDED);
            break;
        case GST_MESSAGE_ASYNC_DONE:
            // Only the playbin's own ASYNC_DONE marks the preroll as done; during buffering the
            // end of buffering reports playable instead.
            if (GST_MESSAGE_SRC(message) == GST_OBJECT(m_playbin) && !m_buffering)
                loadStateChanged(LOAD_PLAYABLE);
            break;
        case GST_MESSAGE_BUFFERING: {
            gint percent = 100;
            gst_message_parse_buffering(message, &percent);
            if (percent < 100 && !m_buffering) {
                m_buffering = true;
                // The pipeline pauses but m_state stays playing, so playback resumes once
                // buffering reaches 100.
                if (m_state == PLAYBACK_PLAYING) gst_element_set_state(m_playbin, GST_STATE_PAUSED);
                loadStateChanged(LOAD_STALLED);
            } else if (percent >= 100 && m_buffering) {
                m_buffering = false;
                loadStateChanged(LOAD_PLAYABLE);
            }
            break;
        }
        default:
            break;
    }
}

void GstreamerMovie::loadStateChanged(LoadState state) {
    const bool playable = state == LOAD_PLAYABLE;
    // Repeated states are not passed on: each change reaches the observer once.
    if (playable == m_playable) return;
    m_playable = playable;
    if (m_observer) m_observer->movieLoadStateChanged(state);
}

// Runs once. Duration and position are cached first, because the null state loses them; the
// observer's notice comes last since it may let go of the movie.
void GstreamerMovie::finish(FinishReason reason) {
    if (m_finished) return;
    // Read while the pipeline still knows them.
    duration();
    currentPlaybackTime();
    m_finished = true;
    if (m_playbin) gst_element_set_state(m_playbin, GST_STATE_NULL);
    m_state = PLAYBACK_STOPPED;
    if (m_observer) m_observer->movieFinished(reason);
}

void GstreamerMovie::takePicture() {
    if (!m_sink) return;
    // Both pulls return at once; the preroll picture is taken only while no picture has been
    // shown, so a paused movie shows its first frame.
    GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(m_sink), 0);
    if (!sample && !m_frame.rgba) sample = gst_app_sink_try_pull_preroll(GST_APP_SINK(m_sink), 0);
    if (!sample) return;
    GstVideoInfo info;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoFrame picture;
    if (caps && buffer && gst_video_info_from_caps(&info, caps) &&
        gst_video_frame_map(&picture, &info, buffer, GST_MAP_READ)) {
        const int width = GST_VIDEO_FRAME_WIDTH(&picture);
        const int height = GST_VIDEO_FRAME_HEIGHT(&picture);
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&picture, 0);
        const auto* data =
            static_cast<const unsigned char*>(GST_VIDEO_FRAME_PLANE_DATA(&picture, 0));
        // Rows are copied one by one to drop stride padding: 640 pixels give 2,560 bytes per row,
        // and a stride of 2,564 would leave 4 bytes per row out.
        const size_t rowBytes = size_t(width) * 4;
        m_pixels.resize(rowBytes * size_t(height));
        for (int y = 0; y < height; ++y)
            std::memcpy(&m_pixels[size_t(y) * rowBytes], data + size_t(y) * size_t(stride),
                        rowBytes);
        gst_video_frame_unmap(&picture);
        m_frame.rgba = m_pixels.data();
        m_frame.width = width;
        m_frame.height = height;
        m_frame.stride = int(rowBytes);
        // The serial changes with each picture, so a drawer can tell a new one from the last.
        ++m_frame.serial;
        moved();
    }
    unref(sample);
}

}  // namespace

bool gstreamerPlays() {
    // The lambda runs once; its result, failure included, holds for the rest of the run.
    static const bool plays = [] {
        std::string missing;
        if (!GStreamerLibrary::get(&missing) || !GLibLibrary::get(&missing)) {
            lang::log::log(kTag, __FILE__, __FUNCTION__, __LINE__, lang::log::ERROR,
                           "Videos cannot play: %s", missing.c_str());
            return false;
        }
        GError* error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) {
            lang::log::log(kTag, __FILE__, __FUNCTION__, __LINE__, lang::log::ERROR,
                           "GStreamer cannot start, so videos cannot play: %s",
                           error ? error->message : "no reason given");
            g_clear_error(&error);
            return false;
        }
        // playbin decodes and appsink hands the pictures over; without either no movie can show.
        return hasElement("playbin") && hasElement("appsink");
    }();
    return plays;
}

lang::Ptr<VideoPlayerMovie> newGstreamerMovie(const std::string& url, bool controls,
                                              VideoPlayerMovie::Observer* observer,
                                              const std::string& audioSink, double stallSeconds) {
    return new GstreamerMovie(url, controls, observer, audioSink, stallSeconds);
}

lang::Ptr<VideoPlayerMovie> platformMovie(const std::string& url, bool controls,
                                          VideoPlayerMovie::Observer* observer) {
    // The audio sink and stall time take the defaults of newGstreamerMovie's declaration.
    return newGstreamerMovie(url, controls, observer);
}

}  // namespace pf
