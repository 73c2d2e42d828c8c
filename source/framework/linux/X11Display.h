#pragma once

// The X server's errors and its loss, turned into the end of the run: Xlib
// would otherwise print the error and exit the process, so the game would
// never save. A window destroyed from outside shows as such an error, the X
// server going away as the loss of the connection.

#include <string>

struct SDL_Window;

namespace framework {
namespace x11 {

// Why no X server answers at the display's name (a $DISPLAY value), as far
// as a local server's socket tells; fallback is SDL's own reason.
std::string whyNoServer(const std::string& display, const std::string& fallback);

// Handles errors on every display, and the loss of the window's, from now
// on; nothing when the window is not on X11. Errors that are not about the
// window are logged, and the run goes on.
void watch(SDL_Window* window);
// The same again once the web views' toolkit has started on its own
// connection (an Xlib Display*), as it takes the handlers over: that
// connection's errors are logged (at DEBUG: the toolkit expects some), its
// loss is the display's.
void watchToolkit(void* display);
// True once the window was destroyed or a connection was lost, with what
// happened.
bool lost(std::string* what);

}  // namespace x11
}  // namespace framework
