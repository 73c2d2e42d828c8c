#pragma once

#include <lang/Object.h>
#include <lang/Ptr.h>

#include <optional>
#include <string>

namespace pf {

class WebViewImpl;
class WebViewListener;

// A web page in a rectangle over the game's screen. Pages get the bridge
// functions callNativeFunction and callWebViewFunction and the namespace
// object Wexholt.Platform.WebView after every finished load; what they send
// reaches the listener. A new view is on screen but invisible. Main thread
// only.
class WebView : public lang::Object {
public:
    // The rectangle in screen pixels.
    WebView(int x, int y, int width, int height);
    // Takes the view off the screen; its listener hears nothing more.
    ~WebView() override;
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;

    void loadUrl(const std::string& url);
    // A page of the bundle, folder/name.extension, loaded with its own
    // location as base so relative links resolve beside it. Other forms, a
    // missing file or one that is not UTF-8 text load nothing.
    void loadLocalUrl(const std::string& path);
    void reload();
    // In front of the other views, faded in over half a second.
    void show();
    // Invisible at once; the page stays, and input goes to the game.
    void hide();

    // A null listener is ignored. The listener is not owned.
    void setListener(WebViewListener* listener);
    WebViewListener* getListener() const;

    // Runs the code in the page now and waits for its result (the main loop
    // turns meanwhile, so other reports may arrive). Nothing when the page
    // gave no result (undefined, an error, no page).
    std::optional<std::string> executeJavaScript(std::string code);
    // Runs the code from the page's event loop, after the current turn.
    void asyncExecuteJavaScript(std::string code);

    static bool isSupported();

    // The platform part, for the platform's own code and its tests.
    WebViewImpl& impl() const { return *m_impl; }

    // Lua registry references of the binding's callbacks; -1 for none.
    int pageLoadedCallbackRef;
    int linkClickedCallbackRef;

private:
    lang::Ptr<WebViewImpl> m_impl;
};

}  // namespace pf
