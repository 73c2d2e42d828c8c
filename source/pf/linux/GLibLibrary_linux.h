#pragma once

// GLib's, GObject's and GIO's functions that the platform calls, from the
// libraries loaded on first use: a run that opens no URL, shows no page, plays
// no video and shows no notification never loads them, and the GL driver's
// many look-ups at start do not walk them. GLibCalls_linux.h routes GLib's
// names to them.

#include <gio/gio.h>

#include <string>

#define KB_GLIB_FUNCTIONS(F)                 \
    F(g_app_info_get_default_for_uri_scheme) \
    F(g_app_info_get_id)                     \
    F(g_app_info_launch_uris)                \
    F(g_bus_get_sync)                        \
    F(g_clear_error)                         \
    F(g_dbus_connection_set_exit_on_close)   \
    F(g_error_free)                          \
    F(g_filename_to_uri)                     \
    F(g_free)                                \
    F(g_get_monotonic_time)                  \
    F(g_idle_add)                            \
    F(g_list_free_full)                      \
    F(g_main_context_iteration)              \
    F(g_main_context_pending)                \
    F(g_markup_escape_text)                  \
    F(g_object_class_find_property)          \
    F(g_object_set)                          \
    F(g_object_unref)                        \
    F(g_signal_connect_data)                 \
    F(g_signal_handlers_disconnect_matched)  \
    F(g_source_remove)                       \
    F(g_timeout_add)                         \
    F(g_type_check_instance_cast)            \
    F(g_type_check_instance_is_a)            \
    F(g_utf8_validate)                       \
    F(g_variant_new_boolean)                 \
    F(g_variant_new_string)

namespace pf {

struct GLibLibrary {
#define KB_MEMBER(name) decltype(&::name) name = nullptr;
    KB_GLIB_FUNCTIONS(KB_MEMBER)
#undef KB_MEMBER

    // The libraries, loaded on the first call; null, with the reason in why,
    // when one of them or of the functions is missing.
    static const GLibLibrary* get(std::string* why = nullptr);
    // Whether get() has loaded them, without loading them: until then
    // nothing of GLib can be waiting on its main context.
    static bool loaded();
};

}  // namespace pf
