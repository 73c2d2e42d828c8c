/*
 * Connects the app's requests to the operating system to LinuxShell. Resolution, sleep and
 * fullscreen go to the shell, and update start and stop go to the shell's frame driver. The mouse
 * and shader calls get fixed answers. setOrientation turns the context and then applies the
 * measured screen size again through setResolution, because the context swaps that size in
 * landscape, and only after that tells the app.
 */
#include <framework/linux/LinuxOSInterface.h>

#include <framework/App.h>
#include <framework/linux/LinuxShell.h>

namespace framework {

LinuxOSInterface::LinuxOSInterface(LinuxShell& shell) : m_shell(shell) {}

void LinuxOSInterface::loadShaders(const std::string&, bool) {}

std::string LinuxOSInterface::getDefaultDataPath() {
    return m_defaultDataPath;
}

void LinuxOSInterface::setResolution(int width, int height) {
    m_shell.setResolution(width, height);
}

void LinuxOSInterface::setOrientation(gr::Context::OrientationType orientation) {
    // The orientation is stored before the early return, so it is kept even when there is no
    // context yet or it is unchanged.
    m_orientation = orientation;
    gr::Context* context = m_shell.driver().context();
    if (!context || context->orientation() == orientation) return;
    context->setOrientation(orientation);
    // The screen as measured, unturned: the context swaps it in landscape.
    const Shell::Screen& screen = m_shell.driver().screen();
    // The unturned measured size times the scale: with a scale of 1 and a 320 x 480 screen, the
    // context is reset to 320 x 480 and swaps it itself.
    setResolution(int(screen.scale * screen.width), int(screen.scale * screen.height));
    if (App* app = App::get()) app->orientationChanged();
}

void LinuxOSInterface::allowSleep(bool allow) {
    m_shell.allowSleep(allow);
}

bool LinuxOSInterface::isSilentProfile() {
    return false;
}

void LinuxOSInterface::startUpdate() {
    m_shell.driver().requestStartUpdate();
}

void LinuxOSInterface::stopUpdate() {
    m_shell.driver().requestStopUpdate();
}

void LinuxOSInterface::setFullscreen(bool fullscreen) {
    m_shell.setFullscreen(fullscreen);
}

bool LinuxOSInterface::isFullscreen() const {
    return m_shell.isFullscreen();
}

bool LinuxOSInterface::captureMouse(bool) {
    // Reports success, but nothing is captured; isMouseCaptured still answers false.
    return true;
}

bool LinuxOSInterface::isMouseCaptured() const {
    return false;
}

bool LinuxOSInterface::setMousePosition(int, int) {
    // False: the pointer is never moved.
    return false;
}

void LinuxOSInterface::setCursor(const std::string&) {}

}  // namespace framework
