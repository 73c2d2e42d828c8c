#pragma once

#include <pf/linux/WebViewHost.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {

class WebView;
class WebViewListener;

// The platform view and what it shows: the page, its window, the fade, and
// what the page may do. Signals, timers and evaluations end with it; its
// widgets go a turn of the main loop later, since it may end inside one of
// their signals.
class KWWebViewController {
public:
    KWWebViewController(WebView& owner, const WebViewHost::Rect& rect);
    ~KWWebViewController();
    KWWebViewController(const KWWebViewController&) = delete;
    KWWebViewController& operator=(const KWWebViewController&) = delete;

    void loadUrl(const std::string& url);
    void loadHtml(const std::string& html, const std::string& file);
    void reload();
    void show();
    void hide();
    std::optional<std::string> evaluate(const std::string& code);
    void evaluateLater(const std::string& code);

    // Follows the host's window; raises the views after the game's window
    // came to the front.
    static void placeAll();
    // Whether the toolkit runs, and why not when it does not (empty before
    // the first view).
    static bool toolkitStarted();
    static std::string unavailableReason();

    WebView& owner;
    WebKitWebView* webView = nullptr;
    WebViewHost::Rect viewRect;
    WebViewListener* webViewObserver = nullptr;
    GtkWidget* window = nullptr;
    bool overGame = false;
    float alpha = 0.f;

private:
    struct TitleRequest {
        KWWebViewController* controller;
        std::weak_ptr<char> alive;
    };
    struct Evaluation {
        bool done = false;
        std::optional<std::string> result;
        std::string error;
    };

    static std::vector<KWWebViewController*>& live();
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data);
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data);
    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                 gpointer data);
    static void onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                    gpointer data);
    static void onTitle(GObject* source, GAsyncResult* result, gpointer data);
    static void onEvaluated(GObject* source, GAsyncResult* result, gpointer data);
    static gboolean onFadeStep(gpointer data);
    static gboolean onDeadline(gpointer data);
    static gboolean destroyLater(gpointer window);

    void decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
    // Reports a finished load with the page's title, once it is known.
    void reportLoaded();
    void noteRefusedCall();
    void applyAlpha();
    void place(WebViewHost* host);
    void raise();

    std::shared_ptr<char> m_alive = std::make_shared<char>();
    guint m_fade = 0;
    float m_fadeFrom = 0.f;
    gint64 m_fadeStart = 0;
    bool m_loadFailed = false;
    std::string m_pageUrl;
    bool m_pageMayUseBridge = false;
    bool m_refusalLogged = false;
    bool m_placed = false;
    bool m_hostShown = true;
    WebViewHost::Rect m_displayRect;
    double m_scale = 1.0;
    int m_hostGeneration = 0;
};

}  // namespace pf
