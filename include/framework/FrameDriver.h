#pragma once

#include <framework/App.h>
#include <framework/Shell.h>
#include <framework/TouchEvent.h>
#include <gr/Context.h>
#include <lang/Ptr.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace framework {

class OSInterface;

// The platform-independent frame: start-up, the per-frame tick, the frame
// loop across activation changes, touches with the first one as the mouse,
// and termination. Every shell drives one of these on its main thread.
class FrameDriver {
public:
    // The shell must outlive the driver.
    explicit FrameDriver(Shell& shell);
    FrameDriver(const FrameDriver&) = delete;
    FrameDriver& operator=(const FrameDriver&) = delete;
    // Terminates when launched and not yet terminated.
    ~FrameDriver();

    // Start-up, once: configure, surface, context, then init. Throws
    // gr::GraphicsException "No renderer was chosen" when no renderer works.
    void launch();
    bool launched() const { return m_launched; }

    // One frame; run by the shell's tick source.
    void tick();

    void becomeActive();
    void resignActive();
    // Frees the application, then the context, then the OS interface.
    void terminate();

    // The frame loop itself, as the shell starts and stops it.
    void startUpdate();
    void stopUpdate();
    // The application's own requests through OSInterface: a stop holds the
    // loop stopped across activation changes until the next start.
    void requestStartUpdate();
    void requestStopUpdate();
    bool updateStopped() const { return m_updateStopped; }

    // A URL handed to the application; launches first when needed.
    bool openUrl(const std::string& url);

    // Touch positions stay within this many pixels of the origin either way:
    // far beyond any view (65536 pixels at most), and whole numbers a float
    // holds exactly.
    static constexpr int TOUCH_LIMIT = 1 << 20;
    // Position in points times the view's scale, toward zero, and within
    // TOUCH_LIMIT; a position that is not a number is 0.
    static TouchEvent makeTouchEvent(std::int64_t id, float x, float y, float scale);
    // Every touch is seen by at least one frame: the end of one that began
    // since the last frame, and whatever follows of its id, is handed over
    // after the next frame.
    void touchBegan(const TouchEvent& touch);
    void touchMoved(const TouchEvent& touch);
    void touchEnded(const TouchEvent& touch);
    // A cancelled touch is reported to the application as ended.
    void touchCancelled(const TouchEvent& touch) { touchEnded(touch); }
    void viewDisappeared();

    bool isAllowedOrientation(int orientation) const;
    // Passes an allowed orientation on to OSInterface::setOrientation.
    void deviceOrientationChanged(gr::Context::OrientationType orientation);

    // Tick-source interval in display refreshes for a frame rate.
    static int frameInterval(int framerate);

    App* app() const { return m_app; }
    gr::Context* context() const { return m_context.ptr(); }
    OSInterface* osInterface() const { return m_os.get(); }
    const App::Configuration& config() const { return m_config; }
    const Shell::Screen& screen() const { return m_screen; }
    bool updatesAllowed() const { return m_allowUpdate; }
    bool ticking() const { return m_ticking; }
    // The clock's reading at the last tick or activation, from which the
    // next tick measures its step.
    std::int64_t lastTime() const { return m_oldTime; }

private:
    struct HeldTouch {
        enum Kind { BEGAN, MOVED, ENDED } kind;
        TouchEvent touch;
    };

    // The mouse touch, and the touches held for the next frame: where this
    // is called the application's own list is emptied too.
    void forgetTouches();
    void pressMouse();
    void beginTouch(const TouchEvent& touch);
    void moveTouch(const TouchEvent& touch);
    void endTouch(const TouchEvent& touch);
    bool held(std::int64_t id) const;
    // After a frame: hands over what was held for it.
    void releaseHeldTouches();

    Shell& m_shell;
    Shell::Screen m_screen;
    App::Configuration m_config;
    std::unique_ptr<OSInterface> m_os;
    lang::Ptr<gr::Context> m_context;
    App* m_app = nullptr;
    std::int64_t m_oldTime = 0;
    std::int64_t m_mouseTouchId = 0;
    bool m_hasMouseTouch = false;
    // Ids of the touches begun since the last frame.
    std::vector<std::int64_t> m_unseenTouches;
    std::vector<HeldTouch> m_heldTouches;
    bool m_launched = false;
    bool m_terminated = false;
    bool m_allowUpdate = false;
    bool m_updateStopped = false;
    bool m_ticking = false;
    bool m_insideTick = false;
};

}  // namespace framework
