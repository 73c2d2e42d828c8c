#pragma once

#include <string>

struct SDL_Window;
struct SDL_Surface;

namespace framework {

// The desktop window that shows the view's frames. The frame is drawn off
// screen and copied in, scaled to fit and centred, so the window may be
// resized freely while the drawing surface keeps its size.
class SDLWindow {
public:
    SDLWindow() = default;
    // Stops SDL's video when start succeeded.
    ~SDLWindow();
    SDLWindow(const SDLWindow&) = delete;
    SDLWindow& operator=(const SDLWindow&) = delete;

    // Starts SDL's video; false, with the reason in why, when there is no
    // display to open a window on.
    bool start(std::string* why);
    // The video driver in use ("x11", "wayland").
    const char* driverName() const;

    void open(const std::string& title, int width, int height);
    void close();
    bool isOpen() const { return m_window != nullptr; }
    // True, with what happened, once the window or its display was lost:
    // destroyed from outside, or the X server gone. The run should end.
    bool lost(std::string* what) const;
    unsigned id() const;

    // Shows rgba (width x height pixels, bytes red, green, blue, alpha, top row
    // first). The pixels must stay valid until the next show, for refresh.
    void show(const unsigned char* rgba, int width, int height);
    // Shows the last frame again (after the window was uncovered or resized).
    void refresh();
    // A new size for the window.
    void resize(int width, int height);

    // Window coordinates to pixels of the last frame shown.
    void toFrame(float x, float y, float* frameX, float* frameY) const;
    // The window's size in its own coordinates.
    void size(int* width, int* height) const;

    void setFullscreen(bool fullscreen);
    bool isFullscreen() const;
    static void allowScreenSaver(bool allow);

private:
    struct Box {
        int x = 0, y = 0, w = 0, h = 0;
    };
    // Where a frame of width x height goes in a window of the given size.
    static Box fit(int frameWidth, int frameHeight, int windowWidth, int windowHeight);
    // Starts the driver of each display named, Wayland's first.
    bool startNamed(const char* wayland, const char* x11, std::string* why);

    bool m_started = false;
    SDL_Window* m_window = nullptr;
    SDL_Surface* m_frame = nullptr;
    const unsigned char* m_pixels = nullptr;
    int m_frameWidth = 0;
    int m_frameHeight = 0;
};

}  // namespace framework
