#pragma once

#include <framework/App.h>
#include <gr/Context.h>

#include <cstdint>

namespace framework {

class FrameDriver;
class OSInterface;

// What a platform shell supplies to the frame driver. The driver calls these
// on the main thread; tests supply fakes.
class Shell {
public:
    struct Screen {
        // Size in points and the factor from points to pixels.
        float width = 0.f;
        float height = 0.f;
        float scale = 1.f;
        gr::Context::OrientationType orientation = gr::Context::OrientationType(0);
        // Phones never allow the upside-down portrait.
        bool phone = true;
    };

    virtual ~Shell() = default;

    // Wall clock in microseconds; lang::System::currentTimeMicros by default.
    virtual std::int64_t currentTimeMicros();

    virtual Screen measureScreen() = 0;
    // The services handed to the application; the driver owns the result.
    virtual OSInterface* createOSInterface(FrameDriver& driver) = 0;
    // Sets the bundle and app-data roots.
    virtual void setDataRoots() = 0;
    // Makes the window and drawing surface; returns the first renderer of
    // config.renderer that it could create, or -1 for none.
    virtual int createSurface(const App::Configuration& config) = 0;
    // A context for the chosen renderer (0 or 1), owned by the caller.
    virtual gr::Context* createContext(gr::Context::PlatformType renderer, int width, int height,
                                       gr::Context::OrientationType orientation) = 0;
    // Starts the tick source: FrameDriver::tick every frameInterval refreshes.
    virtual void startTicks(int frameInterval) = 0;
    // Stops the tick source and drops any tick requested but not yet run.
    virtual void stopTicks() = 0;
    // Releases the view and window at termination.
    virtual void releaseSurface() {}
};

}  // namespace framework
