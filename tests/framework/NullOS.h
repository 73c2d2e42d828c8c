#pragma once

// An OS interface that does nothing, for what runs the game class without a
// shell (benchmarks and fuzz targets); only the window's state is kept.

#include <framework/OSInterface.h>

#include <string>

class NullOS : public framework::OSInterface {
public:
    void loadShaders(const std::string&, bool) override {}
    std::string getDefaultDataPath() override { return std::string(); }
    void setResolution(int, int) override {}
    void setOrientation(gr::Context::OrientationType) override {}
    void allowSleep(bool) override {}
    bool isSilentProfile() override { return false; }
    void startUpdate() override {}
    void stopUpdate() override {}
    void setFullscreen(bool value) override { m_fullscreen = value; }
    bool isFullscreen() const override { return m_fullscreen; }
    bool captureMouse(bool capture) override { return m_captured = capture; }
    bool isMouseCaptured() const override { return m_captured; }
    bool setMousePosition(int, int) override { return false; }
    void setCursor(const std::string&) override {}

private:
    bool m_fullscreen = false;
    bool m_captured = false;
};
