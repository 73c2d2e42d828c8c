#pragma once

#include <framework/App.h>

#include <cstdint>
#include <map>
#include <utility>

union SDL_Event;

namespace framework {

class LinuxShell;

// Turns SDL's events into the frame's input: the left mouse button held is
// a touch (the driver makes the first touch the mouse), fingers of a touch
// screen are touches too, Ctrl held with the button down adds a second
// finger mirrored about the centre for pinches, keys and the other buttons
// are key codes, and focus and closing are activation and termination. While
// an overlay is shown (framework::Overlay) it takes the touches and keys.
class SDLInput {
public:
    explicit SDLInput(LinuxShell& shell);

    // False when the event asks the program to end.
    bool handle(const SDL_Event& event);
    // Drops every touch in progress without telling the application, as the
    // driver does when the loop stops (a recording notes it).
    void forgetTouches();

    // The key code of an SDL key (SDL_Keycode); KEY_NONE for keys without one.
    static App::KeyType keyFor(int sdlKey);
    // The context orientation of an SDL display orientation, -1 for none.
    static int orientationFor(int sdlOrientation);

private:
    // Touches and keys go to an overlay shown over the game; true when taken.
    bool toOverlay(const SDL_Event& event);

    struct Point {
        float x = 0.f, y = 0.f;
    };

    void mouseButton(const SDL_Event& event, bool down);
    void mouseMotion(const SDL_Event& event);
    void finger(const SDL_Event& event);
    void key(const SDL_Event& event, bool down);
    void windowEvent(const SDL_Event& event);

    void beginPinch();
    void endPinch();
    // Inside the view's frame, not on the bars that letterbox it.
    bool onView(Point p) const;
    Point mirrored(Point p) const;

    LinuxShell& m_shell;
    // Touch ids handed to the driver: small, and never reused within a run.
    std::int64_t m_nextId = 1;
    std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> m_fingers;
    bool m_mouseDown = false;
    std::int64_t m_mouseId = 0;
    Point m_mouse;
    bool m_pinching = false;
    std::int64_t m_pinchId = 0;
    // Left and right Ctrl, one bit each.
    unsigned m_pinchKeys = 0;
};

}  // namespace framework
