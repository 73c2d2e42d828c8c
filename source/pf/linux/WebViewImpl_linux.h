#pragma once

#include <lang/Object.h>

#include <memory>
#include <optional>
#include <string>

namespace pf {

class KWWebViewController;
class WebView;
class WebViewListener;

// A web view on WebKitGTK. With the shell's window on X11 the page is a
// borderless window of its own kept over the game's at the view's rectangle;
// otherwise (a headless run with a display connection) it is drawn off
// screen. Without a display connection the view is unavailable: it loads
// and reports nothing, and says so once in the log.
class WebViewImpl : public lang::Object {
public:
    // The user-defaults key of the origins, besides the bundle's pages, whose
    // pages may call the game: origins ("https://example.com") separated by
    // blanks or commas. Empty by default.
    static const char* const ALLOWED_ORIGINS_SETTING;
    // How long a synchronous evaluation waits for the page.
    static const int EVALUATE_TIMEOUT_MS = 10000;

    WebViewImpl(WebView& owner, int x, int y, int width, int height);
    ~WebViewImpl() override;

    void setListener(WebViewListener* listener);
    WebViewListener* listener() const;

    void loadUrl(const std::string& url);
    // Loads html, which must be UTF-8, with the file as its base.
    void loadHtml(const std::string& html, const std::string& file);
    void reload();
    void show();
    void hide();
    std::optional<std::string> evaluate(const std::string& code);
    // Evaluates without waiting; the result is dropped.
    void evaluateLater(const std::string& code);

    // Whether the view has a page at all (a display connection was made).
    bool available() const;
    // Why views are unavailable; empty while they are available or before
    // the first view was made.
    static std::string unavailableReason();
    // 0 hidden, 1 shown, between while fading in.
    float alpha() const;
    // In a window of its own over the game's, rather than off screen.
    bool overGameWindow() const;
    // That window's X11 id; 0 when there is none.
    unsigned long x11Window() const;

private:
    std::unique_ptr<KWWebViewController> m_controller;
};

}  // namespace pf
