/*
 * Keeps one list of toolkit function names, KB_WEBKIT_FUNCTIONS, and expands it into
 * WebKitLibrary, a struct with one pointer per name, typed from the toolkit's own declaration and
 * null until resolved. The .cpp expands the same list into resolve calls, so a name added to the
 * list gets a member and a lookup together. Calls only reach it once WebKitCalls_linux.h has a
 * matching macro.
 */
#pragma once

// The toolkit's functions that web views call, from WebKitGTK loaded when the
// first view is made: a run that shows no page never loads WebKit, GTK and
// the many libraries they bring. GLib's own functions come from GLibLibrary.
// Only the toolkit's headers are used here; WebKitCalls_linux.h routes the
// toolkit's names to the loaded functions.

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

// Passes each entry to F in turn; F decides whether it becomes a member or a lookup. Every name
// must be declared by the three headers above, since the member's type comes from that
// declaration. The order here is the order of the members.
#define KB_WEBKIT_FUNCTIONS(F)                                 \
    F(cairo_region_create)                                     \
    F(cairo_region_destroy)                                    \
    F(gdk_display_get_default)                                 \
    F(gdk_screen_get_rgba_visual)                              \
    F(gdk_screen_is_composited)                                \
    F(gdk_set_allowed_backends)                                \
    F(gdk_window_raise)                                        \
    F(gdk_x11_display_get_type)                                \
    F(gdk_x11_display_get_xdisplay)                            \
    F(gdk_x11_window_get_xid)                                  \
    F(gtk_container_add)                                       \
    F(gtk_container_get_type)                                  \
    F(gtk_disable_setlocale)                                   \
    F(gtk_init_check)                                          \
    F(gtk_offscreen_window_new)                                \
    F(gtk_widget_destroy)                                      \
    F(gtk_widget_get_screen)                                   \
    F(gtk_widget_get_type)                                     \
    F(gtk_widget_get_window)                                   \
    F(gtk_widget_hide)                                         \
    F(gtk_widget_input_shape_combine_region)                   \
    F(gtk_widget_set_app_paintable)                            \
    F(gtk_widget_set_opacity)                                  \
    F(gtk_widget_set_size_request)                             \
    F(gtk_widget_set_visual)                                   \
    F(gtk_widget_shape_combine_region)                         \
    F(gtk_widget_show)                                         \
    F(gtk_widget_show_all)                                     \
    F(gtk_window_get_type)                                     \
    F(gtk_window_move)                                         \
    F(gtk_window_new)                                          \
    F(gtk_window_resize)                                       \
    F(gtk_window_set_accept_focus)                             \
    F(jsc_value_is_string)                                     \
    F(jsc_value_is_undefined)                                  \
    F(jsc_value_to_string)                                     \
    F(webkit_navigation_action_get_navigation_type)            \
    F(webkit_navigation_action_get_request)                    \
    F(webkit_navigation_policy_decision_get_navigation_action) \
    F(webkit_navigation_policy_decision_get_type)              \
    F(webkit_network_error_quark)                              \
    F(webkit_policy_decision_ignore)                           \
    F(webkit_policy_decision_use)                              \
    F(webkit_policy_error_quark)                               \
    F(webkit_uri_request_get_uri)                              \
    F(webkit_web_view_evaluate_javascript)                     \
    F(webkit_web_view_evaluate_javascript_finish)              \
    F(webkit_web_view_get_type)                                \
    F(webkit_web_view_get_uri)                                 \
    F(webkit_web_view_load_html)                               \
    F(webkit_web_view_load_request)                            \
    F(webkit_web_view_load_uri)                                \
    F(webkit_web_view_new)                                     \
    F(webkit_web_view_reload)                                  \
    F(webkit_web_view_set_background_color)                    \
    F(webkit_web_view_set_zoom_level)                          \
    F(webkit_web_view_stop_loading)

namespace pf {

// Holds only pointers, each null until get() resolves it. get returns the result as const, so
// callers cannot change the pointers.
struct WebKitLibrary {
// decltype(&::name) copies the exact pointer type from the header: gtk_widget_show gives void
// (*)(GtkWidget*), so a call with the wrong arguments fails to compile, just as it would against
// the toolkit. This works only while the macros of WebKitCalls_linux.h are undefined here; with
// them, ::name would expand into a member access.
#define KB_WEBKIT_MEMBER(name) decltype(&::name) name = nullptr;
    KB_WEBKIT_FUNCTIONS(KB_WEBKIT_MEMBER)
#undef KB_WEBKIT_MEMBER

    // The library, loaded on the first call; null, with the reason in why,
    // when it or one of its functions is missing.
    static const WebKitLibrary* get(std::string* why = nullptr);
};

}  // namespace pf
