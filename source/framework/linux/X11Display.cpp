#include "X11Display.h"

#include "SDLLibrary.h"

#include <lang/SharedLibrary.h>
#include <lang/log.h>

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace framework {
namespace x11 {

namespace {

struct X11Library {
    decltype(&::XSetErrorHandler) SetErrorHandler = nullptr;
    decltype(&::XSetIOErrorHandler) SetIOErrorHandler = nullptr;
    decltype(&::XSetIOErrorExitHandler) SetIOErrorExitHandler = nullptr;
    decltype(&::XGetErrorText) GetErrorText = nullptr;
    decltype(&::XGetErrorDatabaseText) GetErrorDatabaseText = nullptr;
    decltype(&::XDisplayString) DisplayName = nullptr;
};

// Already loaded by SDL's X11 driver, which is the only way here.
const X11Library* library() {
    static const lang::LoadedFunctions<X11Library> loaded(
        "X11", {"libX11.so.6"}, [](lang::SharedLibrary& lib, X11Library& functions) {
            lib.resolve(functions.SetErrorHandler, "XSetErrorHandler");
            lib.resolve(functions.SetIOErrorHandler, "XSetIOErrorHandler");
            lib.resolve(functions.SetIOErrorExitHandler, "XSetIOErrorExitHandler");
            lib.resolve(functions.GetErrorText, "XGetErrorText");
            lib.resolve(functions.GetErrorDatabaseText, "XGetErrorDatabaseText");
            lib.resolve(functions.DisplayName, "XDisplayString");
        });
    return loaded.get(nullptr);
}

// Set from Xlib's handlers, which run on the thread that made the call.
std::atomic<bool> s_lost{false};
char s_what[512];
// The game's window and its connection, and the web views' toolkit's
// connection.
Display* s_display = nullptr;
unsigned long s_window = 0;
Display* s_toolkit = nullptr;

void describe(Display* display, const XErrorEvent* event, char* text, size_t size) {
    char error[256] = "";
    library()->GetErrorText(display, event->error_code, error, sizeof(error));
    // Core requests have a name in Xlib's database; extensions' do not.
    char number[16];
    std::snprintf(number, sizeof(number), "%d", int(event->request_code));
    char request[128] = "";
    library()->GetErrorDatabaseText(display, "XRequest", number, "", request, sizeof(request));
    std::snprintf(text, size, "X error %s on request %s%s%d.%d for resource 0x%lx", error, request,
                  *request ? " " : "", int(event->request_code), int(event->minor_code),
                  event->resourceid);
}

int onError(Display* display, XErrorEvent* event) {
    // What follows a loss adds nothing to it.
    if (s_lost) return 0;
    char text[400];
    describe(display, event, text, sizeof(text));
    if (display == s_toolkit && display != s_display) {
        // Never handed on to the toolkit's own handler, which would end the
        // process (a view's window destroyed from outside, say). The errors
        // the toolkit waits for reach that handler in place of this one, and
        // those it let come later (most of what comes here) it had given up.
        lang::log::log("Shell", __FILE__, __FUNCTION__, __LINE__, lang::log::DEBUG,
                       "%s on the web views' connection: the run goes on", text);
        return 0;
    }
    const bool windowGone = display == s_display && event->resourceid == s_window &&
                            (event->error_code == BadWindow || event->error_code == BadDrawable);
    if (!windowGone) {
        lang::log::log("Shell", __FILE__, __FUNCTION__, __LINE__, lang::log::WARNING,
                       "%s: not about the game's window, the run goes on", text);
        return 0;
    }
    if (s_lost.exchange(true)) return 0;
    std::snprintf(s_what, sizeof(s_what), "%s: the window was destroyed from outside", text);
    return 0;
}

// Any connection's loss: they all go to the one server of the display.
int onIOError(Display* display) {
    if (s_lost.exchange(true)) return 0;
    const char* name = library()->DisplayName(display);
    std::snprintf(s_what, sizeof(s_what),
                  "the connection to the X server of display %s was lost: the server went away "
                  "or closed it",
                  name ? name : "");
    return 0;
}

// Returning, instead of exiting, leaves the connection dead but the process
// going, so the run ends in order.
void onIOErrorExit(Display*, void*) {}

// Connects to a socket path, abstract when it starts with a zero byte.
int connectTo(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    sockaddr_un address;
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    const size_t length = std::min(path.size(), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.data(), length);
    const int result = connect(fd, reinterpret_cast<sockaddr*>(&address),
                               socklen_t(offsetof(sockaddr_un, sun_path) + length));
    const int error = result == 0 ? 0 : errno;
    close(fd);
    return error;
}

}  // namespace

std::string whyNoServer(const std::string& display, const std::string& fallback) {
    // [unix]:NUMBER[.SCREEN] is a local server's socket; a host name is TCP.
    const size_t colon = display.rfind(':');
    const std::string host = colon == std::string::npos ? display : display.substr(0, colon);
    if (colon == std::string::npos || !(host.empty() || host == "unix"))
        return "its X server does not answer or refuses the connection (" + fallback + ")";
    const std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
        return "it is not of the form :NUMBER";
    const std::string socketPath = "/tmp/.X11-unix/X" + number;
    // Servers listen on an abstract socket of that name too.
    if (connectTo(std::string(1, '\0') + socketPath) == 0 || connectTo(socketPath) == 0)
        return "the X server at " + socketPath + " refused the connection (" + fallback + ")";
    return "no X server listens at " + socketPath + " (" + std::strerror(connectTo(socketPath)) +
           ")";
}

namespace {

// Over whatever handlers were there: Xlib has one of each for the process.
void install(const X11Library* x, Display* display) {
    x->SetErrorHandler(onError);
    x->SetIOErrorHandler(onIOError);
    x->SetIOErrorExitHandler(display, onIOErrorExit, nullptr);
}

}  // namespace

void watch(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    const SDLLibrary* sdl = SDLLibrary::get();
    if (!sdl || !sdl->GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    const X11Library* x = library();
    if (!x) return;
    s_lost = false;
    s_display = info.info.x11.display;
    s_window = info.info.x11.window;
    install(x, s_display);
}

void watchToolkit(void* display) {
    const X11Library* x = display ? library() : nullptr;
    if (!x) return;
    s_toolkit = static_cast<Display*>(display);
    install(x, s_toolkit);
}

bool lost(std::string* what) {
    if (!s_lost) return false;
    if (what) *what = s_what;
    return true;
}

}  // namespace x11
}  // namespace framework
