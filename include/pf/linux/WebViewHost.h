#pragma once

namespace pf {

// The game's window as web views see it: the shell gives one while its
// window is open, and the views stand over it. Without one (a headless run)
// views are drawn off screen.
class WebViewHost {
public:
    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
    };

    virtual ~WebViewHost() = default;

    // The game window's X11 id; 0 when it has none (another window system).
    virtual unsigned long x11Window() const = 0;
    // Where a rectangle of the game's screen pixels is on the display, in
    // the root window's coordinates, and the factor by which the window
    // scales the game's pixels; false while the window is not shown.
    virtual bool placement(const Rect& screen, Rect* display, double* scale) const = 0;
    // Grows each time the game's window comes to the front (and may cover
    // the views); the views are raised again after each.
    virtual int generation() const { return 0; }

    // The shell's host, or null. The shell removes it before it goes.
    static void setCurrent(WebViewHost* host);
    static WebViewHost* current();

    // The views' toolkit takes Xlib's process-wide error handlers over as it
    // starts on an X11 display. A watcher set here is handed the toolkit's
    // own connection (an Xlib Display*) then, or at once when the toolkit
    // has started already, so that the shell's handlers hold; null stops it.
    static void setToolkitWatcher(void (*watcher)(void* xDisplay));
    // From the toolkit's start.
    static void toolkitStarted(void* xDisplay);

    // Once a frame, from the shell: runs what the main context has pending
    // (pages, their processes, the views' windows and fades) and keeps the
    // views in step with the window.
    static void pump();
};

}  // namespace pf
