#pragma once

#include <framework/App.h>
#include <gr/Context.h>

#include <cstdint>

namespace framework {

// A full-screen view that a platform service puts over the game (the video
// player), where the platform would add a view to the root view. The shell
// pumps it every display refresh, also while the application holds the frame
// loop stopped; it then shows frames of the overlay alone, headless too, so a
// held loop does not end a headless run while the overlay is busy. Everything
// happens on the main thread. One overlay at a time.
class Overlay {
public:
    enum TouchPhase { TOUCH_BEGAN, TOUCH_MOVED, TOUCH_ENDED };

    // Once per display refresh, before the game's frame; the shell's clock.
    virtual void overlayRefresh(std::int64_t nowMicros) = 0;
    // Playing or shown: the shell keeps refreshing it while the loop is held.
    virtual bool overlayBusy() const = 0;
    // Drawn over every frame, and given the touches and keys in place of the game.
    virtual bool overlayShown() const = 0;
    // Draws over the finished frame just before it is shown; must not present.
    virtual void overlayDraw(gr::Context& context) = 0;
    // Positions in pixels of the drawing surface.
    virtual void overlayTouch(TouchPhase phase, float x, float y) = 0;
    virtual void overlayKey(App::KeyType key, bool down) = 0;

    static Overlay* current() { return s_current; }
    // Null takes the current one away.
    static void setCurrent(Overlay* overlay) { s_current = overlay; }

protected:
    ~Overlay() = default;

private:
    static inline Overlay* s_current = nullptr;
};

}  // namespace framework
