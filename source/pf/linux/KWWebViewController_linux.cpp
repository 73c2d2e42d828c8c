/*
 * Shows web pages for the game in WebKitGTK views. Each controller owns a GTK window holding one
 * web view: a popup placed over the game's X11 window, or an off-screen window. The first
 * controller starts GTK once per process, and when that fails the constructor creates nothing.
 * WebKit's signals come back through static callbacks carrying the controller; these decide
 * navigations through the bridge, track what the committed page may call and report loads to the
 * listener. live() keeps the controllers in show order for placeAll. Scripts run either without
 * waiting or synchronously, by spinning the main context until a result or a deadline arrives.
 */
#include "KWWebViewController_linux.h"
#include "WebViewImpl_linux.h"

#include <pf/common/Launcher.h>
#include <pf/common/WebView.h>
#include <pf/common/WebViewBridge.h>
#include <pf/common/WebViewListener.h>
#include <pf/linux/UserDefaults.h>

#include <io/detail.h>
#include <lang/Ptr.h>
#include <lang/log.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "GLibCalls_linux.h"
#include "WebKitCalls_linux.h"

namespace pf {

namespace {

const char* const TAG = "WebView";
// Half a second in g_get_monotonic_time's microseconds. With 16 ms steps, a fade from 0 takes
// about 30 steps.
const gint64 FADE_MICROS = 500000;
const guint FADE_STEP_MS = 16;

// decided stays true after the first attempt, so a failed start is never retried and reason keeps
// why it failed.
struct Gtk {
    bool decided = false;
    bool started = false;
    std::string reason;
};

Gtk& gtk() {
    static Gtk state;
    return state;
}

// GTK once per process, on the display the environment names. The game's
// number texts must not change with the user's locale: GTK leaves it alone.
bool startGtk() {
    Gtk& state = gtk();
    if (state.decided) return state.started;
    state.decided = true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool named = (x11 && *x11) || (wayland && *wayland);
    // Without a display the toolkit is not even loaded.
    std::string missing;
    if (!named) {
        state.reason = "neither $DISPLAY nor $WAYLAND_DISPLAY is set";
    } else if (!WebKitLibrary::get(&missing) || !GLibLibrary::get(&missing)) {
        state.reason = missing;
    } else if (gdk_display_get_default()) {
        state.started = true;
    } else {
        // This has to come before gtk_init_check to take effect.
        gtk_disable_setlocale();
        // The game's window is an X11 one wherever X11 is there.
        gdk_set_allowed_backends("x11,wayland");
        if (gtk_init_check(nullptr, nullptr))
            state.started = true;
        else
            state.reason =
                std::string("GTK cannot open the display ") + (x11 && *x11 ? x11 : wayland);
    }
    GdkDisplay* display = state.started ? gdk_display_get_default() : nullptr;
    // Only an X11 display hands its Xlib display to the host; under Wayland the host is not told.
    if (display && GDK_IS_X11_DISPLAY(display))
        WebViewHost::toolkitStarted(gdk_x11_display_get_xdisplay(GDK_X11_DISPLAY(display)));
    if (!state.started)
        lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::WARNING,
                       "Web views are not available (%s): their pages are neither loaded nor "
                       "shown, and the game goes on without them",
                       state.reason.c_str());
    return state.started;
}

std::vector<std::string> allowedOrigins() {
    UserDefaults& defaults = UserDefaults::standard();
    defaults.synchronize();
    // Read on every call after synchronizing, so each committed page is judged against the current
    // setting.
    return bridge::parseOrigins(defaults.getString(WebViewImpl::ALLOWED_ORIGINS_SETTING));
}

bool hasPrefix(const std::string& text, const char* prefix) {
    // A text shorter than the prefix compares unequal.
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool sameRect(const WebViewHost::Rect& a, const WebViewHost::Rect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Keeps a counted view alive while the platform is inside it: a listener may
// let go of the view from a report, and the view then goes once the report
// has returned. A view nobody counts is not the listener's to delete.
class Hold {
public:
    explicit Hold(WebView& view) : m_view(view.count() > 0 ? &view : nullptr) {}

private:
    lang::Ptr<WebView> m_view;
};

// Nothing unwinds into the toolkit's C frames.
template <class F>
void report(const char* what, F f) {
    try {
        f();
    } catch (const std::exception& e) {
        lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::ERROR,
                       "Handling %s failed: %s", what, e.what());
    } catch (...) {
        lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::ERROR, "Handling %s failed",
                       what);
    }
}

}  // namespace

std::vector<KWWebViewController*>& KWWebViewController::live() {
    // Controllers in show order: show() moves one to the end, so placeAll raises them from the
    // bottom up.
    static std::vector<KWWebViewController*> controllers;
    return controllers;
}

KWWebViewController::KWWebViewController(WebView& view, const WebViewHost::Rect& rect)
    : owner(view), viewRect(rect) {
    // A zero or negative size becomes 1, so the widget and window always get a positive size
    // request.
    viewRect.width = std::max(1, viewRect.width);
    viewRect.height = std::max(1, viewRect.height);
    if (!startGtk()) return;

    WebViewHost* host = WebViewHost::current();
    // The view stands over the game only when the host has an X11 window and GTK runs on X11;
    // otherwise the page is drawn off screen.
    overGame = host && host->x11Window() != 0 && GDK_IS_X11_DISPLAY(gdk_display_get_default());
    // Static, so the warning is logged once per process rather than once per view.
    static bool toldOffScreen = false;
    if (host && !overGame && !toldOffScreen) {
        toldOffScreen = true;
        lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::WARNING, "%s",
                       "Web views can stand only over an X11 window of the game: their pages "
                       "are drawn off screen");
    }
    // A popup window is not managed by the window manager, so it can be moved exactly over the
    // game.
    window = overGame ? gtk_window_new(GTK_WINDOW_POPUP) : gtk_offscreen_window_new();
    if (overGame) {
        // The page's clear parts show the game where a compositor can blend.
        GdkScreen* screen = gtk_widget_get_screen(window);
        GdkVisual* visual = gdk_screen_get_rgba_visual(screen);
        if (visual && gdk_screen_is_composited(screen)) gtk_widget_set_visual(window, visual);
        gtk_widget_set_app_paintable(window, TRUE);
        gtk_window_set_accept_focus(GTK_WINDOW(window), FALSE);
    }
    webView = WEBKIT_WEB_VIEW(webkit_web_view_new());
    const GdkRGBA clear = {0, 0, 0, 0};
    // A transparent background lets a page without a background of its own show the game through
    // it.
    webkit_web_view_set_background_color(webView, &clear);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(webView));
    gtk_widget_set_size_request(GTK_WIDGET(webView), viewRect.width, viewRect.height);
    // Each handler gets this controller as data, which is how the destructor disconnects them all
    // at once.
    g_signal_connect(webView, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(webView, "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(webView, "load-failed", G_CALLBACK(onLoadFailed), this);
    g_signal_connect(webView, "web-process-terminated", G_CALLBACK(onProcessTerminated), this);
    // A controller is registered only once its window exists, so placeAll never meets one without
    // a window.
    live().push_back(this);
    // The current alpha is applied before the window is first shown, so the window appears at that
    // alpha.
    applyAlpha();
    gtk_widget_show_all(window);
    // The view is placed at once rather than waiting for the next placeAll.
    if (overGame) place(host);
}

KWWebViewController::~KWWebViewController() {
    auto& controllers = live();
    controllers.erase(std::remove(controllers.begin(), controllers.end(), this), controllers.end());
    // A pending fade would otherwise call onFadeStep with a deleted controller.
    if (m_fade) g_source_remove(m_fade);
    if (!webView) return;
    // The handlers are disconnected before loading stops, so any signal that stopping emits does
    // not reach this departing controller.
    g_signal_handlers_disconnect_by_data(webView, this);
    webkit_web_view_stop_loading(webView);
    gtk_widget_hide(window);
    // The window is destroyed later from the main loop, because this destructor may run inside one
    // of the view's own signal reports, when a listener lets go of the view.
    g_idle_add(destroyLater, window);
}

gboolean KWWebViewController::destroyLater(gpointer window) {
    gtk_widget_destroy(GTK_WIDGET(window));
    return G_SOURCE_REMOVE;
}

void KWWebViewController::loadUrl(const std::string& url) {
    if (webView) webkit_web_view_load_uri(webView, url.c_str());
}

void KWWebViewController::loadHtml(const std::string& html, const std::string& file) {
    if (!webView) return;
    // With a given length, g_utf8_validate also rejects embedded NUL bytes, which c_str() below
    // would cut the page at.
    if (!g_utf8_validate(html.data(), gssize(html.size()), nullptr)) {
        lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::WARNING,
                       "The local page %s is not loaded: it is not UTF-8 text", file.c_str());
        return;
    }
    // The file's URI is the base, so relative links in the page resolve against its folder. A
    // relative path gives no URI, and then nothing is loaded.
    gchar* base = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    if (!base) return;
    webkit_web_view_load_html(webView, html.c_str(), base);
    g_free(base);
}

void KWWebViewController::reload() {
    if (webView) webkit_web_view_reload(webView);
}

void KWWebViewController::show() {
    if (!webView) return;
    auto& controllers = live();
    // Moving the controller to the end of live() puts it on top in the next placeAll.
    controllers.erase(std::remove(controllers.begin(), controllers.end(), this), controllers.end());
    controllers.push_back(this);
    raise();
    if (m_fade) g_source_remove(m_fade);
    m_fade = 0;
    // A view that is already fully opaque needs no fade. Otherwise it fades from its current alpha
    // to 1 over FADE_MICROS.
    if (alpha >= 1.f) return;
    m_fadeFrom = alpha;
    m_fadeStart = g_get_monotonic_time();
    m_fade = g_timeout_add(FADE_STEP_MS, onFadeStep, this);
}

void KWWebViewController::hide() {
    if (m_fade) g_source_remove(m_fade);
    m_fade = 0;
    // Hiding is immediate, with no fade out.
    alpha = 0.f;
    applyAlpha();
}

gboolean KWWebViewController::onFadeStep(gpointer data) {
    auto* self = static_cast<KWWebViewController*>(data);
    const gint64 elapsed = g_get_monotonic_time() - self->m_fadeStart;
    // Starting from alpha 0.2, after 250000 microseconds progress is 0.5, giving alpha 0.2 + 0.8 ×
    // 0.5 = 0.6.
    const float progress = elapsed >= FADE_MICROS ? 1.f : float(elapsed) / float(FADE_MICROS);
    self->alpha = self->m_fadeFrom + (1.f - self->m_fadeFrom) * progress;
    self->applyAlpha();
    if (progress < 1.f) return G_SOURCE_CONTINUE;
    // m_fade is cleared, so later code does not remove a source that has already ended.
    self->m_fade = 0;
    return G_SOURCE_REMOVE;
}

void KWWebViewController::applyAlpha() {
    if (!webView) return;
    if (!overGame) {
        gtk_widget_set_opacity(GTK_WIDGET(webView), alpha);
        return;
    }
    gtk_widget_set_opacity(window, alpha);
    // Without a compositor opacity does nothing: an empty shape hides the
    // window, and lets the pointer through to the game's, at alpha 0.
    cairo_region_t* nothing = alpha > 0.f ? nullptr : cairo_region_create();
    gtk_widget_shape_combine_region(window, nothing);
    gtk_widget_input_shape_combine_region(window, nothing);
    if (nothing) cairo_region_destroy(nothing);
}

void KWWebViewController::raise() {
    if (!overGame) return;
    // The GdkWindow exists only once the widget is realised; until then nothing is raised.
    if (GdkWindow* gdk = gtk_widget_get_window(window)) gdk_window_raise(gdk);
}

void KWWebViewController::place(WebViewHost* host) {
    WebViewHost::Rect rect;
    double scale = 1.0;
    // placement fills rect and scale for the view's rect, and returns false while the game is not
    // shown.
    const bool shown = host->placement(viewRect, &rect, &scale);
    if (shown != m_hostShown) {
        // A minimised game takes its views along.
        m_hostShown = shown;
        if (shown)
            gtk_widget_show(window);
        else
            gtk_widget_hide(window);
    }
    if (!shown) return;
    rect.width = std::max(1, rect.width);
    rect.height = std::max(1, rect.height);
    // m_placed makes the first call always apply. After that, an unchanged rectangle and scale
    // move nothing, so repeated calls cost little; a scale of zero or less leaves the zoom
    // unchanged.
    if (m_placed && sameRect(rect, m_displayRect) && scale == m_scale) return;
    m_placed = true;
    m_displayRect = rect;
    m_scale = scale;
    gtk_window_move(GTK_WINDOW(window), rect.x, rect.y);
    gtk_widget_set_size_request(GTK_WIDGET(webView), rect.width, rect.height);
    gtk_window_resize(GTK_WINDOW(window), rect.width, rect.height);
    // The page is laid out as in the game's own pixels, whatever the
    // window's scale.
    if (scale > 0.0) webkit_web_view_set_zoom_level(webView, scale);
    raise();
}

void KWWebViewController::placeAll() {
    WebViewHost* host = WebViewHost::current();
    if (!host) return;
    // A copy is walked, so the list can change during the loop without invalidating it.
    const std::vector<KWWebViewController*> controllers = live();
    for (KWWebViewController* controller : controllers) {
        if (!controller->overGame) continue;
        controller->place(host);
        // Bottom first, so the last shown stays in front.
        if (controller->m_hostGeneration != host->generation()) {
            controller->m_hostGeneration = host->generation();
            controller->raise();
        }
    }
}

gboolean KWWebViewController::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                             WebKitPolicyDecisionType type, gpointer data) {
    // Other decisions, such as responses, return FALSE and get WebKit's default handling.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* self = static_cast<KWWebViewController*>(data);
    Hold hold(self->owner);
    self->decide(decision, type);
    // TRUE tells WebKit the decision has been made here.
    return TRUE;
}

void KWWebViewController::decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    const std::string url = uri ? uri : "";
    const bool call =
        hasPrefix(url, bridge::NATIVE_CALL_SCHEME) || hasPrefix(url, bridge::VIEW_CALL_SCHEME);
    // Logged at most once per committed page, since the commit resets m_refusalLogged.
    if (call && !m_pageMayUseBridge) noteRefusedCall();
    // The navigation types have the values the decision expects; 0 is a
    // clicked link.
    const int navigationType = int(webkit_navigation_action_get_navigation_type(action));
    // If decideNavigation throws, CANCEL stays in place and the navigation is refused.
    bridge::Navigation navigation = bridge::Navigation::CANCEL;
    report("a navigation", [&] {
        navigation =
            bridge::decideNavigation(url, navigationType, webViewObserver, m_pageMayUseBridge);
    });
    switch (navigation) {
        case bridge::Navigation::LOAD:
            // This view opens no others: a link for a new window loads here.
            if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
                webkit_policy_decision_ignore(decision);
                if (webView) webkit_web_view_load_request(webView, request);
            } else {
                webkit_policy_decision_use(decision);
            }
            break;
        case bridge::Navigation::OPEN_OUTSIDE:
            webkit_policy_decision_ignore(decision);
            // A failure to open the link is logged instead of unwinding into WebKit.
            report("opening a link outside", [&] { Launcher().openURL(url); });
            break;
        case bridge::Navigation::SHOW:
            webkit_policy_decision_ignore(decision);
            owner.show();
            break;
        case bridge::Navigation::HIDE:
            webkit_policy_decision_ignore(decision);
            owner.hide();
            break;
        case bridge::Navigation::CANCEL:
            webkit_policy_decision_ignore(decision);
            break;
    }
}

void KWWebViewController::noteRefusedCall() {
    if (m_refusalLogged) return;
    m_refusalLogged = true;
    lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::WARNING,
                   "Calls from the page %s are refused: only the bundle's pages and the origins "
                   "of the setting %s may call the game",
                   m_pageUrl.empty() ? "(none)" : m_pageUrl.c_str(),
                   WebViewImpl::ALLOWED_ORIGINS_SETTING);
}

void KWWebViewController::onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<KWWebViewController*>(data);
    Hold hold(self->owner);
    switch (event) {
        case WEBKIT_LOAD_STARTED:
            // Reset at each start; onLoadFailed sets it before LOAD_FINISHED arrives.
            self->m_loadFailed = false;
            break;
        case WEBKIT_LOAD_COMMITTED: {
            // The page that runs from now on, and what it may do.
            const char* uri = webkit_web_view_get_uri(view);
            self->m_pageUrl = uri ? uri : "";
            // Decided on commit, so it covers the new page from its first script, and decide()
            // uses it until the next commit.
            self->m_pageMayUseBridge =
                bridge::mayUseBridge(self->m_pageUrl, io::detail::bundlePath(), allowedOrigins());
            self->m_refusalLogged = false;
            break;
        }
        case WEBKIT_LOAD_FINISHED:
            // A failed load has been reported already.
            if (self->m_loadFailed) break;
            if (self->m_pageMayUseBridge) {
                self->evaluateLater(bridge::nativeCallScript());
                self->evaluateLater(bridge::viewCallScript());
            }
            self->reportLoaded();
            break;
        default:
            break;
    }
}

gboolean KWWebViewController::onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri,
                                           GError* error, gpointer data) {
    auto* self = static_cast<KWWebViewController*>(data);
    Hold hold(self->owner);
    self->m_loadFailed = true;
    // A cancelled load is not reported as a failure. The listener hears a successful load of
    // whatever page is shown.
    const bool cancelled =
        (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED) ||
        (error->domain == WEBKIT_POLICY_ERROR &&
         error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
    if (cancelled) {
        self->reportLoaded();
    } else {
        lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::INFO,
                       "The page %s did not load: %s", uri ? uri : "(none)", error->message);
        // On a real failure the listener gets false and an empty title.
        if (WebViewListener* listener = self->webViewObserver)
            report("a failed load",
                   [&] { listener->onWebViewPageLoaded(false, std::string(), *listener->view); });
    }
    // No error page of the toolkit's own.
    return TRUE;
}

void KWWebViewController::onProcessTerminated(WebKitWebView*,
                                              WebKitWebProcessTerminationReason reason,
                                              gpointer data) {
    auto* self = static_cast<KWWebViewController*>(data);
    // A terminated process is only logged; the listener hears nothing.
    lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::ERROR,
                   "The process of the page %s ended (%s); the next load starts another",
                   self->m_pageUrl.c_str(),
                   reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "ended by the toolkit");
}

void KWWebViewController::reportLoaded() {
    // Without an observer no title request is made.
    if (!webViewObserver) return;
    // After the bridge's scripts: the page runs them in order.
    static const char TITLE[] = "document.title";
    // The request keeps a weak reference to the controller, because the title may arrive after the
    // controller is gone.
    auto* request = new TitleRequest{this, m_alive};
    // A length of -1 means the script is NUL-terminated.
    webkit_web_view_evaluate_javascript(webView, TITLE, -1, nullptr, nullptr, nullptr, onTitle,
                                        request);
}

void KWWebViewController::onTitle(GObject* source, GAsyncResult* result, gpointer data) {
    // Taking ownership frees the request on every path.
    std::unique_ptr<TitleRequest> request(static_cast<TitleRequest*>(data));
    std::string title;
    // A failed evaluation or a title that is not a string leaves the title empty.
    if (JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
        if (jsc_value_is_string(value)) {
            gchar* text = jsc_value_to_string(value);
            title = text ? text : "";
            g_free(text);
        }
        g_object_unref(value);
    }
    // A view that has gone hears nothing.
    if (request->alive.expired()) return;
    KWWebViewController* self = request->controller;
    Hold hold(self->owner);
    if (WebViewListener* listener = self->webViewObserver)
        report("a finished load",
               [&] { listener->onWebViewPageLoaded(true, title, *listener->view); });
}

void KWWebViewController::evaluateLater(const std::string& code) {
    // With no callback the result is dropped.
    if (webView)
        webkit_web_view_evaluate_javascript(webView, code.data(), gssize(code.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
}

std::optional<std::string> KWWebViewController::evaluate(const std::string& code) {
    if (!webView) return std::nullopt;
    Hold hold(owner);
    // The evaluation's state belongs to its callback, which may come after
    // this has given up waiting.
    auto evaluation = std::make_shared<Evaluation>();
    // The callback gets its own heap copy of the shared pointer, so the Evaluation lives until
    // both the wait and the callback are done.
    webkit_web_view_evaluate_javascript(webView, code.data(), gssize(code.size()), nullptr, nullptr,
                                        nullptr, onEvaluated,
                                        new std::shared_ptr<Evaluation>(evaluation));
    bool expired = false;
    // The deadline is removed before returning unless it has already fired, so onDeadline never
    // writes to the local flag after this returns. The loop spins the default main context, so
    // other views' signals and timers also run during the wait.
    const guint deadline = g_timeout_add(WebViewImpl::EVALUATE_TIMEOUT_MS, onDeadline, &expired);
    while (!evaluation->done && !expired) g_main_context_iteration(nullptr, TRUE);
    if (!expired) g_source_remove(deadline);
    if (!evaluation->done) {
        lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::ERROR,
                       "The page %s gave no result within %d ms", m_pageUrl.c_str(),
                       WebViewImpl::EVALUATE_TIMEOUT_MS);
        return std::nullopt;
    }
    if (!evaluation->error.empty())
        lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::WARNING,
                       "A script in the page %s failed: %s", m_pageUrl.c_str(),
                       evaluation->error.c_str());
    return evaluation->result;
}

// The flag it sets ends the wait loop in evaluate().
gboolean KWWebViewController::onDeadline(gpointer data) {
    *static_cast<bool*>(data) = true;
    return G_SOURCE_REMOVE;
}

void KWWebViewController::onEvaluated(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<Evaluation>> owned(
        static_cast<std::shared_ptr<Evaluation>*>(data));
    Evaluation& evaluation = **owned;
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    // A script ending in 1+1 gives "2", and one ending in "" gives "". undefined leaves the result
    // empty, so evaluate returns no value.
    if (value) {
        // undefined is no result; anything else is its text, "" included.
        if (!jsc_value_is_undefined(value)) {
            gchar* text = jsc_value_to_string(value);
            evaluation.result = std::string(text ? text : "");
            g_free(text);
        }
        g_object_unref(value);
    } else if (error) {
        // A failed script leaves the result empty and the error set; evaluate logs the error and
        // returns no value.
        evaluation.error = error->message;
    }
    if (error) g_error_free(error);
    // done is set on every path, so the wait loop ends whether or not the script produced a
    // result.
    evaluation.done = true;
}

bool KWWebViewController::toolkitStarted() {
    // False until a start has succeeded, including before GTK has been tried at all.
    return gtk().started;
}

std::string KWWebViewController::unavailableReason() {
    // Empty when GTK started or has not yet been tried.
    return gtk().reason;
}

}  // namespace pf
