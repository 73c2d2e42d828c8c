#include <framework/linux/SDLWindow.h>

#include "SDLLibrary.h"
#include "X11Display.h"

#include <gr/GraphicsException.h>
#include <lang/Format.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace framework {

namespace {

// Only called once start has loaded the library.
const SDLLibrary& sdl() {
    return *SDLLibrary::get();
}

}  // namespace

SDLWindow::~SDLWindow() {
    close();
    // After a loss SDL would take its error handler away before the server
    // answered the teardown, and Xlib's own would exit on the first error.
    if (!m_started || x11::lost(nullptr)) return;
    sdl().QuitSubSystem(SDL_INIT_VIDEO);
    // The last user also lets SDL free what video brought up (its D-Bus link).
    if (sdl().WasInit(SDL_INIT_EVERYTHING) == 0) sdl().Quit();
}

bool SDLWindow::start(std::string* why) {
    if (m_started) return true;
    // Without any of these SDL would only probe its way to a driver that
    // shows nothing, and print the probes' complaints.
    const char* forced = std::getenv("SDL_VIDEODRIVER");
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!(forced && *forced) && !(x11 && *x11) && !(wayland && *wayland)) {
        if (why) *why = "neither $DISPLAY nor $WAYLAND_DISPLAY is set";
        return false;
    }
    if (!SDLLibrary::get(why)) return false;
    // The shell handles the signals itself, and turns fingers and the mouse
    // into touches on its own: SDL must not make one from the other.
    sdl().SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sdl().SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    sdl().SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // The window's pixels stay in plain memory: an accelerated window surface
    // would make SDL's own GL context current over the view's.
    sdl().SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The display may sleep until the application asks otherwise.
    sdl().SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (forced && *forced) {
        if (sdl().InitSubSystem(SDL_INIT_VIDEO) != 0) {
            if (why) *why = sdl().GetError();
            return false;
        }
    } else if (!startNamed(wayland, x11, why)) {
        return false;
    }
    const char* driver = sdl().GetCurrentVideoDriver();
    // These drivers show nothing: no better than running headless.
    if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
        if (why)
            *why = std::string("SDL's video driver ") + (driver ? driver : "(none)") +
                   " shows no window";
        sdl().QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    m_started = true;
    return true;
}

bool SDLWindow::startNamed(const char* wayland, const char* x11, std::string* why) {
    // Only the displays the environment names: the other drivers would
    // each probe, and fail, in their own words.
    std::string reasons;
    if (wayland && *wayland) {
        sdl().SetHint(SDL_HINT_VIDEODRIVER, "wayland");
        if (sdl().InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
        reasons = std::string("the Wayland display ") + wayland +
                  " cannot be opened: " + sdl().GetError();
    }
    if (x11 && *x11) {
        sdl().SetHint(SDL_HINT_VIDEODRIVER, "x11");
        if (sdl().InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
        reasons += (reasons.empty() ? "" : "; ") + std::string("the X display ") + x11 +
                   " cannot be opened: " + x11::whyNoServer(x11, sdl().GetError());
    }
    if (why) *why = reasons;
    return false;
}

const char* SDLWindow::driverName() const {
    return m_started ? sdl().GetCurrentVideoDriver() : nullptr;
}

void SDLWindow::open(const std::string& title, int width, int height) {
    close();
    m_window = sdl().CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  width, height, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (!m_window)
        throw gr::GraphicsException(
            lang::Format("Cannot open a window of {0}x{1}: {2}", width, height, sdl().GetError()));
    x11::watch(m_window);
}

bool SDLWindow::lost(std::string* what) const {
    return m_window && x11::lost(what);
}

void SDLWindow::close() {
    if (m_frame) sdl().FreeSurface(m_frame);
    m_frame = nullptr;
    m_pixels = nullptr;
    if (m_window && !x11::lost(nullptr)) sdl().DestroyWindow(m_window);
    m_window = nullptr;
}

unsigned SDLWindow::id() const {
    return m_window ? sdl().GetWindowID(m_window) : 0;
}

void SDLWindow::show(const unsigned char* rgba, int width, int height) {
    if (!m_window) return;
    // The surface only wraps the caller's pixels: made again when they move.
    if (!m_frame || m_pixels != rgba || m_frameWidth != width || m_frameHeight != height) {
        if (m_frame) sdl().FreeSurface(m_frame);
        m_frame = sdl().CreateRGBSurfaceWithFormatFrom(
            const_cast<unsigned char*>(rgba), width, height, 32, width * 4, SDL_PIXELFORMAT_RGBA32);
        if (!m_frame)
            throw gr::GraphicsException(lang::Format("Cannot show a frame of {0}x{1}: {2}", width,
                                                     height, sdl().GetError()));
        sdl().SetSurfaceBlendMode(m_frame, SDL_BLENDMODE_NONE);
        m_pixels = rgba;
        m_frameWidth = width;
        m_frameHeight = height;
    }
    refresh();
}

void SDLWindow::refresh() {
    if (!m_window || !m_frame) return;
    SDL_Surface* target = sdl().GetWindowSurface(m_window);
    // A window being mapped or resized may have no surface for a moment;
    // the next frame shows again.
    if (!target) return;
    const Box box = fit(m_frameWidth, m_frameHeight, target->w, target->h);
    if (box.w != target->w || box.h != target->h)
        sdl().FillRect(target, nullptr, sdl().MapRGB(target->format, 0, 0, 0));
    SDL_Rect destination{box.x, box.y, box.w, box.h};
    if (box.w == m_frameWidth && box.h == m_frameHeight)
        sdl().UpperBlit(m_frame, nullptr, target, &destination);
    else
        sdl().UpperBlitScaled(m_frame, nullptr, target, &destination);
    sdl().UpdateWindowSurface(m_window);
}

void SDLWindow::resize(int width, int height) {
    if (m_window) sdl().SetWindowSize(m_window, width, height);
}

void SDLWindow::toFrame(float x, float y, float* frameX, float* frameY) const {
    int width = 0, height = 0;
    size(&width, &height);
    const Box box = fit(m_frameWidth, m_frameHeight, width, height);
    if (box.w <= 0 || box.h <= 0) {
        *frameX = x;
        *frameY = y;
        return;
    }
    *frameX = (x - float(box.x)) * float(m_frameWidth) / float(box.w);
    *frameY = (y - float(box.y)) * float(m_frameHeight) / float(box.h);
}

void SDLWindow::size(int* width, int* height) const {
    *width = 0;
    *height = 0;
    if (m_window) sdl().GetWindowSize(m_window, width, height);
}

void SDLWindow::setFullscreen(bool fullscreen) {
    if (m_window)
        sdl().SetWindowFullscreen(m_window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

bool SDLWindow::isFullscreen() const {
    return m_window && (sdl().GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN) != 0;
}

void SDLWindow::allowScreenSaver(bool allow) {
    if (allow)
        sdl().EnableScreenSaver();
    else
        sdl().DisableScreenSaver();
}

SDLWindow::Box SDLWindow::fit(int frameWidth, int frameHeight, int windowWidth, int windowHeight) {
    Box box;
    if (frameWidth <= 0 || frameHeight <= 0 || windowWidth <= 0 || windowHeight <= 0) return box;
    // The largest size of the frame's shape that fits, centred.
    if (std::int64_t(windowWidth) * frameHeight <= std::int64_t(windowHeight) * frameWidth) {
        box.w = windowWidth;
        box.h = int(std::int64_t(windowWidth) * frameHeight / frameWidth);
    } else {
        box.h = windowHeight;
        box.w = int(std::int64_t(windowHeight) * frameWidth / frameHeight);
    }
    box.x = (windowWidth - box.w) / 2;
    box.y = (windowHeight - box.h) / 2;
    return box;
}

}  // namespace framework
