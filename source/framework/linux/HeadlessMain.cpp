// A headless run of the frame: a fixed number of frames with a fixed time
// step, a do-nothing drawing context and a trivial application.

#include "Context_DUMMY.h"

#include <framework/App.h>
#include <framework/FrameDriver.h>
#include <framework/OSInterface.h>
#include <framework/Shell.h>
#include <io/detail.h>
#include <lang/log.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace {

// Tag on this program's own log lines, such as the per-frame lines from HeadlessApp.
const char* const kTag = "dallowmere";
// One sixtieth of a second in microseconds: 1000000 / 60 = 16666.67, rounded to 16667.
const std::int64_t kStepMicros = 16667;

class ConsoleListener : public lang::log::Listener {
public:
    // Registration lasts as long as the object, so the console in main receives log lines until
    // main returns.
    ConsoleListener() { lang::log::addListener(this); }
    ~ConsoleListener() { lang::log::removeListener(this); }

    void onLogEvent(const lang::log::Event& event) override {
        const char* priority = lang::log::priorityToString(event.priority);
        if (event.tag.empty())
            std::printf("[%s]: %s\n", priority, event.message.c_str());
        else
            std::printf("[%s] (%s): %s\n", priority, event.tag.c_str(), event.message.c_str());
        // Flushed after each line so the output keeps its order even when stdout is a pipe or a
        // file.
        std::fflush(stdout);
    }
};

class HeadlessOSInterface : public framework::OSInterface {
public:
    explicit HeadlessOSInterface(framework::FrameDriver& driver) : m_driver(driver) {}

    void loadShaders(const std::string&, bool) override {}
    std::string getDefaultDataPath() override { return std::string(); }
    void setResolution(int width, int height) override {
        // The context can be null before launch; in that case only the app is told.
        if (gr::Context* context = m_driver.context()) context->reset(width, height);
        if (framework::App* app = framework::App::get()) app->resolutionChanged();
    }
    void setOrientation(gr::Context::OrientationType orientation) override {
        gr::Context* context = m_driver.context();
        // No context, or no change in orientation, means no call reaches the app.
        if (!context || context->orientation() == orientation) return;
        context->setOrientation(orientation);
        if (framework::App* app = framework::App::get()) app->orientationChanged();
    }
    void allowSleep(bool) override {}
    bool isSilentProfile() override { return false; }
    // Both update calls only pass the request to the driver; the clock in main still advances each
    // frame.
    void startUpdate() override { m_driver.requestStartUpdate(); }
    void stopUpdate() override { m_driver.requestStopUpdate(); }
    void setFullscreen(bool) override {}
    bool isFullscreen() const override { return true; }
    bool captureMouse(bool) override { return true; }
    bool isMouseCaptured() const override { return false; }
    bool setMousePosition(int, int) override { return false; }
    void setCursor(const std::string&) override {}

private:
    framework::FrameDriver& m_driver;
};

// A clock that moves only when a frame is due, so every step is the same.
class HeadlessShell : public framework::Shell {
public:
    // Time moves only through advance(), so the first tick sees 16667 and tick N sees N * 16667.
    std::int64_t currentTimeMicros() override { return m_now; }
    void advance() { m_now += kStepMicros; }

    Screen measureScreen() override {
        // Portrait-shaped, held in landscape: the context swaps the size.
        Screen screen;
        screen.width = 320;
        screen.height = 480;
        screen.orientation = gr::Context::OrientationType(1);
        return screen;
    }
    // The caller takes ownership of the new interface, which keeps a reference to the driver.
    framework::OSInterface* createOSInterface(framework::FrameDriver& driver) override {
        return new HeadlessOSInterface(driver);
    }
    void setDataRoots() override {
        io::detail::setBundlePath(executableFolder());
        io::detail::setAppdataPath(appdataFolder());
    }
    int createSurface(const framework::App::Configuration& config) override {
        // Returns the first entry of the list that is 0 or 1. With configure's {0}, the result is
        // 0; a list holding neither gives -1.
        for (int renderer : config.renderer)
            if (renderer == 0 || renderer == 1) return renderer;
        return -1;
    }
    gr::Context* createContext(gr::Context::PlatformType renderer, int width, int height,
                               gr::Context::OrientationType orientation) override {
        // Every renderer yields a DummyContext; the chosen renderer is only recorded as its
        // platform.
        return new framework::DummyContext(renderer, width, height, orientation);
    }
    void startTicks(int) override {}
    void stopTicks() override {}

private:
    static std::string executableFolder() {
        char buffer[4096];
        // readlink does not null-terminate, so the string below is built from exactly n bytes.
        const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
        // If the link cannot be read, the current folder is used instead.
        if (n <= 0) return ".";
        std::string path(buffer, size_t(n));
        const size_t slash = path.rfind('/');
        // For example, /usr/bin/game gives /usr/bin; a path with no slash gives ".".
        return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    }
    static std::string appdataFolder() {
        const char* xdg = std::getenv("XDG_DATA_HOME");
        // An empty XDG_DATA_HOME is treated as unset. With it unset and HOME set to /home/u, the
        // result is /home/u/.local/share/dallowmere.
        if (xdg && *xdg) return std::string(xdg) + "/dallowmere";
        const char* home = std::getenv("HOME");
        if (home && *home) return std::string(home) + "/.local/share/dallowmere";
        return ".";
    }

    std::int64_t m_now = 0;
};

class HeadlessApp : public framework::App {
public:
    explicit HeadlessApp(framework::OSInterface* os) : App(os) {}

    void update(float dt, gr::Context*, int) override {
        // Counts the frames that actually reached update, starting at 1.
        ++m_frame;
        lang::log::log(kTag, __FILE__, __func__, __LINE__, lang::log::INFO, "frame %d dt %.6f",
                       m_frame, double(dt));
    }

private:
    int m_frame = 0;
};

bool parseFrames(const char* text, int* frames) {
    // strtol sets errno only on failure, so errno is cleared first to tell a range error from an
    // earlier one.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // Rejects an empty argument, trailing text ("12x" leaves end at 'x'), negative values and
    // anything above 100000000, which also keeps the value within int.
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 100000000) return false;
    *frames = int(value);
    return true;
}

int usage(const char* program) {
    // Status 2 marks a misuse of the command line, as the bad --frames value in main does.
    std::fprintf(stderr, "usage: %s [--frames N]\n", program);
    return 2;
}

}  // namespace

namespace framework {

void configure(App::Configuration& config, OSInterface&) {
    config.name = "dallowmere";
    config.autoOrientations = {gr::Context::OrientationType(1), gr::Context::OrientationType(3)};
    // The only renderer offered is 0, which HeadlessShell::createSurface accepts.
    config.renderer = {gr::Context::PlatformType(0)};
}

App* init(OSInterface* os, gr::Context*) {
    return new HeadlessApp(os);
}

}  // namespace framework

int main(int argc, char** argv) {
    // Runs 60 frames when no --frames is given; --frames 0 still launches and terminates without a
    // tick.
    int frames = 60;
    for (int i = 1; i < argc; ++i) {
        // A --frames with no value after it, or any other argument, ends in the usage message.
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            if (!parseFrames(argv[++i], &frames)) {
                std::fprintf(stderr, "%s: --frames needs a whole number from 0 up, not \"%s\"\n",
                             argv[0], argv[i]);
                return 2;
            }
        } else {
            return usage(argv[0]);
        }
    }

    // Declared before the shell and driver, so the console outlives them and receives their last
    // log lines.
    ConsoleListener console;
    HeadlessShell shell;
    framework::FrameDriver driver(shell);
    try {
        driver.launch();
        driver.becomeActive();
        for (int i = 0; i < frames; ++i) {
            // The clock moves before each tick, so every tick sees a step of kStepMicros.
            shell.advance();
            driver.tick();
            // A quit request stops the loop early; its exit code is read below.
            if (framework::App* app = driver.app(); app && app->quitRequested()) break;
        }
        // The code is read before the driver resigns and terminates, and is 0 when there is no
        // app.
        const int code = driver.app() ? driver.app()->exitCode() : 0;
        driver.resignActive();
        driver.terminate();
        return code;
    } catch (const std::exception& e) {
        // Any std::exception from launch, a tick or terminate is logged under kTag and ends the
        // program with status 1.
        lang::log::log(kTag, __FILE__, __func__, __LINE__, lang::log::ERROR, "%s", e.what());
        return 1;
    }
}
