// The views' toolkit puts X error handlers of its own over the shell's as it
// starts, and the shell puts its own back. The toolkit takes the errors it
// expects with its own handler, in place for the requests that may fail;
// every other error, of its connection too, is told and ends nothing (the
// toolkit's handler would end the process).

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

// The shell's lines, each after its priority.
class ShellLines : public lang::log::Listener {
public:
    ShellLines() { lang::log::addListener(this); }
    ~ShellLines() { lang::log::removeListener(this); }
    void onLogEvent(const lang::log::Event& event) override {
        std::lock_guard<std::mutex> guard(m_lock);
        if (event.tag == "Shell")
            m_text += std::string(lang::log::priorityToString(event.priority)) + " " +
                      event.message + "\n";
    }
    std::string text() const {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_text;
    }

private:
    mutable std::mutex m_lock;
    std::string m_text;
};

TEST(WebViewXErrors, TheToolkitKeepsTheErrorsItExpectsAndNoErrorEndsTheRun) {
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

    ShellLines lines;
    push(display);
    XMapWindow(xdisplay(display), None);
    XSync(xdisplay(display), False);
    popIgnored(display);
    EXPECT_EQ(lines.text(), "");
    // As a request on a view's window that was destroyed from outside.
    XMapWindow(xdisplay(display), None);
    XSync(xdisplay(display), False);
    EXPECT_EQ(lines.text(),
              "DEBUG X error BadWindow (invalid Window parameter) on request X_MapWindow 8.0 for "
              "resource 0x0 on the web views' connection: the run goes on\n");

    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XMapWindow(other, None);
    XSync(other, False);
    XCloseDisplay(other);
    EXPECT_NE(lines.text().find("WARNING X error BadWindow (invalid Window parameter) on request "
                                "X_MapWindow 8.0 for resource 0x0: not about the game's window"),
              std::string::npos)
        << lines.text();
    EXPECT_FALSE(framework::x11::lost(nullptr));

    pf::WebViewHost::setToolkitWatcher(nullptr);
    dlclose(gdk);
}

}  // namespace
