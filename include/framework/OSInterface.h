#pragma once

#include <gr/Context.h>

#include <string>
#include <vector>

namespace framework {

// Platform services that the application object may call.
class OSInterface {
public:
    virtual ~OSInterface() = default;

    virtual void loadShaders(const std::string& path, bool reload) = 0;
    // Base directory of App::path.
    virtual std::string getDefaultDataPath() = 0;
    // New surface size in pixels.
    virtual void setResolution(int width, int height) = 0;
    virtual void setOrientation(gr::Context::OrientationType orientation) = 0;
    // True lets the device dim and sleep when idle.
    virtual void allowSleep(bool allow) = 0;
    virtual bool isSilentProfile() = 0;
    // (Re)starts the frame loop at the application's request.
    virtual void startUpdate() = 0;
    // Stops the frame loop and holds it stopped until startUpdate.
    virtual void stopUpdate() = 0;
    virtual void setFullscreen(bool fullscreen) = 0;
    virtual bool isFullscreen() const = 0;
    virtual bool captureMouse(bool capture) = 0;
    virtual bool isMouseCaptured() const = 0;
    virtual bool setMousePosition(int x, int y) = 0;
    virtual void setCursor(const std::string& name) = 0;

protected:
    // Left empty by the shells; kept for applications that read it.
    std::vector<std::string> m_args;
};

}  // namespace framework
