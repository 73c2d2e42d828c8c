#pragma once

// From here on GStreamer's names call the functions of the loaded libraries,
// also where GStreamer's own macros (type checks and casts) name them. The
// headers' inline helpers would still call the libraries directly: use the
// functions they wrap. Only valid once GStreamerLibrary::get() has
// succeeded; include last.

#include "GStreamerLibrary_linux.h"

#define gst_app_sink_get_type (::pf::GStreamerLibrary::get()->gst_app_sink_get_type)
#define gst_app_sink_try_pull_preroll (::pf::GStreamerLibrary::get()->gst_app_sink_try_pull_preroll)
#define gst_app_sink_try_pull_sample (::pf::GStreamerLibrary::get()->gst_app_sink_try_pull_sample)
#define gst_bus_pop (::pf::GStreamerLibrary::get()->gst_bus_pop)
#define gst_caps_from_string (::pf::GStreamerLibrary::get()->gst_caps_from_string)
#define gst_element_factory_find (::pf::GStreamerLibrary::get()->gst_element_factory_find)
#define gst_element_factory_make (::pf::GStreamerLibrary::get()->gst_element_factory_make)
#define gst_element_get_bus (::pf::GStreamerLibrary::get()->gst_element_get_bus)
#define gst_element_get_type (::pf::GStreamerLibrary::get()->gst_element_get_type)
#define gst_element_query_duration (::pf::GStreamerLibrary::get()->gst_element_query_duration)
#define gst_element_query_position (::pf::GStreamerLibrary::get()->gst_element_query_position)
#define gst_element_set_state (::pf::GStreamerLibrary::get()->gst_element_set_state)
#define gst_filename_to_uri (::pf::GStreamerLibrary::get()->gst_filename_to_uri)
#define gst_init_check (::pf::GStreamerLibrary::get()->gst_init_check)
#define gst_message_parse_buffering (::pf::GStreamerLibrary::get()->gst_message_parse_buffering)
#define gst_mini_object_unref (::pf::GStreamerLibrary::get()->gst_mini_object_unref)
#define gst_object_get_type (::pf::GStreamerLibrary::get()->gst_object_get_type)
#define gst_object_ref_sink (::pf::GStreamerLibrary::get()->gst_object_ref_sink)
#define gst_object_unref (::pf::GStreamerLibrary::get()->gst_object_unref)
#define gst_sample_get_buffer (::pf::GStreamerLibrary::get()->gst_sample_get_buffer)
#define gst_sample_get_caps (::pf::GStreamerLibrary::get()->gst_sample_get_caps)
#define gst_uri_is_valid (::pf::GStreamerLibrary::get()->gst_uri_is_valid)
#define gst_video_frame_map (::pf::GStreamerLibrary::get()->gst_video_frame_map)
#define gst_video_frame_unmap (::pf::GStreamerLibrary::get()->gst_video_frame_unmap)
#define gst_video_info_from_caps (::pf::GStreamerLibrary::get()->gst_video_info_from_caps)
