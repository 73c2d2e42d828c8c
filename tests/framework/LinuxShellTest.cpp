/*
 * Tests run a Linux shell headlessly through the shelltest::ShellTest fixture and check what it
 * does. Each case starts from headless() options, sets a configure callback for the application's
 * configuration and an onUpdate callback that runs in each frame's update, then calls run(). It
 * checks the exit status, the captured log lines, the calls the fake application records, and the
 * files the run wrote. LinuxShell's static helpers and SDLInput::orientationFor are checked
 * directly against tables. Cases inside one test share the fixture's state, so loops reset
 * updates, log or onUpdate first; environment variables and the SIGHUP disposition are restored or
 * compared so later tests see them as before.
 */
#include "ShellSupport.h"

#include "../pf/NoDisplay.h"

#include <framework/FrameDriver.h>
#include <framework/linux/LinuxOSInterface.h>
#include <framework/linux/SDLInput.h>
#include <gr/gl/EAGLBackbufferFrameBuffer.h>
#include <io/IOException.h>
#include <io/detail.h>
#include <lang/Termination.h>

#include <GLES/gl.h>
#include <GLES/glext.h>
#include <SDL.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

using framework::LinuxShell;
using shelltest::exists;
using shelltest::Picture;
using shelltest::readPNG;
using shelltest::RGBA;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::FloatNear;

namespace {

// Full-alpha RGBA pixels in the form readPNG returns them; screenshots are compared pixel by pixel
// against these three values.
const RGBA kRed{255, 0, 0, 255};
const RGBA kGreen{0, 255, 0, 255};
const RGBA kBlue{0, 0, 255, 255};

// The empty subclass only gives these tests their own suite name; every helper and piece of state
// they use (folder, shell, app, updates, log, messages, run) comes from shelltest::ShellTest.
class LinuxShellTest : public shelltest::ShellTest {};

TEST_F(LinuxShellTest, HeadlessFramesDrawKnownColoursIntoScreenshots) {
    LinuxShell::Options options = headless();
    options.screenshotFile = folder / "shot.png";
    // Listing frames numbers every written file: shot.png becomes shot-2.png and shot-3.png, as
    // the ScreenshotPaths table also shows, so the plain name is never written and frame 1 is
    // drawn but not captured.
    options.screenshotFrames = {2, 3};
    onUpdate = [this] {
        gr::Context* context = shell->driver().context();
        // updates counts the updates so far, so update 2 clears to the colour the second shot
        // expects as kRed and update 3 to the one the third expects as kGreen. The rectangle at
        // (100,50) of size 60x40 covers x 100..159 and y 50..89.
        context->clear(updates == 2 ? 0xFFFF0000 : 0xFF00FF00, true, false, false);
        context->fillRect2D(0xFF0000FF, 100, 50, 60, 40);
        context->present();
    };
    // No frame count is set, and the run still stops after three updates; the failure message
    // carries every logged line.
    ASSERT_EQ(0, run(options)) << messages.all();
    EXPECT_EQ(3, updates);

    EXPECT_FALSE(exists(folder / "shot.png"));
    // Besides the plain name, no temporary file is left beside the numbered shot once the run has
    // ended.
    EXPECT_FALSE(exists(folder / "shot-2.png.tmp"));
    const Picture second = readPNG(folder / "shot-2.png");
    ASSERT_EQ(480, second.width);
    ASSERT_EQ(320, second.height);
    // The corners show the clear reaches the whole 480x320 frame; the blue pair is the rectangle's
    // first and last pixel.
    EXPECT_EQ(kRed, second.at(0, 0));
    EXPECT_EQ(kRed, second.at(479, 319));
    EXPECT_EQ(kBlue, second.at(100, 50));
    EXPECT_EQ(kBlue, second.at(159, 89));
    // These three pixels sit one step left of, right of and below the rectangle, so the fill
    // covers exactly 60 columns and 40 rows and no more.
    EXPECT_EQ(kRed, second.at(99, 70));
    EXPECT_EQ(kRed, second.at(160, 70));
    EXPECT_EQ(kRed, second.at(130, 90));
    const Picture third = readPNG(folder / "shot-3.png");
    // The third frame has the other background under the same rectangle, so each listed frame is
    // captured from its own drawing.
    EXPECT_EQ(kGreen, third.at(10, 300));
    EXPECT_EQ(kBlue, third.at(130, 70));
    // Only the start of the message is matched; the path written follows it.
    EXPECT_TRUE(messages.contains("Screenshot of frame 3 written to "));
}

// Headless time moves one frame interval of display refreshes per frame;
// the driver clamps the step to 0.1 s.
TEST_F(LinuxShellTest, TimeStepsAreFixedPerFrameIntervalAndClamped) {
    // Each case gives the configured framerate and the step the driver must hand the game. Worked:
    // 20 gives 0.05 s; 1 would give 1 s and is clamped to 0.1 s; 0, -5 and 120 all give 1/60 s, as
    // the table expects.
    struct Case {
        int framerate;
        float dt;
    };
    const Case cases[] = {{60, 1.f / 60}, {30, 1.f / 30}, {20, 0.05f},    {1, 0.1f},
                          {0, 1.f / 60},  {-5, 1.f / 60}, {120, 1.f / 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE("framerate " + std::to_string(c.framerate));
        // The callback captures c by reference, so it must only run while this loop iteration is
        // alive, which holds because run() returns before the next case.
        configure = [&](framework::App::Configuration& config) { config.framerate = c.framerate; };
        float contextTime = 0;
        updates = 0;
        std::vector<float> dts;
        // Copying app->dts on every update leaves the last copy holding all three steps;
        // contextTime keeps the context's clock as it was in the last update.
        onUpdate = [&] {
            dts = app->dts;
            contextTime = shell->driver().context()->time();
        };
        ASSERT_EQ(0, run(headless())) << messages.all();
        EXPECT_EQ(3, updates);
        EXPECT_THAT(dts, ElementsAre(FloatNear(c.dt, 1e-6f), FloatNear(c.dt, 1e-6f),
                                     FloatNear(c.dt, 1e-6f)));
        // After three frames the context's clock is three steps in: for framerate 1 that is 3 ×
        // 0.1 = 0.3 s.
        EXPECT_NEAR(3 * c.dt, contextTime, 1e-5f);
    }
}

// The URL reaches the application after activation and audio activation and before the only frame;
// the end undoes both in the same order, and the application is deleted last.
TEST_F(LinuxShellTest, LaunchHandsTheUrlOverBeforeTheFirstFrameAndTerminatesInOrder) {
    LinuxShell::Options options = headless();
    options.frames = 1;
    options.url = "dallowmere://level?id=3";
    ASSERT_EQ(0, run(options)) << messages.all();
    EXPECT_THAT(calls(),
                ElementsAre("activate 1", "activateAudio 1", "loadFromUrl dallowmere://level?id=3",
                            "activate 0", "activateAudio 0", "~app"));
}

// However the run ends, the application is deleted after the loop stopped,
// while the context still exists.
TEST_F(LinuxShellTest, QuitAndSignalsEndTheRunInOrder) {
    // Each case ends an unbounded run at update 4 and names the exit status expected: quit's own
    // status 3, and 0 for every signal.
    struct Case {
        const char* name;
        std::function<void(framework::App*)> end;
        int status;
    };
    const Case cases[] = {
        {"quit", [](framework::App* a) { a->quit(3); }, 3},
        {"SIGTERM", [](framework::App*) { raise(SIGTERM); }, 0},
        {"SIGINT", [](framework::App*) { raise(SIGINT); }, 0},
        {"SIGHUP", [](framework::App*) { raise(SIGHUP); }, 0},
        // A closed terminal: the shell hangs up its jobs, and the system
        // again as the session ends.
        {"SIGHUP twice",
         [](framework::App*) {
             // Both SIGHUPs arrive within one update, before the loop stops; the case passes only
             // if the process survives the second and still exits 0 after four updates.
             raise(SIGHUP);
             raise(SIGHUP);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        updates = 0;
        bool contextAlive = false;
        onUpdate = [&] {
            if (updates == 4) c.end(app);
        };
        LinuxShell::Options options = headless();
        // A frame count of -1 sets no limit, so only the case's own end stops the loop.
        options.frames = -1;
        struct sigaction before;
        // The SIGHUP disposition is read before the shell exists so it can be compared once the
        // shell is gone.
        sigaction(SIGHUP, nullptr, &before);
        {
            // The shell is built here rather than in run() so its driver can be asked about the
            // context after run() returns; shell points at it only while it lives and is cleared
            // before it is destroyed.
            framework::LinuxShell current(options);
            shell = &current;
            EXPECT_EQ(c.status, current.run()) << messages.all();
            // After run() returns the driver holds no context, so the application's deletion and
            // the context's release both happen inside run().
            contextAlive = current.driver().context() != nullptr;
            shell = nullptr;
        }
        EXPECT_FALSE(contextAlive);
        // Exactly four updates: whatever ends the run at update 4 takes effect before another
        // update begins.
        EXPECT_EQ(4, updates);
        const std::vector<std::string> all = calls();
        // At least three calls must exist before the last three are sliced off with end() - 3.
        ASSERT_GE(all.size(), 3u);
        EXPECT_THAT(std::vector<std::string>(all.end() - 3, all.end()),
                    ElementsAre("activate 0", "activateAudio 0", "~app"));
        struct sigaction after;
        sigaction(SIGHUP, nullptr, &after);
        // The shell must put back the SIGHUP handler it found, so a later test or the test runner
        // does not keep the shell's one.
        EXPECT_EQ(before.sa_handler, after.sa_handler) << "the shell's handler stayed";
    }
}

// A game that leaves on the back key: the end names the key when the quit
// follows it at once, in the frame that saw it.
TEST_F(LinuxShellTest, AQuitRightAfterTheBackKeySaysTheKeyWasPressed) {
    // Each replay line starts with the frame it belongs to: the back key goes down in frame 2 and
    // up in frame 3.
    const std::string replay = folder / "back.txt";
    std::ofstream(replay) << "2 key KEY_BACK down\n3 key KEY_BACK up\n";
    // quitAt is the update that calls quit(4); end is the reason the closing log line must give.
    const struct {
        const char* name;
        std::string replay;
        int quitAt;
        std::string end;
    } cases[] = {
        {"in the frame that saw the key", replay, 2,
         "the back key was pressed and the game quit with exit status 4"},
        {"a frame later", replay, 3, "the game quit with exit status 4"},
        {"without the key", "", 2, "the game quit with exit status 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        updates = 0;
        onUpdate = [&] {
            // Quitting in update 2 falls in the frame that saw the key go down; update 3 is one
            // frame later, and an empty replay has no key at all.
            if (updates == c.quitAt) app->quit(4);
        };
        LinuxShell::Options options = headless();
        options.frames = -1;
        options.replayFile = c.replay;
        shelltest::LogCapture captured;
        // The exit status is the quit's 4 in every case; only the reason in the closing line
        // differs.
        EXPECT_EQ(4, run(options)) << captured.all();
        EXPECT_TRUE(captured.contains("The run ends: " + c.end)) << captured.all();
    }
}

// Nothing shows a headless run: one without an end of its own says how it
// will end.
TEST_F(LinuxShellTest, AHeadlessRunSaysHowItWillEnd) {
    // The two texts are joined into the expected lines; the second ends in a space because what
    // follows it completes the sentence.
    const std::string until =
        "until the game quits or a signal ends it (Ctrl-C); --frames N ends it after N frames";
    const std::string noDisplay =
        "No display to open a window on (neither $DISPLAY nor $WAYLAND_DISPLAY is set): running "
        "headless ";
    // AUTO without a display runs headless and says why; HEADLESS asked for outright only says how
    // it ends when no frame count ends it, and with a count says nothing.
    const struct {
        const char* name;
        LinuxShell::Mode mode;
        long long frames;
        std::string says;
    } cases[] = {
        {"no display, no end", LinuxShell::AUTO, -1, noDisplay + until},
        {"no display, frames", LinuxShell::AUTO, 3, noDisplay + "for 3 frames"},
        {"headless, no end", LinuxShell::HEADLESS, -1, "Running headless " + until},
        {"headless, frames", LinuxShell::HEADLESS, 3, ""},
    };
    // Held for the whole loop, so every case runs with pftest::NoDisplay in effect.
    pftest::NoDisplay none;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        updates = 0;
        onUpdate = [&] {
            // Quitting at update 3 ends the unbounded cases; with a count of 3 the quit and the
            // limit fall in the same frame.
            if (updates == 3) app->quit(0);
        };
        LinuxShell::Options options = headless();
        options.mode = c.mode;
        options.frames = c.frames;
        shelltest::LogCapture captured;
        EXPECT_EQ(0, run(options)) << captured.all();
        // For the silent case the check searches for "unning headless", which matches both the
        // capitalised and the lower-case form of the message.
        if (c.says.empty())
            EXPECT_FALSE(captured.contains("unning headless")) << captured.all();
        else
            EXPECT_TRUE(captured.contains(c.says)) << captured.all();
    }
}

// What fails while a signal is being honoured is still a failure, unless it
// is the signal's own stop of a script that did not end.
TEST_F(LinuxShellTest, AFailureWhileASignalIsHonouredIsStillAFailure) {
    // The expected error is the termination's stop text after a Lua chunk name and line, the form
    // a stopped script's error takes.
    const std::string stop =
        std::string("[string \"gamelogic.lua\"]:84: ") + lang::Termination::stopText();
    const struct {
        const char* name;
        bool stopped;
        std::string error;
        int status;
        std::string message;
    } cases[] = {
        {"a fault of its own", false, "a fault of its own", 1,
         "The run failed: a fault of its own"},
        // A script was stopped, and the frame went on to fail otherwise.
        {"a fault after a stop", true, "out of memory", 1, "The run failed: out of memory"},
        {"the stop of a script", true, stop, 0,
         "The run ends: signal 15 (Terminated), which stopped the frame: " + stop},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        updates = 0;
        // Update 1 presents so start-up is through; from update 2 on the update raises SIGTERM and
        // then throws, so the failure happens while the signal is being honoured.
        onUpdate = [&] {
            // Drawn: the start is through.
            if (updates < 2) return shell->driver().context()->present();
            raise(SIGTERM);
            // Noting a stop makes a stop-text error count as the signal's own end, with status 0;
            // any other text still fails the run with status 1, stop or not.
            if (c.stopped) lang::Termination::noteStopped();
            throw std::runtime_error(c.error);
        };
        LinuxShell::Options options = headless();
        options.frames = -1;
        shelltest::LogCapture captured;
        // Status and message differ per case: 1 with "The run failed" for any other error, 0 with
        // the signal's name for the stop itself.
        EXPECT_EQ(c.status, run(options)) << captured.all();
        EXPECT_TRUE(captured.contains(c.message)) << captured.all();
    }
}

// The application stops its frame loop in update 2 of the 10 allowed; headless nothing can restart
// it, so the run ends with status 0 after two updates.
TEST_F(LinuxShellTest, AnApplicationThatStopsTheLoopHeadlessEndsTheRun) {
    LinuxShell::Options options = headless();
    options.frames = 10;
    onUpdate = [this] {
        if (updates == 2) app->osInterface()->stopUpdate();
    };
    ASSERT_EQ(0, run(options)) << messages.all();
    EXPECT_EQ(2, updates);
    EXPECT_TRUE(
        messages.contains("The run ends: the game stopped its frame loop, and nothing can "
                          "start it again without a window"));
    // Even this end deletes the application as the last recorded call.
    EXPECT_EQ("~app", log.back());
}

// Every case must fail before any application exists: status 1, a "Start-up failed" line with the
// case's text, and an empty call log.
TEST_F(LinuxShellTest, StartUpFailuresAreReportedAndCreateNoApplication) {
    struct Case {
        const char* name;
        std::function<void(framework::App::Configuration&)> configure;
        std::function<void(LinuxShell::Options&)> options;
        const char* message;
    };
    const auto none = [](LinuxShell::Options&) {};
    // Builds a configure callback that replaces the renderer list with the given numbers cast to
    // PlatformType; 7 is one renderer choice skips, as {7, 1, 0} selecting 1 shows in the next
    // test.
    const auto renderers = [](std::vector<int> list) {
        return [list](framework::App::Configuration& config) {
            config.renderer.clear();
            for (int r : list) config.renderer.push_back(gr::Context::PlatformType(r));
        };
    };
    const Case cases[] = {
        {"unknown renderer", renderers({7}), none, "No renderer was chosen"},
        {"empty renderer list", renderers({}), none, "No renderer was chosen"},
        {"framebuffer too wide", nullptr,
         [](LinuxShell::Options& o) {
             // 65536 columns exceed the GL maximum; the expected text stops before the maximum
             // because that number comes from the GL in use.
             o.size = LinuxShell::Size{65536, 16};
         },
         "The view's framebuffer of 65536x16 is larger than this GL's maximum of "},
        {"framebuffer too large", nullptr,
         [](LinuxShell::Options& o) {
             o.size = LinuxShell::Size{65536, 65536};
         },
         "The view's framebuffer of 65536x65536 is larger than this GL's maximum of "},
        {"missing data folder", nullptr,
         [this](LinuxShell::Options& o) { o.dataFolder = folder / "no-such-data"; },
         "The data folder"},
        {"data folder is a file", nullptr,
         [this](LinuxShell::Options& o) {
             // A plain file stands where a folder is expected, for both the data and the save
             // folder cases.
             std::ofstream(folder / "file") << "x";
             o.dataFolder = folder / "file";
         },
         "is not a folder"},
        {"save folder is a file", nullptr,
         [this](LinuxShell::Options& o) {
             std::ofstream(folder / "file") << "x";
             o.saveFolder = folder / "file";
         },
         "The save folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // configure may be nullptr for cases that only change options; none leaves the options as
        // headless() made them.
        configure = c.configure;
        LinuxShell::Options options = headless();
        c.options(options);
        shelltest::LogCapture captured;
        EXPECT_EQ(1, run(options));
        EXPECT_TRUE(captured.contains(std::string("Start-up failed: "))) << captured.all();
        EXPECT_TRUE(captured.contains(c.message)) << captured.all();
        // The fake application records its calls in log, so an empty log means none was made.
        EXPECT_TRUE(log.empty()) << "an application was made";
    }
}

// Each case asks for a colour depth and depth buffer and lists renderers, then gives the renderer
// index selected and the channel sizes the bound framebuffer must report. 32 bits gives 8/8/8/8;
// 16 and 24 both give 5/6/5 without alpha; a depth buffer gives 16 depth bits.
TEST_F(LinuxShellTest, RendererChoiceAndFramebufferFormats) {
    struct Case {
        int bits;
        bool depth;
        std::vector<int> renderers;
        int selected;
        int red, green, blue, alpha, depthBits;
    };
    const Case cases[] = {
        {32, false, {0}, 0, 8, 8, 8, 8, 0}, {32, true, {7, 1, 0}, 1, 8, 8, 8, 8, 16},
        {16, true, {0}, 0, 5, 6, 5, 0, 16}, {24, false, {0, 1}, 0, 5, 6, 5, 0, 0},
        {16, false, {1}, 1, 5, 6, 5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("bits " + std::to_string(c.bits) + (c.depth ? " with depth" : ""));
        configure = [&](framework::App::Configuration& config) {
            config.bits = c.bits;
            config.depthbuffer = c.depth;
            config.renderer.clear();
            for (int r : c.renderers) config.renderer.push_back(gr::Context::PlatformType(r));
        };
        // Every value starts different from any expected one, and published and own start unequal,
        // so each check proves the update really read it.
        GLint bits[5] = {-1, -1, -1, -1, -1};
        GLint bound = -1;
        unsigned published = 0, own = 1;
        int selected = -1;
        onUpdate = [&] {
            glGetIntegerv(GL_RED_BITS, &bits[0]);
            glGetIntegerv(GL_GREEN_BITS, &bits[1]);
            glGetIntegerv(GL_BLUE_BITS, &bits[2]);
            glGetIntegerv(GL_ALPHA_BITS, &bits[3]);
            glGetIntegerv(GL_DEPTH_BITS, &bits[4]);
            glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
            // The value published in EAGLBackbufferFrameBuffer must equal the view's own
            // framebuffer and the one bound in GL.
            published = EAGLBackbufferFrameBuffer;
            own = shell->view()->framebuffer();
            selected = shell->view()->selectedRenderer();
        };
        LinuxShell::Options options = headless();
        options.frames = 1;
        ASSERT_EQ(0, run(options)) << messages.all();
        EXPECT_EQ(c.selected, selected);
        EXPECT_THAT(bits, ElementsAre(c.red, c.green, c.blue, c.alpha, c.depthBits));
        EXPECT_EQ(own, published);
        EXPECT_EQ(GLint(own), bound) << "the context draws into the view's framebuffer";
    }
}

// For a 320x480 size, orientations 1 and 3 swap to 480x320 while 0 and 2 keep the size as given.
TEST_F(LinuxShellTest, OrientedSizesSwapForLandscape) {
    struct Case {
        int orientation, width, height;
    };
    const Case cases[] = {{0, 320, 480}, {1, 480, 320}, {2, 320, 480}, {3, 480, 320}};
    for (const Case& c : cases) {
        int w = 0, h = 0;
        LinuxShell::orientedSize(320, 480, c.orientation, &w, &h);
        EXPECT_EQ(c.width, w) << "orientation " << c.orientation;
        EXPECT_EQ(c.height, h) << "orientation " << c.orientation;
    }
}

// The four SDL orientations map to context orientations 0..3; SDL_ORIENTATION_UNKNOWN and the
// out-of-range 99 both give -1.
TEST_F(LinuxShellTest, DisplayOrientationsMapToContextOrientations) {
    struct Case {
        int sdl, context;
    };
    const Case cases[] = {
        {SDL_ORIENTATION_PORTRAIT, 0},         {SDL_ORIENTATION_LANDSCAPE, 1},
        {SDL_ORIENTATION_PORTRAIT_FLIPPED, 2}, {SDL_ORIENTATION_LANDSCAPE_FLIPPED, 3},
        {SDL_ORIENTATION_UNKNOWN, -1},         {99, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.context, framework::SDLInput::orientationFor(c.sdl)) << "SDL " << c.sdl;
}

// The window opens in the shape the context has after its landscape swap,
// whatever orientation the game settled on.
TEST_F(LinuxShellTest, TheSurfaceTakesTheContextsShape) {
    // Each case gives the requested size, orientation and allowed list, then the shape the view
    // and the context must both have and the orientation the context ends in.
    struct Case {
        int width, height, orientation;
        std::vector<int> allowed;
        int viewWidth, viewHeight, contextOrientation;
    };
    const Case cases[] = {
        {480, 320, 1, {1, 3}, 480, 320, 1},
        {480, 320, 3, {1, 3}, 480, 320, 3},
        {320, 480, 0, {0}, 320, 480, 0},
        // Portrait is not allowed: the first allowed orientation turns it.
        {320, 480, 0, {1, 3}, 480, 320, 1},
        // Upside down is never allowed on a phone.
        {320, 480, 2, {0, 2}, 320, 480, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " in " +
                     std::to_string(c.orientation));
        // The allowed list replaces the configuration's automatic orientations entirely, in the
        // order given.
        configure = [&](framework::App::Configuration& config) {
            config.autoOrientations.clear();
            for (int o : c.allowed)
                config.autoOrientations.push_back(gr::Context::OrientationType(o));
        };
        int vw = 0, vh = 0, cw = 0, ch = 0, co = -1;
        onUpdate = [&] {
            vw = shell->view()->width();
            vh = shell->view()->height();
            gr::Context* context = shell->driver().context();
            cw = context->width();
            ch = context->height();
            co = context->orientation();
        };
        LinuxShell::Options options = headless();
        options.frames = 1;
        options.size = LinuxShell::Size{c.width, c.height};
        options.orientation = gr::Context::OrientationType(c.orientation);
        ASSERT_EQ(0, run(options)) << messages.all();
        EXPECT_EQ(c.viewWidth, vw);
        EXPECT_EQ(c.viewHeight, vh);
        // The context's size must match the view's in every case, so the window follows the
        // context's shape after the swap.
        EXPECT_EQ(c.viewWidth, cw);
        EXPECT_EQ(c.viewHeight, ch);
        EXPECT_EQ(c.contextOrientation, co);
    }
}

TEST_F(LinuxShellTest, TurningTheDeviceTurnsTheContextTheViewAndTheScreenshot) {
    configure = [](framework::App::Configuration& config) {
        // Three orientations are allowed, so the turn to portrait at update 1 is followed while
        // the start keeps the first entry.
        config.autoOrientations = {gr::Context::ORIENTATION_LANDSCAPE_HOME_RIGHT,
                                   gr::Context::ORIENTATION_PORTRAIT,
                                   gr::Context::ORIENTATION_PORTRAIT_UPSIDE_DOWN};
    };
    std::vector<std::string> afterSame;
    onUpdate = [&] {
        framework::FrameDriver& driver = shell->driver();
        if (updates == 1) {
            // Turning to portrait logs resolutionChanged and orientationChanged before "turned";
            // repeating portrait and turning upside down log nothing before "again", so neither
            // changes the game's orientation.
            driver.deviceOrientationChanged(gr::Context::ORIENTATION_PORTRAIT);
            log.push_back("turned");
            driver.deviceOrientationChanged(gr::Context::ORIENTATION_PORTRAIT);
            driver.deviceOrientationChanged(gr::Context::ORIENTATION_PORTRAIT_UPSIDE_DOWN);
            log.push_back("again");
        }
        gr::Context* context = driver.context();
        context->clear(0xFF0000FF, true, false, false);
        // A band over the bottom 80 rows of a 320x480 frame; the second frame's screenshot is
        // 320x480, red at y 450 and blue at y 100, so the screenshot turns with the context.
        context->fillRect2D(0xFFFF0000, 0, 400, 320, 80);
        context->present();
    };
    LinuxShell::Options options = headless();
    options.frames = 2;
    options.screenshotFile = folder / "turned.png";
    options.screenshotFrames = {2};
    ASSERT_EQ(0, run(options)) << messages.all();
    EXPECT_THAT(calls(), ElementsAre("activate 1", "activateAudio 1", "resolutionChanged",
                                     "orientationChanged", "turned", "again", "activate 0",
                                     "activateAudio 0", "~app"));
    const Picture picture = readPNG(folder / "turned.png");
    ASSERT_EQ(320, picture.width);
    ASSERT_EQ(480, picture.height);
    EXPECT_EQ(kBlue, picture.at(160, 100));
    EXPECT_EQ(kRed, picture.at(160, 450));
}

TEST_F(LinuxShellTest, DataRootsFollowTheOptionsAndXDG) {
    // The values are copied to strings at once because a later setenv may change what getenv's
    // returned pointers hold.
    const char* xdgBefore = std::getenv("XDG_DATA_HOME");
    const char* homeBefore = std::getenv("HOME");
    const std::string xdgSaved = xdgBefore ? xdgBefore : "";
    const std::string homeSaved = homeBefore ? homeBefore : "";

    struct Case {
        const char* name;
        const char* xdg;  // relative to the folder when not absolute
        bool xdgAbsolute;
        bool home;
        std::string expected;
    };
    // Longer than a path name's first buffer held.
    const std::string deep =
        "xdg/" + std::string(100, 'a') + "/" + std::string(100, 'b') + "/" + std::string(100, 'c');
    const Case cases[] = {
        {"XDG_DATA_HOME", "xdg/data", true, true, "xdg/data/dallowmere"},
        {"a long XDG_DATA_HOME", deep.c_str(), true, true, deep + "/dallowmere"},
        {"relative XDG_DATA_HOME is ignored", "rel", false, true, "home/.local/share/dallowmere"},
        {"HOME", nullptr, false, true, "home/.local/share/dallowmere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Absolute values are made under the test folder; the relative one is set as given and
        // must be ignored in favour of HOME.
        if (c.xdg)
            setenv("XDG_DATA_HOME", c.xdgAbsolute ? (folder / c.xdg).c_str() : c.xdg, 1);
        else
            unsetenv("XDG_DATA_HOME");
        setenv("HOME", (folder / "home").c_str(), 1);
        LinuxShell::Options options = headless();
        // An empty save folder makes the shell derive the save root from XDG_DATA_HOME or HOME.
        options.saveFolder.clear();
        options.frames = 1;
        std::string appdata, bundle;
        onUpdate = [&] {
            appdata = io::detail::appdataPath();
            bundle = io::detail::bundlePath();
        };
        EXPECT_EQ(0, run(options)) << messages.all();
        EXPECT_EQ(folder / c.expected, appdata);
        struct stat st;
        ASSERT_EQ(0, stat(appdata.c_str(), &st));
        // The save root exists after the run, with permissions 0700.
        EXPECT_EQ(0700u, st.st_mode & 0777u);
        // The executable's folder holds the data by default.
        char* self = realpath("/proc/self/exe", nullptr);
        // The bundle root is the resolved executable path cut at its last slash, its folder.
        const std::string exe = self;
        std::free(self);
        EXPECT_EQ(exe.substr(0, exe.rfind('/')), bundle);
        // Cleared so later runs in this test do not write into this iteration's locals.
        onUpdate = nullptr;
    }

    // With neither variable set and no save folder given, start-up must fail with status 1.
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    {
        SCOPED_TRACE("neither");
        LinuxShell::Options options = headless();
        options.saveFolder.clear();
        EXPECT_EQ(1, run(options));
        EXPECT_TRUE(messages.contains("There is no folder for saves")) << messages.all();
    }
    {
        SCOPED_TRACE("given folders");
        ASSERT_EQ(0, mkdir((folder / "game").c_str(), 0755));
        ASSERT_EQ(0, mkdir((folder / "game/data_iphone").c_str(), 0755));
        LinuxShell::Options options = headless();
        // The data folder is named itself with a trailing slash, so the bundle root is its
        // resolved parent; the save folder's parents are not created by the test, yet the run
        // returns 0.
        options.dataFolder = folder / "game/data_iphone/";
        options.saveFolder = folder / "deep/er/save";
        options.frames = 1;
        ASSERT_EQ(0, run(options)) << messages.all();
        char* real = realpath((folder / "game").c_str(), nullptr);
        EXPECT_EQ(std::string(real), io::detail::bundlePath());
        std::free(real);
        EXPECT_EQ(folder / "deep/er/save", io::detail::appdataPath());
    }

    // Each variable is restored to its saved value, or unset if it was unset before the test.
    if (xdgBefore)
        setenv("XDG_DATA_HOME", xdgSaved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    if (homeBefore)
        setenv("HOME", homeSaved.c_str(), 1);
    else
        unsetenv("HOME");
}

// --data takes the data folder itself or the folder that holds it; any other
// folder is named as it was given, with what was looked for in it.
TEST_F(LinuxShellTest, TheDataFolderOrTheFolderHoldingItGivesTheBundleRoot) {
    // game holds the expected data_iphone; other holds a folder with another name; file is a plain
    // file for the not-a-folder case.
    ASSERT_EQ(0, mkdir((folder / "game").c_str(), 0755));
    ASSERT_EQ(0, mkdir((folder / "game/data_iphone").c_str(), 0755));
    ASSERT_EQ(0, mkdir((folder / "other").c_str(), 0755));
    ASSERT_EQ(0, mkdir((folder / "other/data").c_str(), 0755));
    std::ofstream(folder / "file") << "x";
    char* real = realpath((folder / "game").c_str(), nullptr);
    const std::string game = real;
    std::free(real);
    // The default dataName is asserted so the expected messages below can spell it out.
    const std::string data = LinuxShell::Options().dataName;
    ASSERT_EQ("data_iphone", data);
    // The data folder with or without a trailing slash, its parent, and a path through ".." all
    // resolve to the real path of game.
    EXPECT_EQ(game, LinuxShell::bundleRootOf(folder / "game/data_iphone", data));
    EXPECT_EQ(game, LinuxShell::bundleRootOf(folder / "game/data_iphone/", data));
    EXPECT_EQ(game, LinuxShell::bundleRootOf(folder / "game", data));
    EXPECT_EQ(game, LinuxShell::bundleRootOf(folder / "other/../game", data));

    const struct {
        std::string given;
        std::string message;
    } mistakes[] = {
        {folder / "other/data",
         "The data folder " + folder / "other/data" +
             " is neither the game's data folder nor holds it: expected a folder named "
             "data_iphone, or one that holds data_iphone (" +
             folder / "other/data" + "/data_iphone is missing)"},
        {folder / "missing",
         "The data folder " + folder / "missing" + " cannot be opened: No such file or directory"},
        {folder / "file", "The data folder " + folder / "file" + " is not a folder"},
        // One slash between the folder and the name, also after the root.
        {"/",
         "The data folder / is neither the game's data folder nor holds it: expected a "
         "folder named data_iphone, or one that holds data_iphone (/data_iphone is missing)"},
        {folder / "other/",
         "The data folder " + folder / "other/" +
             " is neither the game's data folder nor holds it: expected a folder named "
             "data_iphone, or one that holds data_iphone (" +
             folder / "other/data_iphone is missing)"},
    };
    // Each mistake must throw io::IOException with exactly the given text; returning at all counts
    // as a failure.
    for (const auto& m : mistakes) {
        SCOPED_TRACE(m.given);
        try {
            LinuxShell::bundleRootOf(m.given, data);
            ADD_FAILURE() << "accepted";
        } catch (const io::IOException& e) {
            EXPECT_EQ(m.message, e.what());
        }
    }
}

// Numbered paths put "-N" before the extension of the last path part; a dot only in a folder name
// (dir.v2/shot) or leading the last part (.hidden, .png) gets the number at the end. Unnumbered
// paths come back unchanged.
TEST_F(LinuxShellTest, ScreenshotPaths) {
    struct Case {
        const char* file;
        long long frame;
        bool numbered;
        const char* path;
    };
    const Case cases[] = {
        {"shot.png", 3, false, "shot.png"},          {"shot.png", 3, true, "shot-3.png"},
        {"a/b.c/d.png", 12, true, "a/b.c/d-12.png"}, {"dir.v2/shot", 7, true, "dir.v2/shot-7"},
        {".hidden", 1, true, ".hidden-1"},           {"out/.png", 2, true, "out/.png-2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.path, LinuxShell::screenshotPath(c.file, c.frame, c.numbered)) << c.file;
}

// Two ways a listed screenshot fails the run with status 1: its folder is missing, or its frame is
// never reached.
TEST_F(LinuxShellTest, ScreenshotsThatCannotBeWrittenFailTheRun) {
    {
        SCOPED_TRACE("missing folder");
        onUpdate = [this] { shell->driver().context()->present(); };
        LinuxShell::Options options = headless();
        options.screenshotFile = folder / "missing/shot.png";
        options.screenshotFrames = {1};
        // The write fails with errno 2 for the missing folder; the run stops after that one
        // update, and the application is still deleted last.
        EXPECT_EQ(1, run(options));
        EXPECT_TRUE(messages.contains(
            "The run failed: the screenshot of frame 1 was not written "
            "to " +
            (folder / "missing/shot.png") + ": Failed to open " + (folder / "missing/shot.png") +
            " for writing with errno 2 (No such file or directory)"))
            << messages.all();
        EXPECT_EQ(1, updates);
        EXPECT_EQ("~app", log.back());
    }
    {
        SCOPED_TRACE("never reached");
        updates = 0;
        LinuxShell::Options options = headless();
        options.frames = -1;
        options.screenshotFile = folder / "late.png";
        options.screenshotFrames = {5};
        onUpdate = [this] {
            if (updates == 2) app->quit(0);
        };
        // The game quits with 0 after 2 updates, but frame 5 was never reached, so the run reports
        // it and returns 1.
        EXPECT_EQ(1, run(options));
        EXPECT_TRUE(messages.contains("No screenshot of frame 5: the run ended after 2 frames"))
            << messages.all();
        EXPECT_FALSE(exists(folder / "late.png"));
    }
}

// A frame the game did not draw has no picture of its own: its file is
// neither written nor replaced, and the run fails as for any output.
TEST_F(LinuxShellTest, AFrameTheGameDidNotDrawIsNamedAndNotWritten) {
    LinuxShell::Options options = headless();
    options.screenshotFile = folder / "shot.png";
    options.screenshotFrames = {1, 2, 3};
    // The old files for frames 1 and 3 must survive, since only frame 2 is drawn.
    std::ofstream(folder / "shot-1.png") << "old";
    std::ofstream(folder / "shot-3.png") << "old";
    onUpdate = [this] {
        if (updates != 2) return;
        gr::Context* context = shell->driver().context();
        context->clear(0xFF00FF00, true, false, false);
        context->present();
    };
    // Three updates run, yet the two undrawn frames fail the run with status 1.
    EXPECT_EQ(1, run(options)) << messages.all();
    EXPECT_EQ(3, updates);
    for (const char* frame : {"1", "3"}) {
        const std::string file = folder / ("shot-" + std::string(frame) + ".png");
        EXPECT_TRUE(messages.contains("The screenshot of frame " + std::string(frame) +
                                      " was not written to " + file +
                                      ": the game did not draw that frame"))
            << messages.all();
        EXPECT_EQ("old", shelltest::readText(file));
    }
    EXPECT_EQ(kGreen, readPNG(folder / "shot-2.png").at(5, 5));
    EXPECT_FALSE(messages.contains("Screenshot of frame 1 written")) << messages.all();
    EXPECT_TRUE(messages.contains("Screenshot of frame 2 written")) << messages.all();
}

// A screenshot without frames listed is of the run's last drawn frame,
// however the run ends, and is written as it ends.
TEST_F(LinuxShellTest, AScreenshotAloneTakesTheLastDrawnFrameHoweverTheRunEnds) {
    // Each case gives a frame limit, an optional replay and what the game does at update 4, then
    // the last update that draws and the number of updates the run has. For "the last not drawn",
    // 6 frames run and the last draw is at update 4, so the shot is of frame 4.
    const struct {
        const char* name;
        long long frames;
        std::string replay;
        // What the game does at update 4.
        std::function<void(framework::App*)> atFour;
        // The last update that draws, and the run's last.
        int lastDrawn;
        int updates;
    } cases[] = {
        {"the game quits before the replay's end", -1, "2 key KEY_BACK down\n10 end\n",
         [](framework::App* a) { a->quit(0); }, 4, 4},
        {"a signal", -1, "", [](framework::App*) { raise(SIGINT); }, 4, 4},
        {"the end of a replay", -1, "2 down 80 200\n3 up 80 200\n7 end\n", nullptr, 6, 6},
        {"--frames", 5, "", nullptr, 5, 5},
        {"--frames, the game quitting first", 8, "", [](framework::App* a) { a->quit(0); }, 4, 4},
        {"--frames, the last not drawn", 6, "", nullptr, 4, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        updates = 0;
        shelltest::LogCapture captured;
        onUpdate = [&] {
            if (updates == 4 && c.atFour) c.atFour(app);
            // Updates after lastDrawn return without presenting; the last drawn one clears to the
            // colour the shot expects as kGreen and earlier ones to another.
            if (updates > c.lastDrawn) return;
            gr::Context* context = shell->driver().context();
            context->clear(updates == c.lastDrawn ? 0xFF00FF00 : 0xFFFF0000, true, false, false);
            context->present();
        };
        LinuxShell::Options options = headless();
        options.frames = c.frames;
        if (!c.replay.empty()) {
            options.replayFile = folder / "replay.txt";
            std::ofstream(options.replayFile) << c.replay;
        }
        options.screenshotFile = folder / "last.png";
        // Every end here is a clean one with status 0, whether quit, SIGINT, the replay's end line
        // or the frame limit.
        ASSERT_EQ(0, run(options)) << captured.all();
        EXPECT_EQ(c.updates, updates);
        EXPECT_EQ(kGreen, readPNG(options.screenshotFile).at(5, 5));
        EXPECT_TRUE(captured.contains("Screenshot of frame " + std::to_string(c.lastDrawn) +
                                      " written to " + options.screenshotFile))
            << captured.all();
        // The shot is removed so the next case cannot pass on this one's file.
        std::remove(options.screenshotFile.c_str());
    }
}

// A run whose view holds no whole frame at its end has no last frame to
// take: the file stays as it was, and the run fails as for any output.
TEST_F(LinuxShellTest, WithoutAWholeLastFrameNoScreenshotIsWritten) {
    // Two runs of three frames end with no whole frame in the view: none is ever presented, or the
    // third throws after its clear and before present.
    const struct {
        const char* name;
        std::function<void()> update;
        std::string why;
    } cases[] = {
        {"none drawn", [] {}, "the game drew none of the run's 3 frames"},
        {"the last stopped while drawing",
         [this] {
             gr::Context* context = shell->driver().context();
             context->clear(0xFF00FF00, true, false, false);
             if (updates == 3) throw std::runtime_error("the script failed");
             context->present();
         },
         "frame 3 stopped before it was drawn whole, and the view may hold part of it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        updates = 0;
        shelltest::LogCapture captured;
        onUpdate = c.update;
        LinuxShell::Options options = headless();
        options.screenshotFile = folder / "last.png";
        std::ofstream(options.screenshotFile) << "old";
        // Status 1 and the old file content show a missing last frame fails the run without
        // touching the file.
        EXPECT_EQ(1, run(options));
        EXPECT_TRUE(captured.contains("No screenshot was written to " + options.screenshotFile +
                                      ": " + c.why))
            << captured.all();
        EXPECT_EQ("old", shelltest::readText(options.screenshotFile));
    }
}

// The start is through once the game drew a frame: a run that fails before
// has nothing to record, and leaves the files of its outputs as they were;
// one that fails after writes what it ran. A count of one is "1 frame".
TEST_F(LinuxShellTest, AStartThatFailsWritesNoRecording) {
    // Each case gives the frame limit, whether update 1 presents, the expected status, the lines
    // that must be logged and whether the replay and sound files are written. {R}, {S} and {P}
    // stand for the replay, sound and screenshot paths.
    const struct {
        const char* name;
        long long frames;
        bool drawsFirst;
        int status;
        std::vector<std::string> says;
        bool written;
    } cases[] = {
        {"a start that fails",
         -1,
         false,
         1,
         {"Start-up failed: no level", "No replay was written to {R}: the run did not start",
          "No sound recording was written to {S}: the run did not start",
          "No screenshot was written to {P}: the run did not start"},
         false},
        {"a run that fails after its first frame was drawn",
         -1,
         true,
         1,
         {"The run failed: no level", "Replay of 1 frame written to {R}",
          "Sound of 1 frame written to {S}",
          "No screenshot was written to {P}: frame 2 stopped before it was drawn whole"},
         true},
        {"a run of one frame",
         1,
         true,
         0,
         {"The run ends: the 1 frame asked for was played", "Replay of 1 frame written to {R}",
          "Sound of 1 frame written to {S}",
          "Run summary: frame CPU median: ", " (of 1 drawn frame, main thread)"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        updates = 0;
        onUpdate = [&] {
            if (updates == 1 && c.drawsFirst) shell->driver().context()->present();
            // Update 2 always throws, so runs without a limit fail there; with a limit of 1 the
            // run ends before it.
            if (updates == 2) throw std::runtime_error("no level");
        };
        LinuxShell::Options options = headless();
        options.frames = c.frames;
        options.recordReplayFile = folder / "recorded.txt";
        options.audioFile = folder / "sound.wav";
        options.screenshotFile = folder / "last.png";
        for (const std::string& file :
             {options.recordReplayFile, options.audioFile, options.screenshotFile})
            std::ofstream(file) << "old";
        shelltest::LogCapture captured;
        EXPECT_EQ(c.status, run(options)) << captured.all();
        for (std::string said : c.says) {
            for (const auto& file : {std::make_pair("{R}", options.recordReplayFile),
                                     std::make_pair("{S}", options.audioFile),
                                     std::make_pair("{P}", options.screenshotFile)})
                if (said.find(file.first) != std::string::npos)
                    said.replace(said.find(file.first), 3, file.second);
            EXPECT_TRUE(captured.contains(said)) << said << "\n" << captured.all();
        }
        // The replay and sound files keep "old" exactly when the case expects nothing written.
        for (const std::string& file : {options.recordReplayFile, options.audioFile})
            EXPECT_EQ(!c.written, shelltest::readText(file) == "old") << file;
        // The screenshot file is replaced only when the run succeeds; a failure after the first
        // frame still leaves it, because frame 2 was not drawn whole.
        EXPECT_EQ(c.status != 0, shelltest::readText(options.screenshotFile) == "old");
        if (c.written) {
            // A written replay starts with its header naming a run of 1 frame.
            EXPECT_EQ(0u,
                      shelltest::readText(options.recordReplayFile)
                          .find("# What the game was handed in a run of 1 frame, for --replay"));
        }
    }
}

// Checks the answers the Linux OS interface gives headlessly: an empty default data path, no
// silent profile, full screen, and a mouse capture that returns true while the mouse is still
// reported uncaptured.
TEST_F(LinuxShellTest, TheOSInterfaceAnswersAsOnTheDevice) {
    bool checked = false;
    onUpdate = [&] {
        framework::OSInterface* os = app->osInterface();
        ASSERT_NE(nullptr, dynamic_cast<framework::LinuxOSInterface*>(os));
        EXPECT_EQ("", os->getDefaultDataPath());
        EXPECT_FALSE(os->isSilentProfile());
        EXPECT_TRUE(os->isFullscreen());
        EXPECT_TRUE(os->captureMouse(true));
        EXPECT_FALSE(os->isMouseCaptured());
        EXPECT_FALSE(os->setMousePosition(1, 2));
        // Without a window there is no screen to keep awake: nothing, and
        // no video brought up for it.
        os->allowSleep(false);
        os->allowSleep(true);
        // Both sleep calls leave SDL's video subsystem uninitialised.
        EXPECT_EQ(0u, SDL_WasInit(SDL_INIT_VIDEO));
        checked = true;
    };
    LinuxShell::Options options = headless();
    options.frames = 1;
    ASSERT_EQ(0, run(options)) << messages.all();
    // checked proves the update ran, since assertions inside the lambda alone cannot show that.
    EXPECT_TRUE(checked);
}

}  // namespace
