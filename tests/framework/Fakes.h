/*
 * Two global hooks stand in for the test program's configure and init functions, and each test
 * installs its own. The Shell fake creates the OS and context fakes when the driver asks for them
 * and keeps raw pointers so tests can reach them. The OS fake passes startUpdate and stopUpdate
 * back into the FrameDriver it was created with, which lets a test request stops as an app would.
 * Every fake holds the one Log by reference, so the log must outlive all of them.
 */
#pragma once

// Fakes for driving the frame without a platform: a shell with a settable
// clock, an OS interface, a context and an application that write every call
// into one shared log, so tests can check the order across all of them.

#include "FakeContext.h"

#include <framework/App.h>
#include <framework/FrameDriver.h>
#include <framework/OSInterface.h>
#include <framework/Shell.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fakes {

using Log = std::vector<std::string>;

// What the test executable's framework::configure and framework::init do.
extern std::function<void(framework::App::Configuration&, framework::OSInterface&)> configureHook;
// A hook that returns null leaves the driver without an app, which is how tests check that URLs
// are refused.
extern std::function<framework::App*(framework::OSInterface*, gr::Context*)> initHook;

// Logs only resolution and orientation changes; every other call is a no-op or a fixed answer.
class OS : public framework::OSInterface {
public:
    OS(Log& log, framework::FrameDriver& driver) : m_log(log), m_driver(driver) {}
    ~OS() override { m_log.push_back("~os"); }

    void loadShaders(const std::string&, bool) override {}
    std::string getDefaultDataPath() override { return defaultDataPath; }
    void setResolution(int w, int h) override {
        m_log.push_back("setResolution " + std::to_string(w) + " " + std::to_string(h));
    }
    void setOrientation(gr::Context::OrientationType o) override {
        m_log.push_back("setOrientation " + std::to_string(int(o)));
    }
    void allowSleep(bool) override {}
    bool isSilentProfile() override { return false; }
    // These only forward a request. The driver, not this fake, decides what starting or stopping
    // means at that moment, for example while inactive.
    void startUpdate() override { m_driver.requestStartUpdate(); }
    void stopUpdate() override { m_driver.requestStopUpdate(); }
    void setFullscreen(bool) override {}
    bool isFullscreen() const override { return true; }
    bool captureMouse(bool) override { return true; }
    bool isMouseCaptured() const override { return false; }
    bool setMousePosition(int, int) override { return false; }
    void setCursor(const std::string&) override {}

    // Returned unchanged by getDefaultDataPath.
    std::string defaultDataPath;

private:
    Log& m_log;
    framework::FrameDriver& m_driver;
};

class Shell : public framework::Shell {
public:
    explicit Shell(Log& log) : m_log(log) {}

    // The clock moves only when a test adds to now, so each tick's elapsed time is exact.
    std::int64_t currentTimeMicros() override { return now; }
    Screen measureScreen() override {
        m_log.push_back("measureScreen");
        return screen;
    }
    framework::OSInterface* createOSInterface(framework::FrameDriver& driver) override {
        m_log.push_back("createOSInterface");
        // The pointer is kept so tests can compare it with the os that the hooks receive. Its
        // destruction is logged as "~os".
        os = new OS(m_log, driver);
        return os;
    }
    void setDataRoots() override { m_log.push_back("setDataRoots"); }
    int createSurface(const framework::App::Configuration& config) override {
        m_log.push_back("createSurface");
        // Scans the configuration's list in its own order and returns the first entry that
        // creatable also holds. With renderer {1,0} and creatable {0}, entry 1 is skipped and 0 is
        // returned. With no match it returns -1.
        for (int r : config.renderer)
            for (int c : creatable)
                if (r == c) return r;
        return -1;
    }
    gr::Context* createContext(gr::Context::PlatformType renderer, int w, int h,
                               gr::Context::OrientationType o) override {
        m_log.push_back("createContext " + std::to_string(int(renderer)) + " " + std::to_string(w) +
                        "x" + std::to_string(h) + " " + std::to_string(int(o)));
        // The pointer is kept so tests can toggle readiness, read the time, and compare it with
        // the context given to init.
        context = new FakeContext(m_log);
        return context;
    }
    void startTicks(int interval) override {
        m_log.push_back("startTicks " + std::to_string(interval));
    }
    void stopTicks() override { m_log.push_back("stopTicks"); }
    void releaseSurface() override { m_log.push_back("releaseSurface"); }

    // Starts at one second, in microseconds.
    std::int64_t now = 1000000;
    Screen screen;
    std::vector<int> creatable{0, 1};
    // Both are set by the factory methods above.
    OS* os = nullptr;
    FakeContext* context = nullptr;

private:
    Log& m_log;
};

// Writes every virtual call, with the state of key 57 at the moment of the
// call where the order against setKeyDown matters.
class App : public framework::App {
public:
    App(Log& log, framework::OSInterface* os) : framework::App(os), m_log(log) {}
    ~App() override { m_log.push_back("~app"); }

    // Records dt and logs the flags, then runs onUpdate inside the update. That lets a test call
    // tick again from within a frame, or throw out of one.
    void update(float dt, gr::Context*, int flags) override {
        dts.push_back(dt);
        m_log.push_back("update " + std::to_string(flags));
        if (onUpdate) onUpdate();
    }
    void keyDown(KeyType key) override {
        m_log.push_back("keyDown " + std::to_string(int(key)) + lbutton());
    }
    void keyUp(KeyType key) override {
        m_log.push_back("keyUp " + std::to_string(int(key)) + lbutton());
    }
    void mouseMove(int x, int y) override {
        m_log.push_back("mouseMove " + std::to_string(x) + "," + std::to_string(y));
    }
    // Each touch handler logs first and then calls the base, which maintains touches().
    void touchBegan(const framework::TouchEvent& t) override {
        m_log.push_back("touchBegan " + touch(t));
        framework::App::touchBegan(t);
    }
    void touchMoved(const framework::TouchEvent& t) override {
        m_log.push_back("touchMoved " + touch(t));
        framework::App::touchMoved(t);
    }
    void touchEnded(const framework::TouchEvent& t) override {
        m_log.push_back("touchEnded " + touch(t));
        framework::App::touchEnded(t);
    }
    void touchCancel() override {
        m_log.push_back("touchCancel");
        framework::App::touchCancel();
    }
    // The base call runs after logging; tests rely on it clearing key 57.
    void activate(bool active) override {
        m_log.push_back(std::string("activate ") + (active ? "1" : "0"));
        framework::App::activate(active);
    }
    // Always reports success.
    bool activateAudio(bool active) override {
        m_log.push_back(std::string("activateAudio ") + (active ? "1" : "0"));
        return true;
    }
    void loadFromUrl(const std::string& url) override { m_log.push_back("loadFromUrl " + url); }

    std::vector<float> dts;
    std::function<void()> onUpdate;

private:
    // Key KEY_LBUTTON is logged as 57. The suffix shows whether the driver marked the key before
    // or after calling keyDown or keyUp: the tests expect "(57 up)" on keyDown and "(57 down)" on
    // keyUp.
    std::string lbutton() const { return isKeyDown(KEY_LBUTTON) ? " (57 down)" : " (57 up)"; }
    static std::string touch(const framework::TouchEvent& t) {
        return std::to_string(t.id) + " " + std::to_string(t.x) + "," + std::to_string(t.y);
    }

    Log& m_log;
};

}  // namespace fakes
