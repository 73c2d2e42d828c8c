#pragma once

// GStreamer's functions that videos call, from the libraries loaded when the
// first video is asked for: a run that plays none never loads GStreamer and
// what it brings. Only GStreamer's headers are used here; GStreamerCalls_linux.h
// routes GStreamer's names to the loaded functions.

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <string>

#define KB_GSTREAMER_FUNCTIONS(F)    \
    F(gst_app_sink_get_type)         \
    F(gst_app_sink_try_pull_preroll) \
    F(gst_app_sink_try_pull_sample)  \
    F(gst_bus_pop)                   \
    F(gst_caps_from_string)          \
    F(gst_element_factory_find)      \
    F(gst_element_factory_make)      \
    F(gst_element_get_bus)           \
    F(gst_element_get_type)          \
    F(gst_element_query_duration)    \
    F(gst_element_query_position)    \
    F(gst_element_set_state)         \
    F(gst_filename_to_uri)           \
    F(gst_init_check)                \
    F(gst_message_parse_buffering)   \
    F(gst_mini_object_unref)         \
    F(gst_object_get_type)           \
    F(gst_object_ref_sink)           \
    F(gst_object_unref)              \
    F(gst_sample_get_buffer)         \
    F(gst_sample_get_caps)           \
    F(gst_uri_is_valid)              \
    F(gst_video_frame_map)           \
    F(gst_video_frame_unmap)         \
    F(gst_video_info_from_caps)

namespace pf {

struct GStreamerLibrary {
#define KB_GSTREAMER_MEMBER(name) decltype(&::name) name = nullptr;
    KB_GSTREAMER_FUNCTIONS(KB_GSTREAMER_MEMBER)
#undef KB_GSTREAMER_MEMBER

    // The libraries, loaded on the first call; null, with the reason in why,
    // when one of them or of their functions is missing.
    static const GStreamerLibrary* get(std::string* why = nullptr);
};

}  // namespace pf
