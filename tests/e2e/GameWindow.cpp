/*
 * Finds the program's windows among the root's viewable children, asks one to close with a
 * WM_PROTOCOLS / WM_DELETE_WINDOW client message, and drives keys and the pointer through XTest.
 * Each fake event is flushed and followed by a 40 ms sleep so the game sees it before the next.
 * Pointer records the window's root origin once, at construction, and adds it to every move.
 */
#include "GameWindow.h"

#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace e2e {

namespace {

void pause(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace

// Polls every 50 ms for up to 60 s and rebuilds the list on each pass, so a window unmapped
// meanwhile drops out. On timeout it returns the last pass's windows, which may be fewer than
// wanted.
std::vector<Window> shownWindows(Display* display, size_t wanted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::vector<Window> shown;
    while (std::chrono::steady_clock::now() < deadline) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        shown.clear();
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count; ++i) {
                XWindowAttributes attributes;
                if (XGetWindowAttributes(display, children[i], &attributes) &&
                    attributes.map_state == IsViewable)
                    shown.push_back(children[i]);
            }
            XFree(children);
        }
        if (shown.size() >= wanted) break;
        pause(50);
    }
    return shown;
}

Window shownWindow(Display* display) {
    const std::vector<Window> shown = shownWindows(display, 1);
    // 0 is None, so callers can test for a missing window.
    return shown.empty() ? 0 : shown.front();
}

bool hasXTest(Display* display) {
    int event = 0, error = 0, major = 0, minor = 0;
    return XTestQueryExtension(display, &event, &error, &major, &minor);
}

void askToClose(Display* display, Window window) {
    XEvent event;
    std::memset(&event, 0, sizeof(event));
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    // XSync waits until the server has handled the send, so the close request is out before the
    // caller goes on.
    XSync(display, False);
}

void pressKey(Display* display, KeySym key) {
    const KeyCode code = XKeysymToKeycode(display, key);
    XTestFakeKeyEvent(display, code, True, 0);
    XFlush(display);
    pause(40);
    XTestFakeKeyEvent(display, code, False, 0);
    XFlush(display);
    pause(40);
}

Pointer::Pointer(Display* display, Window window) : m_display(display) {
    Window child = 0;
    // If the window moves later, moveTo still aims at this old origin.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &m_left, &m_top,
                          &child);
}

void Pointer::moveTo(int x, int y) {
    XTestFakeMotionEvent(m_display, -1, m_left + x, m_top + y, 0);
    XFlush(m_display);
    pause(40);
}

void Pointer::press() {
    XTestFakeButtonEvent(m_display, 1, True, 0);
    XFlush(m_display);
    pause(40);
}

void Pointer::release() {
    XTestFakeButtonEvent(m_display, 1, False, 0);
    XFlush(m_display);
    pause(40);
}

void Pointer::pull(int fromX, int fromY, int toX, int toY) {
    // A frame, even a slow one, sees the press where it was made, then each
    // step of a few pixels, and the pull's end before the release: the launch
    // is set by where the pull was last seen.
    moveTo(fromX, fromY);
    press();
    pause(250);
    // Example: dragging (80,200) to (128,200) gives 48/6+1 = 9 steps of 5 or 6 pixels. The last
    // step lands exactly on the end point, because step equals steps there.
    const int steps = std::max(std::abs(toX - fromX), std::abs(toY - fromY)) / 6 + 1;
    for (int step = 1; step <= steps; ++step)
        moveTo(fromX + (toX - fromX) * step / steps, fromY + (toY - fromY) * step / steps);
    pause(400);
    release();
}

}  // namespace e2e
