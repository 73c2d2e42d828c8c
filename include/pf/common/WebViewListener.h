#pragma once

#include <string>

namespace pf {

class WebView;

// Hears what a web view's page does. The view passed is always the one in
// `view`, which WebView::setListener sets.
class WebViewListener {
public:
    virtual ~WebViewListener() = default;

    // A load finished (ok) or failed; title is the page's document.title.
    virtual void onWebViewPageLoaded(bool ok, const std::string& title, WebView& view) = 0;
    // A clicked link: DONT_LOAD, OPEN_OUTSIDE, or anything else to load it.
    virtual int onWebViewLinkClicked(const std::string& url, WebView& view) = 0;
    // The text a page sent through callNativeFunction, escapes undone.
    virtual void onWebViewCallFromJavaScript(const std::string& text, WebView& view) = 0;

    enum LinkDecision { DONT_LOAD = 0, LOAD = 1, OPEN_OUTSIDE = 2 };

    WebView* view = nullptr;
};

}  // namespace pf
