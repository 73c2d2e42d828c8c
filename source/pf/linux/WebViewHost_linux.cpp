#include <pf/linux/WebViewHost.h>

#include "KWWebViewController_linux.h"

#include "GLibCalls_linux.h"

namespace pf {

namespace {

WebViewHost* s_host = nullptr;
void (*s_watcher)(void*) = nullptr;
void* s_toolkitDisplay = nullptr;

}  // namespace

void WebViewHost::setCurrent(WebViewHost* host) {
    s_host = host;
}

WebViewHost* WebViewHost::current() {
    return s_host;
}

void WebViewHost::setToolkitWatcher(void (*watcher)(void* xDisplay)) {
    s_watcher = watcher;
    if (s_watcher && s_toolkitDisplay) s_watcher(s_toolkitDisplay);
}

void WebViewHost::toolkitStarted(void* xDisplay) {
    s_toolkitDisplay = xDisplay;
    if (s_watcher && s_toolkitDisplay) s_watcher(s_toolkitDisplay);
}

void WebViewHost::pump() {
    // Nothing waits on GLib's main context before GLib is loaded, and asking
    // would load it. Bounded, so a busy page cannot hold the frame.
    if (GLibLibrary::loaded())
        for (int i = 0; i < 100 && g_main_context_pending(nullptr); ++i)
            g_main_context_iteration(nullptr, FALSE);
    if (KWWebViewController::toolkitStarted()) KWWebViewController::placeAll();
}

}  // namespace pf
