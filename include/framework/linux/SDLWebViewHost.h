#pragma once

#include <pf/linux/WebViewHost.h>

namespace framework {

class SDLWindow;

// The shell's window as the web views' host, while it lives: views stand over
// the frame as the window shows it (scaled and centred).
class SDLWebViewHost : public pf::WebViewHost {
public:
    explicit SDLWebViewHost(const SDLWindow& window);
    ~SDLWebViewHost() override;
    SDLWebViewHost(const SDLWebViewHost&) = delete;
    SDLWebViewHost& operator=(const SDLWebViewHost&) = delete;

    unsigned long x11Window() const override;
    bool placement(const Rect& screen, Rect* display, double* scale) const override;
    int generation() const override;

private:
    const SDLWindow& m_window;
    mutable bool m_focused = false;
    mutable int m_generation = 0;
};

}  // namespace framework
