// The views' toolkit puts X error handlers of its own over the shell's as it
// starts, and the shell puts its own back. The errors of the toolkit's own
// connection still reach the toolkit's handler, which knows those it expects
// (the requests it made inside a trap whose errors it ignores); those of any
// other connection are told, and end nothing.

#include "WebKitEnvironment.h"

#include <framework/linux/SDLWindow.h>
#include <lang/log.h>
#include <pf/linux/WebViewHost.h>

#include "../../source/framework/linux/X11Display.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>

namespace {

class ShellWarnings : public lang::log::Listener {
public:
    ShellWarnings() { lang::log::addListener(this); }
    ~ShellWarnings() { lang::log::removeListener(this); }
    void onLogEvent(const lang::log::Event& event) override {
        std::lock_guard<std::mutex> guard(m_lock);
        if (event.priority == lang::log::WARNING) m_text += event.message + "\n";
    }
    std::string text() const {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_text;
    }

private:
    mutable std::mutex m_lock;
    std::string m_text;
};

TEST(WebViewXErrors, TheToolkitKeepsTheErrorsOfItsOwnConnection) {
    // The window's handlers come after the toolkit's here: the environment
    // started the toolkit.
    framework::SDLWindow window;
    std::string why;
    ASSERT_TRUE(window.start(&why)) << why;
    window.open("game", 100, 100);
    pf::WebViewHost::setToolkitWatcher(&framework::x11::watchToolkit);

    // Loaded by the views already.
    void* gdk = dlopen("libgdk-3.so.0", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(gdk, nullptr);
    const auto defaultDisplay =
        reinterpret_cast<void* (*)()>(dlsym(gdk, "gdk_display_get_default"));
    const auto xdisplay =
        reinterpret_cast<Display* (*)(void*)>(dlsym(gdk, "gdk_x11_display_get_xdisplay"));
    const auto push =
        reinterpret_cast<void (*)(void*)>(dlsym(gdk, "gdk_x11_display_error_trap_push"));
    const auto popIgnored =
        reinterpret_cast<void (*)(void*)>(dlsym(gdk, "gdk_x11_display_error_trap_pop_ignored"));
    ASSERT_TRUE(defaultDisplay && xdisplay && push && popIgnored);
    void* display = defaultDisplay();

    ShellWarnings warnings;
    // The error comes after the trap is gone, to whatever handler is there.
    push(display);
    XMapWindow(xdisplay(display), None);
    popIgnored(display);
    XSync(xdisplay(display), False);
    EXPECT_EQ(warnings.text(), "");

    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XMapWindow(other, None);
    XSync(other, False);
    XCloseDisplay(other);
    EXPECT_NE(warnings.text().find("X error BadWindow (invalid Window parameter) on request "
                                   "X_MapWindow 8.0 for resource 0x0: not about the game's window"),
              std::string::npos)
        << warnings.text();
    EXPECT_FALSE(framework::x11::lost(nullptr));

    pf::WebViewHost::setToolkitWatcher(nullptr);
    dlclose(gdk);
}

}  // namespace
