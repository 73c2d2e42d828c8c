/*
 * Runs an App for a platform Shell. launch builds the OS interface, surface, graphics context and
 * App in that order, and terminate removes them in reverse. Each tick from the shell advances the
 * context clock and updates the App. Ticks start and stop according to both the app's activity and
 * explicit requests. The first touch also drives the left mouse button, and a touch that ends
 * before any update has seen it is held until after the next update.
 */
#include <framework/FrameDriver.h>

#include <framework/AppActivationListeners.h>
#include <framework/OSInterface.h>
#include <gr/GraphicsException.h>
#include <lang/Format.h>
#include <lang/System.h>

#include <algorithm>
#include <cmath>

namespace framework {

// Registered listeners; becomeActive and resignActive notify them in list order.
std::vector<AppActivationListener*> AppActivationListeners::s_listeners;

std::int64_t Shell::currentTimeMicros() {
    return lang::System::currentTimeMicros();
}

FrameDriver::FrameDriver(Shell& shell) : m_shell(shell) {}

FrameDriver::~FrameDriver() {
    // Tears down only what launch began, and only once.
    if (m_launched && !m_terminated) terminate();
}

void FrameDriver::launch() {
    // A failed start-up is not retried: its OS interface and roots stay.
    if (m_launched) return;
    m_launched = true;

    m_screen = m_shell.measureScreen();
    m_os.reset(m_shell.createOSInterface(*this));
    m_shell.setDataRoots();

    // Pixels are points times the scale: scale 2 and width 375 give 750.
    const int width = int(m_screen.scale * m_screen.width);
    const int height = int(m_screen.scale * m_screen.height);
    m_config.width = width;
    m_config.height = height;
    m_config.orientation = m_screen.orientation;
    // configure may change any field, including the orientation, before the checks below.
    configure(m_config, *m_os);

    // An empty autoOrientations list keeps the screen's orientation as it is.
    if (!m_config.autoOrientations.empty() && !isAllowedOrientation(m_config.orientation))
        m_config.orientation = m_config.autoOrientations.front();

    const int renderer = m_shell.createSurface(m_config);
    if (renderer < 0) throw gr::GraphicsException(lang::Format("No renderer was chosen"));
    // Only results 0 and 1 create a context; any other non-negative result leaves it null, and
    // init then gets a null context.
    if (renderer == 0 || renderer == 1)
        m_context = m_shell.createContext(gr::Context::PlatformType(renderer), width, height,
                                          m_config.orientation);

    m_app = init(m_os.get(), m_context.ptr());
}

void FrameDriver::tick() {
    // A tick reached while one is already running returns at once, as does a tick that arrives
    // while stopped.
    if (m_insideTick) return;
    if (!m_ticking) return;

    // Clears the mark even when the application throws, so later ticks run.
    struct Mark {
        bool& flag;
        explicit Mark(bool& f) : flag(f) { flag = true; }
        ~Mark() { flag = false; }
    } mark(m_insideTick);

    const std::int64_t now = m_shell.currentTimeMicros();
    const float elapsed = float(now - m_oldTime);
    m_oldTime = now;

    gr::Context* context = m_context.ptr();
    // m_oldTime has already moved on, so time spent waiting for the context is never carried into
    // a later step.
    if (context && context->ready()) {
        // Microseconds to seconds, clamped to [0, 0.1]: a 250000 µs gap gives 0.1, and a clock
        // going backwards gives 0.
        float dt = elapsed * 0.000001f;
        dt = std::max(0.f, dt);
        dt = std::min(0.1f, dt);
        context->setTime(context->time() + dt);
        if (m_app) {
            m_app->update(dt, context, 3);
            // Held touches are replayed after the update, so the App has seen each pending begin
            // before its end arrives.
            releaseHeldTouches();
        }
    }
}

int FrameDriver::frameInterval(int framerate) {
    // Above 60 frames per second the division gives 0, which no tick
    // source can honour: every refresh is the fastest there is.
    if (framerate < 1) return 1;
    // A rate of 30 gives a tick every 2 refreshes, 45 gives 1, and 20 gives 3.
    return std::max(1, 60 / framerate);
}

void FrameDriver::startUpdate() {
    // Runs on every start, even when already ticking, so the App is reactivated each time.
    forgetTouches();
    if (m_app) {
        m_app->activate(true);
        m_app->activateAudio(true);
    }
    if (m_ticking) return;
    m_shell.startTicks(frameInterval(m_config.framerate));
    m_ticking = true;
}

void FrameDriver::stopUpdate() {
    forgetTouches();
    if (m_ticking) {
        m_shell.stopTicks();
        m_ticking = false;
    }
    if (m_app) {
        m_app->activate(false);
        m_app->activateAudio(false);
    }
}

// Ticks run only when both flags allow: m_updateStopped records the request, and m_allowUpdate
// records whether the app is active.
void FrameDriver::requestStartUpdate() {
    m_updateStopped = false;
    if (m_allowUpdate) startUpdate();
}

void FrameDriver::requestStopUpdate() {
    m_updateStopped = true;
    stopUpdate();
}

void FrameDriver::becomeActive() {
    m_allowUpdate = true;
    // The first step after a pause is small, not the time spent inactive.
    m_oldTime = m_shell.currentTimeMicros();
    if (!m_updateStopped) startUpdate();
    for (AppActivationListener* listener : AppActivationListeners::s_listeners)
        listener->appDidBecomeActive();
}

void FrameDriver::resignActive() {
    m_allowUpdate = false;
    if (!m_updateStopped) stopUpdate();
    for (AppActivationListener* listener : AppActivationListeners::s_listeners)
        listener->appWillResignActive();
}

void FrameDriver::terminate() {
    if (m_terminated) return;
    m_terminated = true;
    m_allowUpdate = false;
    if (!m_updateStopped) stopUpdate();
    m_config = App::Configuration();
    // The game saves its tables in its destructor, while the context and
    // the OS interface still exist.
    App::deleteApp();
    m_app = nullptr;
    m_context = nullptr;
    m_os.reset();
    m_shell.releaseSurface();
}

bool FrameDriver::openUrl(const std::string& url) {
    // A URL can arrive before launch; launching here lets it reach the App.
    if (!m_app) launch();
    if (!m_app) return false;
    m_app->loadFromUrl(url);
    return true;
}

TouchEvent FrameDriver::makeTouchEvent(std::int64_t id, float x, float y, float scale) {
    // A window far larger than its frame, or a device's stray value, gives a
    // position no int holds: converting that would be undefined.
    auto pixel = [scale](float v) {
        const float p = scale * v;
        // NaN becomes 0. Other values are clamped, then cut toward zero: scale 2 and 10.7 give 21.
        if (std::isnan(p)) return 0;
        return int(std::max(-float(TOUCH_LIMIT), std::min(float(TOUCH_LIMIT), p)));
    };
    TouchEvent event;
    event.id = id;
    event.x = pixel(x);
    event.y = pixel(y);
    return event;
}

void FrameDriver::pressMouse() {
    // The button goes down once per press, however many touch events repeat it.
    if (!m_app->isKeyDown(App::KEY_LBUTTON)) {
        m_app->keyDown(App::KEY_LBUTTON);
        m_app->setKeyDown(App::KEY_LBUTTON, true);
    }
}

void FrameDriver::forgetTouches() {
    m_hasMouseTouch = false;
    m_unseenTouches.clear();
    m_heldTouches.clear();
}

bool FrameDriver::held(std::int64_t id) const {
    return std::any_of(m_heldTouches.begin(), m_heldTouches.end(),
                       [id](const HeldTouch& held) { return held.touch.id == id; });
}

void FrameDriver::touchBegan(const TouchEvent& touch) {
    if (!m_app) return;
    // Events for an id that already has held events queue behind them, keeping that touch's order.
    if (held(touch.id)) {
        m_heldTouches.push_back({HeldTouch::BEGAN, touch});
        return;
    }
    // Marks the touch as not yet seen by any update.
    m_unseenTouches.push_back(touch.id);
    beginTouch(touch);
}

void FrameDriver::touchMoved(const TouchEvent& touch) {
    if (!m_app) return;
    if (held(touch.id)) {
        m_heldTouches.push_back({HeldTouch::MOVED, touch});
        return;
    }
    moveTouch(touch);
}

void FrameDriver::touchEnded(const TouchEvent& touch) {
    if (!m_app) return;
    // A tap shorter than a frame would never be seen by the scripts, which
    // look at the touches once a frame.
    const bool unseen = std::find(m_unseenTouches.begin(), m_unseenTouches.end(), touch.id) !=
                        m_unseenTouches.end();
    if (unseen || held(touch.id)) {
        m_heldTouches.push_back({HeldTouch::ENDED, touch});
        return;
    }
    endTouch(touch);
}

void FrameDriver::releaseHeldTouches() {
    // Cleared first, so replayed begins mark themselves unseen again. A begin and an end of the
    // same id in this list deliver the begin now and hold the end for the next frame.
    m_unseenTouches.clear();
    std::vector<HeldTouch> heldTouches;
    heldTouches.swap(m_heldTouches);
    // In their order; a touch that begins again here waits for the next frame.
    for (const HeldTouch& held : heldTouches) {
        if (held.kind == HeldTouch::BEGAN)
            touchBegan(held.touch);
        else if (held.kind == HeldTouch::MOVED)
            touchMoved(held.touch);
        else
            touchEnded(held.touch);
    }
}

void FrameDriver::beginTouch(const TouchEvent& touch) {
    m_app->touchBegan(touch);
    // Only a touch that arrives while no touch drives the mouse becomes the mouse touch.
    if (m_hasMouseTouch) return;
    m_hasMouseTouch = true;
    m_mouseTouchId = touch.id;
    m_app->mouseMove(touch.x, touch.y);
    pressMouse();
}

void FrameDriver::moveTouch(const TouchEvent& touch) {
    m_app->touchMoved(touch);
    if (!m_hasMouseTouch || touch.id != m_mouseTouchId) return;
    m_app->mouseMove(touch.x, touch.y);
    pressMouse();
}

void FrameDriver::endTouch(const TouchEvent& touch) {
    m_app->touchEnded(touch);
    if (!m_hasMouseTouch || touch.id != m_mouseTouchId) return;
    m_hasMouseTouch = false;
    m_app->mouseMove(touch.x, touch.y);
    if (m_app->isKeyDown(App::KEY_LBUTTON)) {
        m_app->keyUp(App::KEY_LBUTTON);
        m_app->setKeyDown(App::KEY_LBUTTON, false);
    }
}

void FrameDriver::viewDisappeared() {
    if (!m_app) return;
    m_app->touchCancel();
    // Read before forgetTouches clears it.
    const bool mouse = m_hasMouseTouch;
    forgetTouches();
    if (!mouse) return;
    if (m_app->isKeyDown(App::KEY_LBUTTON)) {
        m_app->keyUp(App::KEY_LBUTTON);
        m_app->setKeyDown(App::KEY_LBUTTON, false);
    }
}

bool FrameDriver::isAllowedOrientation(int orientation) const {
    // Value 2 is refused on phones whatever the list holds. Otherwise only orientations in
    // autoOrientations pass, so an empty list allows none.
    if (m_screen.phone && orientation == 2) return false;
    const auto& allowed = m_config.autoOrientations;
    return std::find(allowed.begin(), allowed.end(), orientation) != allowed.end();
}

void FrameDriver::deviceOrientationChanged(gr::Context::OrientationType orientation) {
    // Ignored before launch and after terminate, when there is no OS interface.
    if (m_os && isAllowedOrientation(orientation)) m_os->setOrientation(orientation);
}

}  // namespace framework
