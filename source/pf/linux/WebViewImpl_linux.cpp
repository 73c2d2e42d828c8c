/*
 * Each member except WebView::isSupported forwards to the KWWebViewController made in the
 * constructor, which holds the page, its window and its state. The listener, availability, alpha
 * and overlay flag are read straight from that controller's fields rather than through calls.
 * x11Window reaches through the controller's GTK widget to the X11 id of its window.
 * WebView::isSupported is defined here for the platform and always answers true.
 */
#include "WebViewImpl_linux.h"

#include "KWWebViewController_linux.h"

#include <pf/common/WebView.h>

#include "WebKitCalls_linux.h"

namespace pf {

const char* const WebViewImpl::ALLOWED_ORIGINS_SETTING = "webViewAllowedOrigins";

// The controller is created at once from the copied rectangle, so m_controller is set before any
// other member can run.
WebViewImpl::WebViewImpl(WebView& owner, int x, int y, int width, int height) {
    WebViewHost::Rect rect;
    rect.x = x;
    rect.y = y;
    rect.width = width;
    rect.height = height;
    m_controller.reset(new KWWebViewController(owner, rect));
}

WebViewImpl::~WebViewImpl() = default;

void WebViewImpl::setListener(WebViewListener* listener) {
    // listener() reads back this same controller field, so the two always agree.
    m_controller->webViewObserver = listener;
}

WebViewListener* WebViewImpl::listener() const {
    return m_controller->webViewObserver;
}

void WebViewImpl::loadUrl(const std::string& url) {
    m_controller->loadUrl(url);
}

void WebViewImpl::loadHtml(const std::string& html, const std::string& file) {
    m_controller->loadHtml(html, file);
}

void WebViewImpl::reload() {
    m_controller->reload();
}

void WebViewImpl::show() {
    m_controller->show();
}

void WebViewImpl::hide() {
    m_controller->hide();
}

std::optional<std::string> WebViewImpl::evaluate(const std::string& code) {
    return m_controller->evaluate(code);
}

void WebViewImpl::evaluateLater(const std::string& code) {
    m_controller->evaluateLater(code);
}

// A null webView on the controller means it made no page; every call still reaches the controller.
bool WebViewImpl::available() const {
    return m_controller->webView != nullptr;
}

std::string WebViewImpl::unavailableReason() {
    return KWWebViewController::unavailableReason();
}

float WebViewImpl::alpha() const {
    return m_controller->alpha;
}

bool WebViewImpl::overGameWindow() const {
    return m_controller->overGame;
}

// Returns 0 when the view is drawn off screen, and also while the GTK widget has no GdkWindow yet
// (it is not realized); otherwise the XID of that window.
unsigned long WebViewImpl::x11Window() const {
    if (!m_controller->overGame) return 0;
    GdkWindow* gdk = gtk_widget_get_window(m_controller->window);
    return gdk ? gdk_x11_window_get_xid(gdk) : 0;
}

// Support is constant on Linux; whether a given view really works is told afterwards by
// available().
bool WebView::isSupported() {
    return true;
}

}  // namespace pf
