#pragma once

#include <framework/OSInterface.h>

#include <string>

namespace framework {

class LinuxShell;

// The platform services of the Linux shell: the surface size and the
// orientation, the screen saver for sleep, and the frame loop's start and
// stop, which the driver holds stopped until the application starts it again.
class LinuxOSInterface : public OSInterface {
public:
    explicit LinuxOSInterface(LinuxShell& shell);

    void loadShaders(const std::string& path, bool reload) override;
    std::string getDefaultDataPath() override;
    // The context takes the size (swapped in landscape); the view and the
    // window follow it, then the application hears of it.
    void setResolution(int width, int height) override;
    // Nothing when the context already has the orientation; otherwise the
    // context turns, the screen's size is set anew and the application is told.
    void setOrientation(gr::Context::OrientationType orientation) override;
    // The screen saver: true lets the display blank when idle.
    void allowSleep(bool allow) override;
    bool isSilentProfile() override;
    void startUpdate() override;
    void stopUpdate() override;
    void setFullscreen(bool fullscreen) override;
    bool isFullscreen() const override;
    bool captureMouse(bool capture) override;
    bool isMouseCaptured() const override;
    bool setMousePosition(int x, int y) override;
    void setCursor(const std::string& name) override;

    // The last orientation passed to setOrientation.
    gr::Context::OrientationType orientation() const { return m_orientation; }

private:
    LinuxShell& m_shell;
    gr::Context::OrientationType m_orientation = gr::Context::ORIENTATION_PORTRAIT;
    std::string m_defaultDataPath;
};

}  // namespace framework
