/*
 * Turns SDL events into calls on the shell's AppInput, after letting a shown overlay claim
 * pointer, finger and key events first. The left mouse button acts as a touch with an id of its
 * own, the middle and right buttons as keys, and each SDL finger gets an id from the same m_nextId
 * counter. Holding either Ctrl while the mouse is down adds a second touch mirrored through the
 * view's centre for pinching. handle returns false on quit or a window close request, and
 * forgetTouches clears the local touch state along with the game's.
 */
#include <framework/linux/SDLInput.h>

#include <framework/FrameDriver.h>
#include <framework/linux/AppInput.h>
#include <framework/linux/LinuxShell.h>
#include <framework/linux/Overlay.h>
#include <framework/linux/SDLWindow.h>
#include <gr/Context.h>

#include <SDL.h>

namespace framework {

SDLInput::SDLInput(LinuxShell& shell) : m_shell(shell) {}

// Returns false only for quit and a window close request; every other event, handled or not,
// returns true.
bool SDLInput::handle(const SDL_Event& event) {
    if (toOverlay(event)) return true;
    switch (event.type) {
        case SDL_QUIT:
            return false;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) return false;
            windowEvent(event);
            break;
        case SDL_MOUSEBUTTONDOWN:
            mouseButton(event, true);
            break;
        case SDL_MOUSEBUTTONUP:
            mouseButton(event, false);
            break;
        case SDL_MOUSEMOTION:
            mouseMotion(event);
            break;
        case SDL_MOUSEWHEEL:
            // Wheel events from a touch device are dropped; a flipped wheel's delta is negated to
            // report the sign it would have unflipped.
            if (event.wheel.which != SDL_TOUCH_MOUSEID && event.wheel.y != 0) {
                const int delta = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y
                                                                                  : event.wheel.y;
                m_shell.appInput().wheel(delta);
            }
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            finger(event);
            break;
        case SDL_KEYDOWN:
            key(event, true);
            break;
        case SDL_KEYUP:
            key(event, false);
            break;
        case SDL_DISPLAYEVENT:
            if (event.display.event == SDL_DISPLAYEVENT_ORIENTATION) {
                const int orientation = orientationFor(int(event.display.data1));
                // orientationFor gives -1 for an orientation it does not know, which is ignored.
                if (orientation >= 0)
                    m_shell.appInput().orientation(gr::Context::OrientationType(orientation));
            }
            break;
        default:
            break;
    }
    return true;
}

bool SDLInput::toOverlay(const SDL_Event& event) {
    Overlay* overlay = Overlay::current();
    SDLWindow* window = m_shell.window();
    // Without a shown overlay and a window, everything goes on to the game.
    if (!overlay || !overlay->overlayShown() || !window) return false;
    float x = 0.f, y = 0.f;
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // Only the left mouse button, and not a touch-made mouse event, reaches the overlay,
            // though other buttons are still taken from the game.
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT)
                break;
            window->toFrame(float(event.button.x), float(event.button.y), &x, &y);
            overlay->overlayTouch(
                event.type == SDL_MOUSEBUTTONDOWN ? Overlay::TOUCH_BEGAN : Overlay::TOUCH_ENDED, x,
                y);
            break;
        case SDL_MOUSEMOTION:
            if (event.motion.which == SDL_TOUCH_MOUSEID || !(event.motion.state & SDL_BUTTON_LMASK))
                break;
            window->toFrame(float(event.motion.x), float(event.motion.y), &x, &y);
            overlay->overlayTouch(Overlay::TOUCH_MOVED, x, y);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            int width = 0, height = 0;
            window->size(&width, &height);
            // Finger positions come as fractions of the window, so they are scaled to its size
            // before toFrame.
            window->toFrame(event.tfinger.x * float(width), event.tfinger.y * float(height), &x,
                            &y);
            overlay->overlayTouch(event.type == SDL_FINGERDOWN     ? Overlay::TOUCH_BEGAN
                                  : event.type == SDL_FINGERMOTION ? Overlay::TOUCH_MOVED
                                                                   : Overlay::TOUCH_ENDED,
                                  x, y);
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // Held-key repeats are taken but not passed on.
            if (event.key.repeat) break;
            overlay->overlayKey(keyFor(event.key.keysym.sym), event.type == SDL_KEYDOWN);
            break;
        case SDL_MOUSEWHEEL:
            // The wheel is taken from the game while the overlay shows.
            break;
        default:
            // Other kinds, quit and window events among them, go on to handle's switch.
            return false;
    }
    // The game hears nothing of what the overlay took, not even the end of
    // a touch it had begun.
    forgetTouches();
    return true;
}

void SDLInput::forgetTouches() {
    // Clearing m_fingers and m_mouseDown makes the later up or motion of a finger or button
    // already down find nothing and be dropped.
    m_fingers.clear();
    m_mouseDown = false;
    m_pinching = false;
    m_pinchKeys = 0;
    m_shell.appInput().forgetTouches();
}

void SDLInput::windowEvent(const SDL_Event& event) {
    switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            m_shell.appInput().setActive(true);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Touches end with focus, since their ups may never come to this window.
            forgetTouches();
            m_shell.appInput().setActive(false);
            break;
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MINIMIZED:
            forgetTouches();
            m_shell.appInput().viewDisappeared();
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // The window redraws when shown again or resized.
            if (SDLWindow* window = m_shell.window()) window->refresh();
            break;
        default:
            break;
    }
}

void SDLInput::mouseButton(const SDL_Event& event, bool down) {
    // Mouse events SDL makes from touches are dropped, as the finger events carry them.
    if (event.button.which == SDL_TOUCH_MOUSEID) return;
    if (event.button.button == SDL_BUTTON_MIDDLE)
        return m_shell.appInput().key(App::KEY_MBUTTON, down);
    if (event.button.button == SDL_BUTTON_RIGHT)
        return m_shell.appInput().key(App::KEY_RBUTTON, down);
    if (event.button.button != SDL_BUTTON_LEFT) return;

    AppInput& input = m_shell.appInput();
    SDLWindow* window = m_shell.window();
    if (!window) return;
    Point p;
    window->toFrame(float(event.button.x), float(event.button.y), &p.x, &p.y);
    if (down) {
        // A second press while down is ignored, as is a press beside the view.
        if (m_mouseDown || !onView(p)) return;
        m_mouseDown = true;
        m_mouseId = m_nextId++;
        m_mouse = p;
        input.touchBegan(FrameDriver::makeTouchEvent(m_mouseId, p.x, p.y, 1.f));
        // With Ctrl already held, the pinch begins with the press.
        if (m_pinchKeys) beginPinch();
    } else {
        if (!m_mouseDown) return;
        m_mouse = p;
        // The pinch touch ends first, at the mirror of the last mouse point, while m_mouse is
        // current.
        if (m_pinching) endPinch();
        m_mouseDown = false;
        input.touchEnded(FrameDriver::makeTouchEvent(m_mouseId, p.x, p.y, 1.f));
    }
}

void SDLInput::mouseMotion(const SDL_Event& event) {
    if (event.motion.which == SDL_TOUCH_MOUSEID || !m_mouseDown) return;
    SDLWindow* window = m_shell.window();
    if (!window) return;
    // m_mouse keeps the latest point, which a pinch's begin and end mirror.
    window->toFrame(float(event.motion.x), float(event.motion.y), &m_mouse.x, &m_mouse.y);
    AppInput& input = m_shell.appInput();
    input.touchMoved(FrameDriver::makeTouchEvent(m_mouseId, m_mouse.x, m_mouse.y, 1.f));
    if (m_pinching) {
        const Point q = mirrored(m_mouse);
        input.touchMoved(FrameDriver::makeTouchEvent(m_pinchId, q.x, q.y, 1.f));
    }
}

void SDLInput::finger(const SDL_Event& event) {
    SDLWindow* window = m_shell.window();
    if (!window) return;
    int width = 0, height = 0;
    window->size(&width, &height);
    Point p;
    window->toFrame(event.tfinger.x * float(width), event.tfinger.y * float(height), &p.x, &p.y);
    // SDL finger ids are told apart by device, so the pair is the key.
    const auto key =
        std::make_pair(std::int64_t(event.tfinger.touchId), std::int64_t(event.tfinger.fingerId));
    AppInput& input = m_shell.appInput();
    const auto found = m_fingers.find(key);
    if (event.type == SDL_FINGERDOWN) {
        // A repeated down is ignored, as is one beside the view; motion or up of an unknown finger
        // falls through and is dropped.
        if (found != m_fingers.end() || !onView(p)) return;
        const std::int64_t id = m_nextId++;
        m_fingers[key] = id;
        input.touchBegan(FrameDriver::makeTouchEvent(id, p.x, p.y, 1.f));
    } else if (found != m_fingers.end()) {
        const std::int64_t id = found->second;
        if (event.type == SDL_FINGERMOTION) {
            input.touchMoved(FrameDriver::makeTouchEvent(id, p.x, p.y, 1.f));
        } else {
            m_fingers.erase(found);
            input.touchEnded(FrameDriver::makeTouchEvent(id, p.x, p.y, 1.f));
        }
    }
}

void SDLInput::key(const SDL_Event& event, bool down) {
    if (event.key.repeat) return;
    const SDL_Keycode sym = event.key.keysym.sym;
    if (sym == SDLK_LCTRL || sym == SDLK_RCTRL) {
        // Left Ctrl sets bit 1 and right Ctrl bit 2, so the pinch lasts while either is held and
        // ends only when both are up.
        const unsigned bit = sym == SDLK_LCTRL ? 1u : 2u;
        m_pinchKeys = down ? (m_pinchKeys | bit) : (m_pinchKeys & ~bit);
        if (m_mouseDown && m_pinchKeys && !m_pinching) beginPinch();
        if (m_pinching && !m_pinchKeys) endPinch();
    }
    const App::KeyType code = keyFor(sym);
    AppInput& input = m_shell.appInput();
    // Ctrl reaches the game as KEY_CONTROL too, pinch or not.
    if (code != App::KEY_NONE) input.key(code, down);
    // A desktop has no back key: Escape is one, as SDL's back button is.
    if (code == App::KEY_ESCAPE) input.key(App::KEY_BACK, down);
}

void SDLInput::beginPinch() {
    m_pinching = true;
    // Each pinch takes a new id, so its touch never shares one with an earlier touch.
    m_pinchId = m_nextId++;
    const Point q = mirrored(m_mouse);
    m_shell.appInput().touchBegan(FrameDriver::makeTouchEvent(m_pinchId, q.x, q.y, 1.f));
}

void SDLInput::endPinch() {
    m_pinching = false;
    const Point q = mirrored(m_mouse);
    m_shell.appInput().touchEnded(FrameDriver::makeTouchEvent(m_pinchId, q.x, q.y, 1.f));
}

bool SDLInput::onView(Point p) const {
    // A touch that begins on the bars beside the frame is not on the view;
    // one that began on it is followed wherever it goes, as on a device.
    const gr::EGLView* view = m_shell.view();
    // The view's right and bottom edges lie outside: an 800 wide view takes x from 0 to below 800.
    return view && p.x >= 0 && p.y >= 0 && p.x < float(view->width()) &&
           p.y < float(view->height());
}

// Reflects the point through the view's centre: in an 800x600 view, (100, 50) becomes (700, 550);
// without a view the point is unchanged.
SDLInput::Point SDLInput::mirrored(Point p) const {
    const gr::EGLView* view = m_shell.view();
    if (!view) return p;
    Point q;
    q.x = float(view->width()) - p.x;
    q.y = float(view->height()) - p.y;
    return q;
}

App::KeyType SDLInput::keyFor(int sdlKey) {
    // These three ranges count on letters, digits and F1 to F12 running consecutively in both
    // SDL's numbering and App's.
    if (sdlKey >= SDLK_a && sdlKey <= SDLK_z) return App::KeyType(App::KEY_A + (sdlKey - SDLK_a));
    if (sdlKey >= SDLK_0 && sdlKey <= SDLK_9) return App::KeyType(App::KEY_0 + (sdlKey - SDLK_0));
    if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F12)
        return App::KeyType(App::KEY_F1 + (sdlKey - SDLK_F1));
    switch (sdlKey) {
        case SDLK_PAGEDOWN:
            return App::KEY_PAGEDOWN;
        case SDLK_PAGEUP:
            return App::KEY_PAGEUP;
        case SDLK_HOME:
            return App::KEY_HOME;
        case SDLK_END:
            return App::KEY_END;
        case SDLK_INSERT:
            return App::KEY_INSERT;
        case SDLK_DELETE:
            return App::KEY_DELETE;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return App::KEY_RETURN;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            return App::KEY_SHIFT;
        case SDLK_LCTRL:
        case SDLK_RCTRL:
            return App::KEY_CONTROL;
        case SDLK_TAB:
            return App::KEY_TAB;
        case SDLK_SPACE:
            return App::KEY_SPACE;
        case SDLK_BACKSPACE:
            return App::KEY_BACKSPACE;
        case SDLK_PAUSE:
            return App::KEY_PAUSE;
        case SDLK_ESCAPE:
            return App::KEY_ESCAPE;
        case SDLK_LEFT:
            return App::KEY_LEFT;
        case SDLK_RIGHT:
            return App::KEY_RIGHT;
        case SDLK_UP:
            return App::KEY_UP;
        case SDLK_DOWN:
            return App::KEY_DOWN;
        // Keypad digits give the same keys as the top-row digits.
        case SDLK_KP_0:
            return App::KEY_0;
        case SDLK_KP_1:
            return App::KEY_1;
        case SDLK_KP_2:
            return App::KEY_2;
        case SDLK_KP_3:
            return App::KEY_3;
        case SDLK_KP_4:
            return App::KEY_4;
        case SDLK_KP_5:
            return App::KEY_5;
        case SDLK_KP_6:
            return App::KEY_6;
        case SDLK_KP_7:
            return App::KEY_7;
        case SDLK_KP_8:
            return App::KEY_8;
        case SDLK_KP_9:
            return App::KEY_9;
        case SDLK_KP_MULTIPLY:
            return App::KEY_MULTIPLY;
        case SDLK_KP_PLUS:
            return App::KEY_ADD;
        case SDLK_KP_MINUS:
            return App::KEY_SUBTRACT;
        case SDLK_KP_DIVIDE:
            return App::KEY_DIVIDE;
        case SDLK_ASTERISK:
            return App::KEY_ASTERISK;
        case SDLK_HASH:
            return App::KEY_HASH;
        case SDLK_CLEAR:
        case SDLK_KP_CLEAR:
            return App::KEY_CLEAR;
        case SDLK_VOLUMEUP:
            return App::KEY_VOLUME_UP;
        case SDLK_VOLUMEDOWN:
            return App::KEY_VOLUME_DOWN;
        case SDLK_AC_BACK:
            return App::KEY_BACK;
        case SDLK_MENU:
        case SDLK_APPLICATION:
            return App::KEY_MENU;
        case SDLK_LALT:
        case SDLK_RALT:
            return App::KEY_ALT;
        case SDLK_MINUS:
            return App::KEY_DASH;
        default:
            return App::KEY_NONE;
    }
}

int SDLInput::orientationFor(int sdlOrientation) {
    switch (sdlOrientation) {
        // SDL's unknown orientation, and anything else unlisted, falls to -1.
        case SDL_ORIENTATION_PORTRAIT:
            return gr::Context::ORIENTATION_PORTRAIT;
        // Turned so the right side is up: the bottom edge (the home button's)
        // is on the right.
        case SDL_ORIENTATION_LANDSCAPE:
            return gr::Context::ORIENTATION_LANDSCAPE_HOME_RIGHT;
        case SDL_ORIENTATION_PORTRAIT_FLIPPED:
            return gr::Context::ORIENTATION_PORTRAIT_UPSIDE_DOWN;
        case SDL_ORIENTATION_LANDSCAPE_FLIPPED:
            return gr::Context::ORIENTATION_LANDSCAPE_HOME_LEFT;
        default:
            return -1;
    }
}

}  // namespace framework
