#pragma once

// Helpers for running the Linux shell in tests: a private folder, a log
// listener that keeps the messages, pictures read back from PNG files, and an
// application that also records resolution and orientation changes.

#include "Fakes.h"

#include <framework/linux/LinuxShell.h>
#include <img/ImageReader.h>
#include <io/FileInputStream.h>
#include <lang/log.h>

#include <gtest/gtest.h>

#include <ftw.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace shelltest {

// A new folder under the test's temporary directory, removed with its content.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = ::testing::TempDir() + "kbshell-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data())) m_path = buffer.data();
        EXPECT_FALSE(m_path.empty()) << "mkdtemp failed for " << pattern;
    }
    ~TempFolder() {
        if (!m_path.empty()) nftw(m_path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    static int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
        return remove(path);
    }
    std::string m_path;
};

// Keeps every log message while it is registered.
class LogCapture : public lang::log::Listener {
public:
    LogCapture() { lang::log::addListener(this); }
    ~LogCapture() { lang::log::removeListener(this); }

    void onLogEvent(const lang::log::Event& event) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_messages.push_back(event.message);
    }
    bool contains(const std::string& text) const {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const std::string& message : m_messages)
            if (message.find(text) != std::string::npos) return true;
        return false;
    }
    std::string all() const {
        std::lock_guard<std::mutex> guard(m_lock);
        std::string text;
        for (const std::string& message : m_messages) text += message + "\n";
        return text;
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_messages;
};

struct RGBA {
    int r, g, b, a;
    bool operator==(const RGBA& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

inline std::ostream& operator<<(std::ostream& out, const RGBA& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    RGBA at(int x, int y) const {
        const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
        return RGBA{p[0], p[1], p[2], p[3]};
    }
};

inline Picture readPNG(const std::string& path) {
    lang::Ptr<io::InputStream> in = new io::FileInputStream(path);
    lang::Ptr<img::ImageReader> reader = new img::ImageReader(in, io::FILEFORMAT_PNG);
    Picture picture;
    picture.width = reader->surfaceWidth();
    picture.height = reader->surfaceHeight();
    picture.rgba.resize(size_t(picture.width) * size_t(picture.height) * 4);
    reader->readSurface(picture.rgba.data(), picture.width * 4, picture.width, picture.height,
                        gr::SurfaceFormat::SURFACE_A8B8G8R8, nullptr, gr::SurfaceFormat());
    return picture;
}

inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// The fakes' application, also writing the calls that the shell adds.
class ShellApp : public fakes::App {
public:
    ShellApp(fakes::Log& log, framework::OSInterface* os) : fakes::App(log, os), m_log(log) {}

    void resolutionChanged() override { m_log.push_back("resolutionChanged"); }
    void orientationChanged() override { m_log.push_back("orientationChanged"); }
    void mouseWheel(int delta) override { m_log.push_back("mouseWheel " + std::to_string(delta)); }

private:
    fakes::Log& m_log;
};

// Runs the shell over ShellApp: configure and onUpdate are the test's say.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The shell keeps a signal ignored at its start, and the tests raise
        // them: one that the tests were started with ignored (under nohup,
        // as a script's background job) is heard while a test runs.
        for (size_t i = 0; i < sizeof(kHeard) / sizeof(kHeard[0]); ++i) {
            sigaction(kHeard[i], nullptr, &m_signals[i]);
            if (m_signals[i].sa_handler == SIG_IGN) signal(kHeard[i], SIG_DFL);
        }
        fakes::configureHook = [this](framework::App::Configuration& config,
                                      framework::OSInterface&) {
            config.autoOrientations = {gr::Context::ORIENTATION_LANDSCAPE_HOME_RIGHT,
                                       gr::Context::ORIENTATION_LANDSCAPE_HOME_LEFT};
            config.renderer = {gr::Context::PLATFORM_GLES1};
            if (configure) configure(config);
        };
        fakes::initHook = [this](framework::OSInterface* os, gr::Context*) {
            app = new ShellApp(log, os);
            app->onUpdate = [this] {
                ++updates;
                dts.push_back(app->dts.back());
                if (onUpdate) onUpdate();
            };
            return app;
        };
    }
    void TearDown() override {
        fakes::configureHook = nullptr;
        fakes::initHook = nullptr;
        for (size_t i = 0; i < sizeof(kHeard) / sizeof(kHeard[0]); ++i)
            sigaction(kHeard[i], &m_signals[i], nullptr);
    }

    // Headless, three frames, saves in the test's folder.
    framework::LinuxShell::Options headless() const {
        framework::LinuxShell::Options options;
        options.mode = framework::LinuxShell::HEADLESS;
        options.frames = 3;
        options.saveFolder = folder / "save";
        return options;
    }

    int run(const framework::LinuxShell::Options& options) {
        framework::LinuxShell current(options);
        shell = &current;
        const int status = current.run();
        shell = nullptr;
        return status;
    }

    // The log without the per-frame updates and the touch cancels that
    // every activate brings.
    std::vector<std::string> calls() const {
        std::vector<std::string> result;
        for (const std::string& line : log)
            if (line != "update 3" && line != "touchCancel") result.push_back(line);
        return result;
    }

    static constexpr int kHeard[] = {SIGHUP, SIGINT, SIGTERM};
    struct sigaction m_signals[sizeof(kHeard) / sizeof(kHeard[0])];
    TempFolder folder;
    LogCapture messages;
    fakes::Log log;
    // Deleted by the shell when it terminates.
    ShellApp* app = nullptr;
    framework::LinuxShell* shell = nullptr;
    int updates = 0;
    // The step of each update, over every run of the test.
    std::vector<float> dts;
    std::function<void(framework::App::Configuration&)> configure;
    std::function<void()> onUpdate;
};

}  // namespace shelltest
