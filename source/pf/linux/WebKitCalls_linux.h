/*
 * Routes each toolkit name that the web view code uses to a function pointer in the loaded
 * WebKitLibrary. Each macro is object-like, so gtk_widget_show(w) becomes
 * (::pf::WebKitLibrary::get()->gtk_widget_show)(w), and a bare name passed on as a callback
 * becomes the pointer itself. Each use calls get() again, which returns the same object its
 * function-local static loaded once. Any header that declares these names must come before this
 * one, or its declarations would be rewritten too.
 */
#pragma once

// From here on the toolkit's names call the functions of the loaded library,
// also where the toolkit's own macros (type checks and casts) name them. Only
// valid once WebKitLibrary::get() has succeeded; include last.

#include "WebKitLibrary_linux.h"

#define cairo_region_create (::pf::WebKitLibrary::get()->cairo_region_create)
#define cairo_region_destroy (::pf::WebKitLibrary::get()->cairo_region_destroy)
#define gdk_display_get_default (::pf::WebKitLibrary::get()->gdk_display_get_default)
#define gdk_screen_get_rgba_visual (::pf::WebKitLibrary::get()->gdk_screen_get_rgba_visual)
#define gdk_screen_is_composited (::pf::WebKitLibrary::get()->gdk_screen_is_composited)
#define gdk_set_allowed_backends (::pf::WebKitLibrary::get()->gdk_set_allowed_backends)
// GDK_IS_X11_DISPLAY expands to gdk_x11_display_get_type(), so that type check also goes through
// the loaded library.
#define gdk_window_raise (::pf::WebKitLibrary::get()->gdk_window_raise)
#define gdk_x11_display_get_type (::pf::WebKitLibrary::get()->gdk_x11_display_get_type)
#define gdk_x11_display_get_xdisplay (::pf::WebKitLibrary::get()->gdk_x11_display_get_xdisplay)
#define gdk_x11_window_get_xid (::pf::WebKitLibrary::get()->gdk_x11_window_get_xid)
#define gtk_container_add (::pf::WebKitLibrary::get()->gtk_container_add)
// The get_type entries serve the toolkit's casts and checks: GTK_TYPE_WINDOW, for example, expands
// to gtk_window_get_type(), which this header then routes.
#define gtk_container_get_type (::pf::WebKitLibrary::get()->gtk_container_get_type)
#define gtk_disable_setlocale (::pf::WebKitLibrary::get()->gtk_disable_setlocale)
#define gtk_init_check (::pf::WebKitLibrary::get()->gtk_init_check)
#define gtk_offscreen_window_new (::pf::WebKitLibrary::get()->gtk_offscreen_window_new)
#define gtk_widget_destroy (::pf::WebKitLibrary::get()->gtk_widget_destroy)
#define gtk_widget_get_screen (::pf::WebKitLibrary::get()->gtk_widget_get_screen)
#define gtk_widget_get_type (::pf::WebKitLibrary::get()->gtk_widget_get_type)
#define gtk_widget_get_window (::pf::WebKitLibrary::get()->gtk_widget_get_window)
#define gtk_widget_hide (::pf::WebKitLibrary::get()->gtk_widget_hide)
#define gtk_widget_input_shape_combine_region \
    (::pf::WebKitLibrary::get()->gtk_widget_input_shape_combine_region)
#define gtk_widget_set_app_paintable (::pf::WebKitLibrary::get()->gtk_widget_set_app_paintable)
#define gtk_widget_set_opacity (::pf::WebKitLibrary::get()->gtk_widget_set_opacity)
#define gtk_widget_set_size_request (::pf::WebKitLibrary::get()->gtk_widget_set_size_request)
#define gtk_widget_set_visual (::pf::WebKitLibrary::get()->gtk_widget_set_visual)
#define gtk_widget_shape_combine_region \
    (::pf::WebKitLibrary::get()->gtk_widget_shape_combine_region)
#define gtk_widget_show (::pf::WebKitLibrary::get()->gtk_widget_show)
#define gtk_widget_show_all (::pf::WebKitLibrary::get()->gtk_widget_show_all)
#define gtk_window_get_type (::pf::WebKitLibrary::get()->gtk_window_get_type)
#define gtk_window_move (::pf::WebKitLibrary::get()->gtk_window_move)
#define gtk_window_new (::pf::WebKitLibrary::get()->gtk_window_new)
#define gtk_window_resize (::pf::WebKitLibrary::get()->gtk_window_resize)
#define gtk_window_set_accept_focus (::pf::WebKitLibrary::get()->gtk_window_set_accept_focus)
// JavaScriptCore's value functions come from the WebKitGTK library as well, like every name here.
#define jsc_value_is_string (::pf::WebKitLibrary::get()->jsc_value_is_string)
#define jsc_value_is_undefined (::pf::WebKitLibrary::get()->jsc_value_is_undefined)
#define jsc_value_to_string (::pf::WebKitLibrary::get()->jsc_value_to_string)
#define webkit_navigation_action_get_navigation_type \
    (::pf::WebKitLibrary::get()->webkit_navigation_action_get_navigation_type)
#define webkit_navigation_action_get_request \
    (::pf::WebKitLibrary::get()->webkit_navigation_action_get_request)
#define webkit_navigation_policy_decision_get_navigation_action \
    (::pf::WebKitLibrary::get()->webkit_navigation_policy_decision_get_navigation_action)
// WEBKIT_IS_NAVIGATION_POLICY_DECISION and its cast macro name this function.
#define webkit_navigation_policy_decision_get_type \
    (::pf::WebKitLibrary::get()->webkit_navigation_policy_decision_get_type)
// WEBKIT_NETWORK_ERROR and WEBKIT_POLICY_ERROR expand to these quark functions, so comparing an
// error's domain with them also needs them routed.
#define webkit_network_error_quark (::pf::WebKitLibrary::get()->webkit_network_error_quark)
#define webkit_policy_decision_ignore (::pf::WebKitLibrary::get()->webkit_policy_decision_ignore)
#define webkit_policy_decision_use (::pf::WebKitLibrary::get()->webkit_policy_decision_use)
#define webkit_policy_error_quark (::pf::WebKitLibrary::get()->webkit_policy_error_quark)
#define webkit_uri_request_get_uri (::pf::WebKitLibrary::get()->webkit_uri_request_get_uri)
// GIO's asynchronous pattern pairs the call with its _finish function, and both must be routed.
#define webkit_web_view_evaluate_javascript \
    (::pf::WebKitLibrary::get()->webkit_web_view_evaluate_javascript)
#define webkit_web_view_evaluate_javascript_finish \
    (::pf::WebKitLibrary::get()->webkit_web_view_evaluate_javascript_finish)
// WEBKIT_WEB_VIEW and WEBKIT_IS_WEB_VIEW expand to this function.
#define webkit_web_view_get_type (::pf::WebKitLibrary::get()->webkit_web_view_get_type)
#define webkit_web_view_get_uri (::pf::WebKitLibrary::get()->webkit_web_view_get_uri)
#define webkit_web_view_load_html (::pf::WebKitLibrary::get()->webkit_web_view_load_html)
#define webkit_web_view_load_request (::pf::WebKitLibrary::get()->webkit_web_view_load_request)
#define webkit_web_view_load_uri (::pf::WebKitLibrary::get()->webkit_web_view_load_uri)
#define webkit_web_view_new (::pf::WebKitLibrary::get()->webkit_web_view_new)
#define webkit_web_view_reload (::pf::WebKitLibrary::get()->webkit_web_view_reload)
#define webkit_web_view_set_background_color \
    (::pf::WebKitLibrary::get()->webkit_web_view_set_background_color)
#define webkit_web_view_set_zoom_level (::pf::WebKitLibrary::get()->webkit_web_view_set_zoom_level)
// This list must match KB_WEBKIT_FUNCTIONS one for one. A macro for an unlisted name names no
// member and fails to compile. A listed name with no macro here is called through its own linked
// symbol instead of the loaded pointer.
#define webkit_web_view_stop_loading (::pf::WebKitLibrary::get()->webkit_web_view_stop_loading)
