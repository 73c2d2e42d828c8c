/*
 * Redefines each GLib, GObject and GIO function the platform uses as a macro that fetches the
 * pointer from GLibLibrary::get() and calls through it. Code written against GLib's headers
 * therefore runs on the libraries loaded at run time. Each use calls get() again, which returns
 * the table held in its function-local static. A GLib function not listed here is still called by
 * its own symbol.
 */
#pragma once

// From here on GLib's names call the functions of the loaded libraries, also
// where GLib's own macros (type checks, casts and signal connections) name
// them. Only valid once GLibLibrary::get() has succeeded; include last.

#include "GLibLibrary_linux.h"

#define g_app_info_get_default_for_uri_scheme \
    (::pf::GLibLibrary::get()->g_app_info_get_default_for_uri_scheme)
#define g_app_info_get_id (::pf::GLibLibrary::get()->g_app_info_get_id)
#define g_app_info_launch_uris (::pf::GLibLibrary::get()->g_app_info_launch_uris)
#define g_bus_get_sync (::pf::GLibLibrary::get()->g_bus_get_sync)
#define g_clear_error (::pf::GLibLibrary::get()->g_clear_error)
#define g_dbus_connection_set_exit_on_close \
    (::pf::GLibLibrary::get()->g_dbus_connection_set_exit_on_close)
#define g_error_free (::pf::GLibLibrary::get()->g_error_free)
#define g_filename_to_uri (::pf::GLibLibrary::get()->g_filename_to_uri)
#define g_free (::pf::GLibLibrary::get()->g_free)
#define g_get_monotonic_time (::pf::GLibLibrary::get()->g_get_monotonic_time)
#define g_idle_add (::pf::GLibLibrary::get()->g_idle_add)
#define g_list_free_full (::pf::GLibLibrary::get()->g_list_free_full)
#define g_main_context_iteration (::pf::GLibLibrary::get()->g_main_context_iteration)
#define g_main_context_pending (::pf::GLibLibrary::get()->g_main_context_pending)
#define g_markup_escape_text (::pf::GLibLibrary::get()->g_markup_escape_text)
#define g_object_class_find_property (::pf::GLibLibrary::get()->g_object_class_find_property)
#define g_object_set (::pf::GLibLibrary::get()->g_object_set)
#define g_object_unref (::pf::GLibLibrary::get()->g_object_unref)
// GLib's g_signal_connect and g_signal_handlers_disconnect_by_data macros expand to these two, so
// they too go through the loaded table.
#define g_signal_connect_data (::pf::GLibLibrary::get()->g_signal_connect_data)
#define g_signal_handlers_disconnect_matched \
    (::pf::GLibLibrary::get()->g_signal_handlers_disconnect_matched)
#define g_source_remove (::pf::GLibLibrary::get()->g_source_remove)
#define g_timeout_add (::pf::GLibLibrary::get()->g_timeout_add)
// The cast and type-check macros behind names such as GTK_WIDGET and GDK_IS_X11_DISPLAY reach
// these two.
#define g_type_check_instance_cast (::pf::GLibLibrary::get()->g_type_check_instance_cast)
#define g_type_check_instance_is_a (::pf::GLibLibrary::get()->g_type_check_instance_is_a)
#define g_utf8_validate (::pf::GLibLibrary::get()->g_utf8_validate)
#define g_variant_new_boolean (::pf::GLibLibrary::get()->g_variant_new_boolean)
#define g_variant_new_string (::pf::GLibLibrary::get()->g_variant_new_string)
