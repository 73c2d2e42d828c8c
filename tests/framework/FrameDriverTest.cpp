/*
 * Tests FrameDriver through fakes that all append to one log, so each case can check the exact
 * order of calls across the shell, the hooks and the app. Cases cover launch, orientation and
 * renderer choice, ticking and time steps, activation, touches acting as a mouse, URLs and
 * termination. The fixture installs the global hooks in its constructor and clears them in its
 * destructor. start() gives a launched, active driver with an empty log. Time advances only when a
 * test adds microseconds to shell.now before calling tick().
 */
#include "Fakes.h"

#include <framework/AppActivationListeners.h>
#include <gr/GraphicsException.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <stdexcept>

using framework::App;
using framework::FrameDriver;
using framework::TouchEvent;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Lets cases write orientations as bare integers.
gr::Context::OrientationType orient(int o) {
    return gr::Context::OrientationType(o);
}

std::vector<gr::Context::OrientationType> orients(std::initializer_list<int> list) {
    std::vector<gr::Context::OrientationType> result;
    for (int o : list) result.push_back(orient(o));
    return result;
}

TouchEvent touch(std::int64_t id, int x, int y) {
    TouchEvent t;
    t.id = id;
    t.x = x;
    t.y = y;
    return t;
}

class FrameDriverTest : public ::testing::Test {
protected:
    // A 320x480 screen at scale 2 makes the launched size 640x960 pixels, as the expected logs
    // show.
    FrameDriverTest() {
        shell.screen.width = 320;
        shell.screen.height = 480;
        shell.screen.scale = 2;
        // Logs size and orientation and flags a foreign os, then forces the renderer list to {0}.
        // A test's configure runs after that and may replace the list.
        fakes::configureHook = [this](App::Configuration& config, framework::OSInterface& os) {
            log.push_back("configure " + std::to_string(config.width) + "x" +
                          std::to_string(config.height) + " " +
                          std::to_string(int(config.orientation)) +
                          (&os == shell.os ? "" : " (other os)"));
            config.renderer = {gr::Context::PlatformType(0)};
            if (configure) configure(config);
        };
        // Creates the fake app and stores it, with suffixes that flag a pointer other than the
        // shell's.
        fakes::initHook = [this](framework::OSInterface* os, gr::Context* context) {
            log.push_back(std::string("init") + (os == shell.os ? "" : " (other os)") +
                          (context == shell.context ? "" : " (other context)"));
            app = new fakes::App(log, os);
            return app;
        };
    }
    ~FrameDriverTest() override {
        // Both hooks capture this, so they are reset before the fixture is gone.
        fakes::configureHook = nullptr;
        fakes::initHook = nullptr;
    }

    // Launched and active, with the log emptied.
    void start() {
        driver.launch();
        driver.becomeActive();
        log.clear();
    }

    fakes::Log log;
    fakes::Shell shell{log};
    std::function<void(App::Configuration&)> configure;
    fakes::App* app = nullptr;
    // Declared last so it is destroyed first, while the shell and log it uses still exist.
    FrameDriver driver{shell};
};

TEST_F(FrameDriverTest, StartUpRunsInOrderWithPixelSizeAndScreenOrientation) {
    // Width 320.7 at scale 2 gives 641.4, logged as 641. Orientation 3 is in the allowed list, so
    // it is kept.
    shell.screen.width = 320.7f;
    shell.screen.orientation = orient(3);
    configure = [](App::Configuration& c) { c.autoOrientations = orients({1, 3}); };
    driver.launch();
    EXPECT_THAT(log, ElementsAre("measureScreen", "createOSInterface", "setDataRoots",
                                 "configure 641x960 3", "createSurface",
                                 "createContext 0 641x960 3", "init"));
    EXPECT_EQ(driver.app(), app);
    EXPECT_EQ(App::get(), app);
    EXPECT_EQ(driver.context(), shell.context);
}

TEST_F(FrameDriverTest, OrientationFallsBackToFirstAllowed) {
    struct Case {
        int current;
        std::vector<gr::Context::OrientationType> allowed;
        bool phone;
        int expected;
    };
    // Each case gives the screen orientation, the allowed list, and whether the device is a phone.
    const Case cases[] = {
        {0, orients({1, 3}), true, 1},   // not allowed: first entry
        {3, orients({1, 3}), true, 3},   // allowed: kept
        {2, orients({0, 2}), true, 0},   // upside down never on a phone
        {2, orients({0, 2}), false, 2},  // but on a tablet
        {0, orients({}), true, 0},       // no list: kept
        {2, orients({}), true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " phone " << c.phone);
        fakes::Log caseLog;
        fakes::Shell caseShell(caseLog);
        caseShell.screen.orientation = orient(c.current);
        caseShell.screen.phone = c.phone;
        configure = [&](App::Configuration& config) { config.autoOrientations = c.allowed; };
        // A fresh shell, log and driver per case, so each launch starts clean. These screens have
        // no size set, hence 0x0.
        FrameDriver caseDriver(caseShell);
        caseDriver.launch();
        EXPECT_EQ(int(caseDriver.config().orientation), c.expected);
        EXPECT_THAT(caseLog, Contains("createContext 0 0x0 " + std::to_string(c.expected)));
    }
}

TEST_F(FrameDriverTest, DeviceOrientationChangesPassOnlyAllowedCodes) {
    configure = [](App::Configuration& c) { c.autoOrientations = orients({0, 1, 2, 3}); };
    start();
    driver.deviceOrientationChanged(orient(3));
    // With all four codes allowed, only code 2 is dropped; setOrientation is logged just for the
    // codes passed on.
    driver.deviceOrientationChanged(orient(2));  // a phone never turns upside down
    driver.deviceOrientationChanged(orient(0));
    EXPECT_THAT(log, ElementsAre("setOrientation 3", "setOrientation 0"));
}

TEST_F(FrameDriverTest, NoCreatableRendererFailsStartUpWithoutAnApp) {
    // The hook forces renderer {0}, and creatable lacks 0, so createSurface returns -1.
    shell.creatable = {1};  // the list holds only 0
    try {
        driver.launch();
        FAIL() << "no exception";
    } catch (const gr::GraphicsException& e) {
        EXPECT_STREQ(e.what(), "No renderer was chosen");
    }
    // The throw comes right after createSurface, so no context is created and init is never
    // reached.
    EXPECT_EQ(App::get(), nullptr);
    EXPECT_EQ(driver.context(), nullptr);
    EXPECT_EQ(log.back(), "createSurface");
}

TEST_F(FrameDriverTest, FirstCreatableRendererOfTheListIsUsed) {
    shell.creatable = {0};
    configure = [](App::Configuration& c) {
        c.renderer = {gr::Context::PlatformType(1), gr::Context::PlatformType(0)};
    };
    driver.launch();
    // Index 5 follows measureScreen, createOSInterface, setDataRoots, configure and createSurface.
    EXPECT_EQ(log[5], "createContext 0 640x960 0");
}

TEST_F(FrameDriverTest, TimeStepIsElapsedSecondsClampedToATenth) {
    start();
    struct Case {
        std::int64_t elapsed;
        float dt;
    };
    // dt is the elapsed microseconds times 1e-6, held between 0 and 0.1. So 100001 gives 0.100001,
    // which becomes 0.1, and -5000 gives 0.
    const Case cases[] = {
        {16667, 16667.f * 0.000001f},
        {-5000, 0.f},     // the clock went back
        {3000000, 0.1f},  // a stall
        {0, 0.f},
        {100001, 0.1f},
    };
    float time = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        app->dts.clear();
        shell.now += c.elapsed;
        driver.tick();
        ASSERT_EQ(app->dts.size(), 1u);
        EXPECT_FLOAT_EQ(app->dts[0], c.dt);
        time += c.dt;
        // The context's time grows by the clamped step, not by the raw elapsed time.
        EXPECT_FLOAT_EQ(shell.context->time(), time);
    }
    EXPECT_EQ(log.front(), "update 3");
}

TEST_F(FrameDriverTest, ContextNotReadyStillAdvancesTheStoredTime) {
    start();
    shell.context->readyValue = false;
    shell.now += 2000000;
    driver.tick();
    // A context that is not ready gets no update and no setTime.
    EXPECT_THAT(log, IsEmpty());
    EXPECT_EQ(shell.context->setTimeCalls, 0);

    shell.context->readyValue = true;
    shell.now += 16667;
    driver.tick();
    ASSERT_EQ(app->dts.size(), 1u);
    // The next step is 0.016667 rather than the 0.1 clamp, so the skipped 2 seconds were absorbed
    // into the stored timestamp.
    EXPECT_FLOAT_EQ(app->dts[0], 0.016667f);
}

TEST_F(FrameDriverTest, FirstTickAfterBecomingActiveGetsASmallStep) {
    start();
    shell.now += 16667;
    driver.tick();
    driver.resignActive();
    shell.now += 5000000;
    // The step is 0.02, not the 0.1 clamp, so the 5 seconds spent inactive are not counted.
    driver.tick();  // no tick source while inactive
    driver.becomeActive();
    shell.now += 20000;
    driver.tick();
    EXPECT_THAT(app->dts, ElementsAre(::testing::FloatEq(0.016667f), ::testing::FloatEq(0.02f)));
}

TEST_F(FrameDriverTest, TickNeverNestsAndRecoversFromAThrowingUpdate) {
    start();
    app->onUpdate = [this] {
        shell.now += 16667;
        // The nested tick adds nothing, so dts stays at one entry.
        driver.tick();
    };
    shell.now += 16667;
    driver.tick();
    EXPECT_EQ(app->dts.size(), 1u);

    app->onUpdate = [] { throw std::runtime_error("game failed"); };
    EXPECT_THROW(driver.tick(), std::runtime_error);
    app->onUpdate = nullptr;
    driver.tick();
    // Three entries: the first frame, the one that threw (dt is recorded before onUpdate runs),
    // and the one after, which shows the driver recovered.
    EXPECT_EQ(app->dts.size(), 3u);
}

TEST_F(FrameDriverTest, FrameIntervalFromFrameRate) {
    // The results match 60 divided by the rate in integers, never below 1: 45 gives 1, 20 gives 3,
    // 61 gives 1, and rates of zero or below give 1.
    const std::pair<int, int> cases[] = {{60, 1}, {30, 2}, {45, 1}, {20, 3}, {1, 60},
                                         {0, 1},  {-3, 1}, {61, 1}, {120, 1}};
    for (auto [rate, interval] : cases)
        EXPECT_EQ(FrameDriver::frameInterval(rate), interval) << "framerate " << rate;

    configure = [](App::Configuration& c) { c.framerate = 30; };
    driver.launch();
    driver.becomeActive();
    EXPECT_EQ(log.back(), "startTicks 2");
}

TEST_F(FrameDriverTest, StartingAndStoppingTellTheAppEveryTime) {
    driver.launch();
    log.clear();
    driver.startUpdate();
    driver.startUpdate();
    driver.stopUpdate();
    driver.stopUpdate();
    // activate, touchCancel and activateAudio reach the app on every call, even repeated ones,
    // while startTicks and stopTicks appear only on a change.
    EXPECT_THAT(log, ElementsAre("activate 1", "touchCancel", "activateAudio 1", "startTicks 1",
                                 "activate 1", "touchCancel", "activateAudio 1",  //
                                 "stopTicks", "activate 0", "touchCancel", "activateAudio 0",
                                 "activate 0", "touchCancel", "activateAudio 0"));
}

TEST_F(FrameDriverTest, StopRequestedByTheAppHoldsAcrossActivation) {
    start();
    shell.os->stopUpdate();
    EXPECT_TRUE(driver.updateStopped());
    driver.resignActive();
    driver.becomeActive();
    EXPECT_FALSE(driver.ticking());
    // Only the stop requested through the OS is logged. Resigning and becoming active again
    // neither restart ticks nor tell the app.
    EXPECT_THAT(log, ElementsAre("stopTicks", "activate 0", "touchCancel", "activateAudio 0"));

    driver.resignActive();
    log.clear();
    shell.os->startUpdate();  // inactive: recorded, nothing started
    EXPECT_FALSE(driver.updateStopped());
    EXPECT_THAT(log, IsEmpty());
    driver.becomeActive();
    EXPECT_TRUE(driver.ticking());

    shell.os->stopUpdate();
    // Once cleared, a new stop followed by a start while active leaves ticks running.
    shell.os->startUpdate();  // active: starts at once
    EXPECT_TRUE(driver.ticking());
}

struct RecordingListener : framework::AppActivationListener {
    RecordingListener(fakes::Log& l, std::string n) : log(l), name(std::move(n)) {}
    void appDidBecomeActive() override { log.push_back(name + " active"); }
    void appWillResignActive() override { log.push_back(name + " resign"); }
    fakes::Log& log;
    std::string name;
};

TEST_F(FrameDriverTest, ListenersAreToldAfterTheLoopInListOrder) {
    RecordingListener second(log, "second"), first(log, "first");
    auto& listeners = framework::AppActivationListeners::s_listeners;
    // Listeners are told in list order, after the driver's own start or stop calls.
    listeners = {&first, &second};
    driver.launch();
    log.clear();
    driver.becomeActive();
    driver.resignActive();
    // Cleared before the expectations so the static list never holds pointers to these locals
    // after the test.
    listeners.clear();
    EXPECT_THAT(log, ElementsAre("activate 1", "touchCancel", "activateAudio 1", "startTicks 1",
                                 "first active", "second active",  //
                                 "stopTicks", "activate 0", "touchCancel", "activateAudio 0",
                                 "first resign", "second resign"));
}

TEST_F(FrameDriverTest, FirstTouchIsTheMouseUntilItEnds) {
    start();
    driver.touchBegan(touch(1, 10, 11));
    driver.touchBegan(touch(2, 20, 21));
    // Touches 1 and 2 both begin before the frame; touch 1 becomes the mouse, so only it produces
    // mouseMove and key 57.
    driver.tick();  // a frame sees both: their ends are handed over at once
    driver.touchMoved(touch(2, 22, 23));
    driver.touchMoved(touch(1, 12, 13));
    driver.touchEnded(touch(2, 24, 25));  // not the mouse: 57 stays down
    EXPECT_TRUE(app->isKeyDown(App::KEY_LBUTTON));
    // A cancel arrives at the app as touchEnded and releases key 57 because touch 1 is the mouse.
    driver.touchCancelled(touch(1, 14, 15));  // reported as ended
    EXPECT_FALSE(app->isKeyDown(App::KEY_LBUTTON));
    driver.touchBegan(touch(3, 30, 31));  // the next finger is the new mouse
    EXPECT_THAT(log, ElementsAre("touchBegan 1 10,11", "mouseMove 10,11", "keyDown 57 (57 up)",
                                 "touchBegan 2 20,21",  //
                                 "update 3",            //
                                 "touchMoved 2 22,23",  //
                                 "touchMoved 1 12,13", "mouseMove 12,13",
                                 "touchEnded 2 24,25",  //
                                 "touchEnded 1 14,15", "mouseMove 14,15", "keyUp 57 (57 down)",
                                 "touchBegan 3 30,31", "mouseMove 30,31", "keyDown 57 (57 up)"));
    EXPECT_EQ(app->touches().size(), 1u);
    EXPECT_EQ(app->touches()[0].id, 3);
}

TEST_F(FrameDriverTest, MouseTouchAfterActivateAndLoopChanges) {
    start();
    driver.touchBegan(touch(1, 10, 10));
    driver.tick();
    // The mouse touch is still tracked while key 57 is up, so its next move presses the key again
    // before mouseMove and keyDown are logged.
    app->activate(true);  // clears 57 while the mouse touch is still tracked
    log.clear();
    driver.touchMoved(touch(1, 11, 11));
    driver.touchEnded(touch(1, 12, 12));
    EXPECT_THAT(log, ElementsAre("touchMoved 1 11,11", "mouseMove 11,11", "keyDown 57 (57 up)",
                                 "touchEnded 1 12,12", "mouseMove 12,12", "keyUp 57 (57 down)"));

    driver.touchBegan(touch(2, 0, 0));
    // After stop and start, touch 2 is no longer the mouse, so its later events produce no mouse
    // calls.
    driver.stopUpdate();  // forgets the mouse touch without telling the app
    driver.startUpdate();
    log.clear();
    driver.touchMoved(touch(2, 1, 1));
    driver.touchEnded(touch(2, 2, 2));
    EXPECT_THAT(log, ElementsAre("touchMoved 2 1,1", "touchEnded 2 2,2"));
}

// A press and its release between two frames: the next frame sees the touch,
// with the mouse button down, and the one after it sees the end. What comes
// later of the same id waits behind the held end.
TEST_F(FrameDriverTest, ATouchEndedBeforeAnyFrameSawItEndsAfterTheNextFrame) {
    // Frame one sees touches 1 and 2 with the button down, and touch 1's end is held. After that
    // frame the held end is delivered, then the queued second touch 1 begins and its end is held
    // in turn. Touch 2's end goes through at once. Frame two sees one touch, and frame three sees
    // none.
    start();
    std::vector<std::string> seen;
    app->onUpdate = [&] {
        seen.push_back(std::to_string(app->touches().size()) +
                       (app->isKeyDown(App::KEY_LBUTTON) ? " down" : " up"));
    };
    driver.touchBegan(touch(1, 10, 11));
    driver.touchMoved(touch(1, 12, 13));
    driver.touchEnded(touch(1, 14, 15));
    // A platform may give the next touch the same identity.
    driver.touchBegan(touch(1, 20, 21));
    driver.touchEnded(touch(1, 22, 23));
    driver.touchBegan(touch(2, 30, 31));
    driver.tick();
    driver.touchEnded(touch(2, 32, 33));  // seen by a frame: at once
    driver.tick();
    driver.tick();
    EXPECT_THAT(seen, ElementsAre("2 down", "1 down", "0 up"));
    EXPECT_THAT(log, ElementsAre("touchBegan 1 10,11", "mouseMove 10,11", "keyDown 57 (57 up)",
                                 "touchMoved 1 12,13", "mouseMove 12,13", "touchBegan 2 30,31",
                                 "update 3",  //
                                 "touchEnded 1 14,15", "mouseMove 14,15", "keyUp 57 (57 down)",
                                 "touchBegan 1 20,21", "mouseMove 20,21", "keyDown 57 (57 up)",
                                 "touchEnded 2 32,33",  //
                                 "update 3",            //
                                 "touchEnded 1 22,23", "mouseMove 22,23", "keyUp 57 (57 down)",
                                 "update 3"));
}

// Held ends go with the touches when the loop stops or the view disappears.
TEST_F(FrameDriverTest, HeldEndsAreDroppedWithTheTouches) {
    start();
    driver.touchBegan(touch(1, 10, 11));
    driver.touchEnded(touch(1, 12, 13));
    // Disappearing drops touch 1 and its held end, and stop and start do the same for touch 2, so
    // the tick delivers nothing but the update.
    driver.viewDisappeared();
    driver.touchBegan(touch(2, 20, 21));
    driver.touchEnded(touch(2, 22, 23));
    driver.stopUpdate();
    driver.startUpdate();
    log.clear();
    driver.tick();
    EXPECT_THAT(log, ElementsAre("update 3"));
    EXPECT_THAT(app->touches(), IsEmpty());
}

TEST_F(FrameDriverTest, ViewDisappearingCancelsTouchesAndReleasesTheMouse) {
    start();
    driver.touchBegan(touch(1, 5, 5));
    driver.touchBegan(touch(2, 6, 6));
    log.clear();
    driver.viewDisappeared();
    // The app gets touchCancel for all touches, then keyUp for the mouse button.
    EXPECT_THAT(log, ElementsAre("touchCancel", "keyUp 57 (57 down)"));
    EXPECT_THAT(app->touches(), IsEmpty());
    EXPECT_FALSE(app->isKeyDown(App::KEY_LBUTTON));
}

TEST_F(FrameDriverTest, TouchPositionsArePointsTimesScaleTowardZero) {
    // 10.75 times 2 is 21.5, giving 21, and 3.3 times 2 is 6.6, giving 6. Values are cut toward
    // zero.
    const TouchEvent a = FrameDriver::makeTouchEvent(0x123456789ab, 10.75f, 3.3f, 2.f);
    EXPECT_EQ(a.id, 0x123456789ab);  // 64-bit identities survive
    EXPECT_EQ(a.x, 21);
    EXPECT_EQ(a.y, 6);
    const TouchEvent b = FrameDriver::makeTouchEvent(1, -1.5f, 0.99f, 1.f);
    // -1.5 becomes -1 and 0.99 becomes 0, again toward zero.
    EXPECT_EQ(b.x, -1);
    EXPECT_EQ(b.y, 0);
}

// A tiny window over a large frame scales window positions far up: the
// position stays a number the view can use, never one no int holds.
TEST_F(FrameDriverTest, TouchPositionsBeyondAnyViewStopAtTheLimit) {
    const float huge = 2147483647.f, nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float x, y, scale;
        int expectedX, expectedY;
    } cases[] = {
        {huge, -huge, 1.f, FrameDriver::TOUCH_LIMIT, -FrameDriver::TOUCH_LIMIT},
        {32767.f, -32768.f, 65536.f, FrameDriver::TOUCH_LIMIT, -FrameDriver::TOUCH_LIMIT},
        {inf, -inf, 1.f, FrameDriver::TOUCH_LIMIT, -FrameDriver::TOUCH_LIMIT},
        {nan, 5.f, 1.f, 0, 5},
        {3.f, 1.f, nan, 0, 0},
        {1048576.f, -1048575.5f, 1.f, 1048576, -1048575},
    };
    for (const auto& c : cases) {
        const TouchEvent t = FrameDriver::makeTouchEvent(1, c.x, c.y, c.scale);
        EXPECT_EQ(t.x, c.expectedX) << c.x << " times " << c.scale;
        EXPECT_EQ(t.y, c.expectedY) << c.y << " times " << c.scale;
    }
}

TEST_F(FrameDriverTest, UrlBeforeStartUpLaunchesFirst) {
    // A URL before launch first runs the whole launch, with the default orientation 0, and then
    // hands the URL to the app.
    EXPECT_TRUE(driver.openUrl("game://level/3"));
    EXPECT_THAT(log,
                ElementsAre("measureScreen", "createOSInterface", "setDataRoots",
                            "configure 640x960 0", "createSurface", "createContext 0 640x960 0",
                            "init", "loadFromUrl game://level/3"));
    log.clear();
    EXPECT_TRUE(driver.openUrl("game://x"));
    EXPECT_THAT(log, ElementsAre("loadFromUrl game://x"));
}

TEST_F(FrameDriverTest, UrlIsRefusedWhenStartUpMadeNoApp) {
    fakes::initHook = [](framework::OSInterface*, gr::Context*) { return nullptr; };
    // The hook returns no app, so openUrl reports failure.
    EXPECT_FALSE(driver.openUrl("game://x"));
}

TEST_F(FrameDriverTest, TerminationStopsThenFreesAppContextAndOSInOrder) {
    configure = [](App::Configuration& c) { c.framerate = 30; };
    start();
    driver.terminate();
    // Stopping comes first because framerate 30 makes ticks run. Then the app, context and OS are
    // freed in that order, and the surface is released last.
    EXPECT_THAT(log, ElementsAre("stopTicks", "activate 0", "touchCancel", "activateAudio 0",
                                 "~app", "~context", "~os", "releaseSurface"));
    EXPECT_EQ(App::get(), nullptr);
    EXPECT_EQ(driver.app(), nullptr);
    EXPECT_EQ(driver.context(), nullptr);
    EXPECT_EQ(driver.osInterface(), nullptr);
    // The configuration is reset, and the framerate reads 60 again.
    EXPECT_EQ(driver.config().framerate, 60);
    EXPECT_FALSE(driver.updatesAllowed());
    log.clear();
    driver.terminate();
    // A second terminate does nothing.
    EXPECT_THAT(log, IsEmpty());
}

TEST_F(FrameDriverTest, TerminationWhileHeldStoppedDoesNotStopAgain) {
    start();
    shell.os->stopUpdate();
    log.clear();
    driver.terminate();
    // A stop already requested through the OS is not repeated, so only the frees and the release
    // remain.
    EXPECT_THAT(log, ElementsAre("~app", "~context", "~os", "releaseSurface"));
}

TEST_F(FrameDriverTest, DriverTerminatesWhenDestroyed) {
    auto own = std::make_unique<FrameDriver>(shell);
    own->launch();
    log.clear();
    own.reset();
    // The driver was launched but never made active, so stopTicks is absent, yet the app still
    // gets the stop calls.
    EXPECT_THAT(log, ElementsAre("activate 0", "touchCancel", "activateAudio 0", "~app", "~context",
                                 "~os", "releaseSurface"));
}

}  // namespace
