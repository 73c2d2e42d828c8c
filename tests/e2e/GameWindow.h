#pragma once

// The program's window on an X server of the tests' own: found among the
// shown windows, asked to close as a window manager asks it, and played by
// hand through XTest.

#include <X11/Xlib.h>

#include <cstddef>
#include <vector>

namespace e2e {

// The windows shown on the server's screen (no window manager runs, so the
// program's windows are children of the root), once there are at least as
// many as asked for; fewer after the guard's time.
std::vector<Window> shownWindows(Display* display, size_t wanted);
// The first window shown, or 0 after the guard's time.
Window shownWindow(Display* display);

// Whether the server plays input given through XTest.
bool hasXTest(Display* display);

// As a window manager asks a window to close.
void askToClose(Display* display, Window window);

// A key pressed and let go through XTest, to the window that has the focus.
void pressKey(Display* display, KeySym key);

// The pointer over the window, moved and pressed through XTest as a hand
// would: each move is given time to reach the game.
class Pointer {
public:
    Pointer(Display* display, Window window);
    // To the pixel of the window.
    void moveTo(int x, int y);
    void press();
    void release();
    // Pressed at from, dragged in small steps to to, held there a moment and
    // let go, each given the time of a slow frame.
    void pull(int fromX, int fromY, int toX, int toY);

private:
    Display* m_display;
    int m_left = 0;
    int m_top = 0;
};

}  // namespace e2e
