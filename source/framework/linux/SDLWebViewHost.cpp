/*
 * Reports the SDL window to the web views: its X11 id, where a frame rectangle falls in screen
 * pixels and at what scale, and how many times the window regained focus. Each query looks the
 * window up again by id, so a closed window makes the id and placement queries give 0 or false.
 * Constructing a host makes it current; destruction clears that only if it is still current.
 */
#include <framework/linux/SDLWebViewHost.h>

#include <framework/linux/SDLWindow.h>
#include "SDLLibrary.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cmath>
#include <type_traits>

namespace framework {

namespace {

// Only asked with a window shown, so SDL is loaded by then.
const SDLLibrary& sdl() {
    return *SDLLibrary::get();
}

static_assert(
    std::is_same_v<decltype(SDLLibrary::GetWindowWMInfo), decltype(&::SDL_GetWindowWMInfo)>,
    "SDL_GetWindowWMInfo is typed as SDL declares it");

}  // namespace

SDLWebViewHost::SDLWebViewHost(const SDLWindow& window) : m_window(window) {
    pf::WebViewHost::setCurrent(this);
}

SDLWebViewHost::~SDLWebViewHost() {
    if (pf::WebViewHost::current() == this) pf::WebViewHost::setCurrent(nullptr);
}

unsigned long SDLWebViewHost::x11Window() const {
    SDL_Window* window = sdl().GetWindowFromID(m_window.id());
    if (!window) return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // An id comes only from SDL's X11 driver; under Wayland, or when SDL cannot tell, the result
    // is 0.
    if (!sdl().GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return static_cast<unsigned long>(info.info.x11.window);
}

bool SDLWebViewHost::placement(const Rect& screen, Rect* display, double* scale) const {
    SDL_Window* window = sdl().GetWindowFromID(m_window.id());
    if (!window) return false;
    const Uint32 flags = sdl().GetWindowFlags(window);
    if (flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) return false;
    int x = 0, y = 0, width = 0, height = 0;
    sdl().GetWindowPosition(window, &x, &y);
    m_window.size(&width, &height);
    // The window shows the frame scaled and centred: two corners give the
    // mapping back from frame pixels.
    float left = 0, top = 0, right = 0, bottom = 0;
    m_window.toFrame(0.f, 0.f, &left, &top);
    m_window.toFrame(float(width), float(height), &right, &bottom);
    // A 1280-wide window fitting a 640-wide frame across it gives left 0, right 640 and factor 2,
    // so a frame point at x 100 lands 200 pixels from the window's left edge.
    const double factor = right > left ? double(width) / double(right - left) : 1.0;
    display->x = x + int(std::lround((screen.x - left) * factor));
    display->y = y + int(std::lround((screen.y - top) * factor));
    display->width = int(std::lround(screen.width * factor));
    display->height = int(std::lround(screen.height * factor));
    *scale = factor;
    return true;
}

int SDLWebViewHost::generation() const {
    // Coming to the front is when the window manager raises it over the views.
    SDL_Window* window = sdl().GetWindowFromID(m_window.id());
    const bool focused = window && (sdl().GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0;
    // Only a change from unfocused to focused counts, so repeated calls while focused return the
    // same number.
    if (focused && !m_focused) ++m_generation;
    m_focused = focused;
    return m_generation;
}

}  // namespace framework
