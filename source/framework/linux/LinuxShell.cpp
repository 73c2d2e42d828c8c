#include <framework/linux/LinuxShell.h>

#include <audio/OpenAL/AudioDeviceFactory.h>
#include <framework/App.h>
#include <framework/linux/AppDataLock.h>
#include <framework/linux/AudioRecorder.h>
#include <framework/linux/LinuxOSInterface.h>
#include <framework/linux/Overlay.h>
#include <framework/linux/Replay.h>
#include <framework/linux/ReplayRecorder.h>
#include <framework/linux/SDLInput.h>
#include <framework/linux/SDLWebViewHost.h>
#include <framework/linux/SDLWindow.h>
#include <gr/GraphicsException.h>
#include <gr/SurfaceFormat.h>
#include <gr/gl/gles1.h>
#include <gr/gl/gles2.h>
#include <img/ImageWriter.h>
#include <io/ByteArrayOutputStream.h>
#include <io/IOException.h>
#include <io/detail.h>
#include <lang/Format.h>
#include <lang/Termination.h>
#include <lang/log.h>
#include <lang/string.h>
#include <pf/linux/LocalNotificationsImpl.h>
#include <pf/linux/NotificationCenter.h>
#include <pf/linux/WebViewHost.h>

#include "SDLLibrary.h"
#include "X11Display.h"

#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>

namespace framework {

LinuxShell* LinuxShell::sm_current = nullptr;

namespace {

const char* const kTag = "Shell";

// The signal that ends the run, and when it came (CLOCK_MONOTONIC, in
// microseconds): a signal may reach any thread, so two handlers can run at
// once, and the first to store its time is the first signal.
std::atomic<int> s_signal(0);
std::atomic<std::int64_t> s_firstSignalAt(0);
static_assert(std::atomic<std::int64_t>::is_always_lock_free, "a signal handler stores the time");
// GNU timeout and job runners signal the process and then its group: copies
// that come within this time of the first are the first.
const std::int64_t kSecondRequestMicros = 1000000;

// A hang-up (a closed terminal, a dropped session) ends the run as SIGTERM
// does.
const int kSignals[] = {SIGHUP, SIGINT, SIGTERM};
const size_t kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);

// What a signal writes, made before it can come: the handler may only
// write. Each step of the run's end has lines of its own for a second
// signal, made once and then handed to the handler, which takes the step's
// number from an atomic.
struct Line {
    char text[320];
    size_t length;
};
// The start, the saves, and each output written after them: the sound
// recording, the recorded replay, the screenshot of the last frame and the
// summary.
const int kSteps = 6;
Line s_lines[kSteps][kSignalCount];
// What the first signal says: that the run ends, and how to end it at once.
Line s_firstLines[kSignalCount];
std::atomic<int> s_step(0);
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the step");
// Where the console writes.
int s_console = STDOUT_FILENO;

void writeLine(const Line (&lines)[kSignalCount], int signal) {
    for (size_t i = 0; i < kSignalCount; ++i)
        if (kSignals[i] == signal) {
            const ssize_t written = write(s_console, lines[i].text, lines[i].length);
            (void)written;
        }
}

void makeLine(Line& line, const char* priority, const std::string& text) {
    const int n = std::snprintf(line.text, sizeof(line.text), "[%s] (%s): %s\n", priority, kTag,
                                text.c_str());
    line.length = std::min(size_t(std::max(n, 0)), sizeof(line.text) - 1);
}

std::int64_t monotonicMicros() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Never 0, which stands for no signal yet.
    return std::max<std::int64_t>(1, std::int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000);
}

void onSignal(int signal) {
    const std::int64_t now = monotonicMicros();
    std::int64_t first = 0;
    if (s_firstSignalAt.compare_exchange_strong(first, now)) {
        s_signal.store(signal);
        // A script that does not end by itself is stopped at its next check,
        // and an output that waits for its reader is not written.
        lang::Termination::request();
        io::detail::stopWaiting();
        writeLine(s_firstLines, signal);
        return;
    }
    // A closed terminal hangs up twice, by the shell and by the system as the
    // session ends: only a person's second SIGINT or SIGTERM insists, and
    // only once it is not a copy of the first.
    if (signal == SIGHUP || now - first < kSecondRequestMicros) return;
    // The first is still being honoured, and may never be (a script can
    // spend minutes inside one C function): this one ends the process.
    writeLine(s_lines[s_step.load(std::memory_order_acquire)], signal);
    _exit(128 + signal);
}

// Makes the lines of a step, then hands them to the handler.
void publishLines(int step, const std::string& end) {
    // A step's lines are never made again while the handler may read them.
    if (step >= kSteps) return;
    for (size_t i = 0; i < kSignalCount; ++i)
        makeLine(s_lines[step][i], lang::log::priorityToString(lang::log::ERROR),
                 "Signal " + std::to_string(kSignals[i]) + " (" + strsignal(kSignals[i]) +
                     ") again before the run could end: the program ends at once" + end);
    s_step.store(step, std::memory_order_release);
}

// The signals end the loop, which then terminates in order; the handlers
// that were there before come back afterwards. A signal that was ignored
// when the program started (nohup, a background job of a script) stays
// ignored, as the caller asked.
class SignalGuard {
public:
    explicit SignalGuard(int console) {
        s_signal = 0;
        s_firstSignalAt = 0;
        lang::Termination::clear();
        s_console = console;
        publishLines(0, ", and the game did not save");
        for (size_t i = 0; i < kSignalCount; ++i)
            makeLine(s_firstLines[i], lang::log::priorityToString(lang::log::INFO),
                     "Signal " + std::to_string(kSignals[i]) + " (" + strsignal(kSignals[i]) +
                         "): the run ends in order; SIGINT or SIGTERM a second or more after "
                         "it ends the program at once");
        struct sigaction action;
        std::memset(&action, 0, sizeof(action));
        action.sa_handler = onSignal;
        // One handler at a time in a thread: a second signal that came while
        // the first was being delivered would otherwise run inside it.
        sigemptyset(&action.sa_mask);
        for (int signal : kSignals) sigaddset(&action.sa_mask, signal);
        for (size_t i = 0; i < kSignalCount; ++i) {
            m_installed[i] =
                sigaction(kSignals[i], nullptr, &m_old[i]) == 0 && m_old[i].sa_handler != SIG_IGN;
            if (m_installed[i])
                sigaction(kSignals[i], &action, nullptr);
            else
                lang::log::log(kTag, __FILE__, __FUNCTION__, __LINE__, lang::log::DEBUG,
                               "Signal %d (%s) was ignored when the program started: it stays "
                               "ignored",
                               kSignals[i], strsignal(kSignals[i]));
        }
    }
    ~SignalGuard() {
        for (size_t i = 0; i < kSignalCount; ++i)
            if (m_installed[i]) sigaction(kSignals[i], &m_old[i], nullptr);
        lang::Termination::clear();
    }
    SignalGuard(const SignalGuard&) = delete;
    SignalGuard& operator=(const SignalGuard&) = delete;

private:
    struct sigaction m_old[kSignalCount];
    bool m_installed[kSignalCount];
};

std::string signalText(int signal) {
    return "signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
}

std::string errorText() {
    return std::strerror(errno);
}

std::int64_t steadyMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

bool isFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string parentFolder(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string executableFolder() {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0)
        throw io::IOException(
            lang::Format("Cannot find the program's own folder: {0}", errorText()));
    return parentFolder(std::string(buffer, size_t(n)));
}

std::string saveFolderOf(const LinuxShell::Options& options) {
    if (!options.saveFolder.empty()) return options.saveFolder;
    const std::string data = io::detail::userFolder("XDG_DATA_HOME", ".local/share");
    if (!data.empty()) return data + "/" + options.game;
    throw io::IOException(
        lang::Format("There is no folder for saves: neither $XDG_DATA_HOME nor $HOME is an "
                     "absolute path; give one with --save"));
}

// Like mkdir -p; folders made here are private to the user, as the XDG
// rules ask for the data home.
void makeFolders(const std::string& path) {
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string part = path.substr(0, end);
        if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            throw io::IOException(
                lang::Format("Cannot make the save folder {0}: {1}", path, errorText()));
        if (end == std::string::npos) break;
    }
    if (!isFolder(path))
        throw io::IOException(lang::Format("The save folder {0} is not a folder", path));
}

// One slash between, also after the root.
std::string inFolder(const std::string& folder, const std::string& name) {
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string bundleRootFor(const LinuxShell::Options& options) {
    return options.dataFolder.empty()
               ? executableFolder()
               : LinuxShell::bundleRootOf(options.dataFolder, options.dataName);
}

}  // namespace

std::string LinuxShell::bundleRootOf(const std::string& folder, const std::string& dataName) {
    char* real = realpath(folder.c_str(), nullptr);
    if (!real)
        throw io::IOException(
            lang::Format("The data folder {0} cannot be opened: {1}", folder, errorText()));
    const std::string path = real;
    std::free(real);
    if (!isFolder(path))
        throw io::IOException(lang::Format("The data folder {0} is not a folder", folder));
    if (isFolder(inFolder(path, dataName))) return path;
    if (baseName(path) == dataName) return parentFolder(path);
    throw io::IOException(
        lang::Format("The data folder {0} is neither the game's data folder nor holds it: expected "
                     "a folder named {1}, or one that holds {1} ({2} is missing)",
                     folder, dataName, inFolder(folder, dataName)));
}

LinuxShell::LinuxShell(const Options& options)
    : m_options(options),
      m_size(options.size.value_or(DEFAULT_SIZE)),
      m_orientation(options.orientation.value_or(DEFAULT_ORIENTATION)),
      m_driver(*this),
      m_appInput(*this) {
    if (sm_current) throw lang::Exception(lang::Format("Only one shell can run at a time"));
    sm_current = this;
    if (!m_options.recordReplayFile.empty()) {
        m_replayRecorder.reset(new ReplayRecorder());
        m_appInput.setRecorder(m_replayRecorder.get());
    }
}

LinuxShell::~LinuxShell() {
    if (m_driver.launched()) m_driver.terminate();
    releaseSurface();
    m_input.reset();
    m_window.reset();
    if (sm_current == this) sm_current = nullptr;
}

int LinuxShell::run() {
    SignalGuard signals(writesToStandardOutput(m_options) ? STDERR_FILENO : STDOUT_FILENO);
    AppDataLock appdataLock;
    bool started = false;
    // A run that fails before the game drew a frame has nothing to record,
    // and writes over no recording, screenshot or sound file.
    bool startFailed = false;
    std::string end;
    try {
        // Before anything reads or writes the app-data folder: a second copy
        // of the game leaves it as it is.
        if (!lockAppData(appdataLock)) return 1;
        // The web views' toolkit, once it starts, must not end the process
        // when its display goes: the run ends in order, as for the window's.
        pf::WebViewHost::setToolkitWatcher(&x11::watchToolkit);
        if (!m_options.replayFile.empty())
            m_replay.reset(new Replay(Replay::readFile(m_options.replayFile)));
        takeReplayScreen();
        chooseMode();
        // Nobody listens to a run without a window: it opens no sound card
        // unless the environment names one (a recording has a device of its own).
        if (!m_window) audio::useNullBackEndUnlessChosen();
        // Outputs open their device as the game makes them: the recorder's
        // must be in place before.
        if (!m_options.audioFile.empty() && !m_window) m_recorder.reset(new AudioRecorder());
        m_driver.launch();
        started = true;
        setActive(true);
        if (!m_options.url.empty()) m_driver.openUrl(m_options.url);
        end = loop();
    } catch (const std::exception& e) {
        if (s_signal && lang::Termination::isStop(e)) {
            // The signal stopped a script that did not end: the run ends in
            // order, as for any signal.
            m_endSignal = s_signal;
            end = signalText(m_endSignal) + ", which stopped the frame: " + e.what();
        } else {
            // Applications build themselves in their first frames (the
            // game, then its level): the start is through once one is drawn.
            startFailed = m_summary.firstFrameMillis() < 0.;
            lang::log::log(kTag, __FILE__, __FUNCTION__, __LINE__, lang::log::ERROR,
                           startFailed ? "Start-up failed: %s" : "The run failed: %s", e.what());
            if (startFailed) m_summary.startFailed();
            m_failed = true;
        }
    }
    if (m_replay && started && !m_failed) m_replay->warnUnplayed(m_frame);
    // A signal before the end the run was given leaves half a run, which
    // its status and summary must not pass off as a whole one.
    const long long ownEnd = ownLastFrame();
    const bool cutShort = m_endSignal && ownEnd >= 0 && m_frame < ownEnd;
    if (cutShort) {
        m_summary.cutShort(m_endSignal, ownEnd);
        end += "; cut short at frame " + std::to_string(m_frame) + ", before the end at frame " +
               std::to_string(ownEnd);
    }
    if (!end.empty())
        lang::log::log(kTag, __FILE__, __FUNCTION__, __LINE__, lang::log::INFO, "The run ends: %s",
                       end.c_str());
    // Taken before the view goes with the game; written after the saves, as
    // the other outputs are.
    Picture last;
    if (started && !startFailed && takesLastFrame()) last = lastFrame();

    const App* app = m_driver.app();
    const int code = cutShort                      ? 128 + m_endSignal
                     : app && app->quitRequested() ? app->exitCode()
                                                   : 0;
    // Terminating deletes the application, which saves: a save that fails
    // there fails the run.
    const unsigned failedSaves = io::detail::failedSaves();
    const bool launched = m_driver.launched();
    if (launched) m_driver.terminate();
    m_active = false;
    if (io::detail::failedSaves() != failedSaves) {
        lang::log::log(kTag, __FILE__, __FUNCTION__, __LINE__, lang::log::ERROR,
                       "The final save failed: the run ends with status 1");
        m_failed = true;
        m_saves = SAVE_FAILED;
    } else if (launched) {
        m_saves = SAVED;
    }
    tellSecondSignal();

    pf::WebViewHost::setToolkitWatcher(nullptr);

    auto notStarted = [](const char* what, const std::string& path) {
        lang::log::log(kTag, __FILE__, __FUNCTION__, __LINE__, lang::log::INFO,
                       "No %s was written to %s: the run did not start", what, path.c_str());
    };
    if (m_recorder) {
        if (startFailed)
            notStarted("sound recording", m_options.audioFile);
        else
            writeAudio();
        tellSecondSignal();
    }
    if (m_replayRecorder) {
        if (startFailed)
            notStarted("replay", m_options.recordReplayFile);
        else
            writeReplay();
        tellSecondSignal();
    }
    if (!last.rgba.empty()) {
        writeLastFrame(last);
        tellSecondSignal();
    }
    if (startFailed && !m_options.screenshotFile.empty())
        notStarted("screenshot", m_options.screenshotFile);
    else if (started)
        for (long long frame : m_options.screenshotFrames)
            if (frame > m_frame) {
                lang::log::log(kTag, __FILE__, __FUNCTION__, __LINE__, lang::log::ERROR,
                               "No screenshot of frame %lld: the run ended after %s", frame,
                               counted(m_frame, "frame").c_str());
                m_failed = true;
            }
    finishSummary(m_failed ? 1 : code);
    tellSecondSignal();
    return m_failed ? 1 : code;
}

void LinuxShell::tellSecondSignal() const {
    const char* saves = m_saves == SAVED         ? "the game saved"
                        : m_saves == SAVE_FAILED ? "the game's final save failed"
                                                 : "the game did not save";
    std::vector<std::string> unwritten;
    const size_t shots = m_options.screenshotFile.empty()
                             ? 0
                             : std::max<size_t>(1, m_options.screenshotFrames.size());
    if (m_screenshotsWritten < shots)
        unwritten.push_back(shots == 1 ? "the screenshot"
                                       : std::to_string(shots - m_screenshotsWritten) + " of the " +
                                             std::to_string(shots) + " screenshots");
    if (m_recorder && !m_audioWritten) unwritten.push_back("the sound recording");
    if (m_replayRecorder && !m_replayWritten) unwritten.push_back("the recorded replay");
    if (!m_options.summaryFile.empty() && !m_summaryWritten) unwritten.push_back("the summary");
    if (unwritten.empty()) return publishLines(s_step.load() + 1, std::string(", and ") + saves);
    publishLines(s_step.load() + 1, std::string("; ") + saves + ", and " +
                                        lang::string::listed(unwritten) +
                                        (unwritten.size() > 1 ? " were" : " was") + " not written");
}

void LinuxShell::finishSummary(int status) {
    const std::string text = m_summary.text(m_frame, status);
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lang::log::log(kTag, __FILE__, __FUNCTION__, __LINE__, lang::log::INFO, "Run summary: %s",
                       text.substr(start, end - start).c_str());
    if (m_options.summaryFile.empty()) return;
    try {
        io::detail::replaceFile(m_options.summaryFile, text.data(), text.size());
        m_summaryWritten = true;
    } catch (const std::exception& e) {
        lang::log::log(kTag, __FILE__, __FUNCTION__, __LINE__, lang::log::ERROR,
                       "The summary was not written to %s: %s", m_options.summaryFile.c_str(),
                       e.what());
        m_failed = true;
    }
}

void LinuxShell::writeAudio() {
    try {
        const std::vector<unsigned char> wav = m_recorder->wavFile();
        io::detail::replaceFile(m_options.audioFile, wav.data(), wav.size());
        m_audioWritten = true;
        lang::log::log(kTag, __FILE__, __FUNCTION__, __LINE__, lang::log::INFO,
                       "Sound of %s written to %s", counted(m_frame, "frame").c_str(),
                       m_options.audioFile.c_str());
    } catch (const std::exception& e) {
        lang::log::log(kTag, __FILE__, __FUNCTION__, __LINE__, lang::log::ERROR,
                       "The sound recording was not written to %s: %s", m_options.audioFile.c_str(),
                       e.what());
        m_failed = true;
    }
}

void LinuxShell::writeReplay() {
    const std::string& file = m_options.recordReplayFile;
    std::string comment = "What the game was handed in a run of " + counted(m_frame, "frame") +
                          (m_window ? " in a window" : "") +
                          ", for --replay: play it\nwith the same data, from the saves the run "
                          "began with.";
    // Which level and attempt it played, for whoever keeps it.
    const auto reports = m_summary.reports();
    if (!reports.empty()) comment += "\nThe game reported, at the run's end:";
    for (const auto& report : reports) comment += "\n  " + report.first + ": " + report.second;
    try {
        const std::string text = m_replayRecorder->text(m_frame, comment);
        io::detail::replaceFile(file, text.data(), text.size());
        m_replayWritten = true;
        lang::log::log(kTag, __FILE__, __FUNCTION__, __LINE__, lang::log::INFO,
                       "Replay of %s written to %s", counted(m_frame, "frame").c_str(),
                       file.c_str());
        m_replayRecorder->warnDifferences(file);
    } catch (const std::exception& e) {
        lang::log::log(kTag, __FILE__, __FUNCTION__, __LINE__, lang::log::ERROR,
                       "The replay was not written to %s: %s", file.c_str(), e.what());
        m_failed = true;
    }
}

void LinuxShell::takeReplayScreen() {
    if (!m_replay || !m_replay->screen()) return;
    const Replay::Screen& screen = *m_replay->screen();
    if (!m_options.size) m_size = Size{screen.width, screen.height};
    if (!m_options.orientation) m_orientation = gr::Context::OrientationType(screen.orientation);
}

void LinuxShell::matchReplayScreen(int width, int height, int orientation) {
    const Replay::Screen screen{width, height, orientation};
    if (m_replayRecorder) m_replayRecorder->setScreen(screen);
    if (!m_replay || !m_replay->screen()) return;
    const Replay::Screen& from = *m_replay->screen();
    m_replay->mapTo(screen);
    auto screenText = [](const Replay::Screen& s) {
        return std::to_string(s.width) + " x " + std::to_string(s.height) + " (orientation " +
               std::to_string(s.orientation) + ")";
    };
    const int multiple = m_replay->multipleIn(screen);
    const bool exact = m_replay->playsAsRecorded(screen);
    const bool exactMultiple = m_replay->positionsExactIn(screen);
    const std::string times = std::to_string(multiple) + " times each";
    std::string what;
    if (from != screen && exact) {
        what = "its positions are mapped to this run's " + screenText(screen) + ", " + times +
               ", which is exact: a game whose view scales with its screen sees them as on the "
               "recording's";
    } else if (from != screen) {
        std::vector<std::string> why;
        if (multiple == 0)
            why.push_back(
                "its positions reach the game otherwise (each axis scaled by the ratio of the "
                "sizes, rounded to whole pixels)");
        else if (!exactMultiple)
            why.push_back("its positions are mapped exactly, " + times +
                          ", but a game's arithmetic at " + std::to_string(multiple) +
                          " times its scale can round them otherwise");
        // This shell never turns the picture: an orientation is the game's to
        // know, and moves no position. A game that does not start in the
        // orientation asked for turns the screen to one it does, which swaps
        // its width and height.
        const bool turned = m_orientation != orientation;
        const std::string positions = !exactMultiple ? ""
                                      : multiple == 1
                                          ? " (its positions stay as they are)"
                                          : " (its positions are mapped exactly, " + times + ")";
        if (turned)
            why.push_back("the game turned orientation " + std::to_string(m_orientation) + " to " +
                          std::to_string(orientation) + positions);
        else if (from.orientation != orientation)
            why.push_back("the game is told another orientation" + positions);
        what = "on this run's " + screenText(screen) + " " + lang::string::listed(why) +
               ", so it may play otherwise; ";
        if (turned && m_orientation == from.orientation) {
            what += "this game does not start in orientation " + std::to_string(m_orientation) +
                    ": no run plays it as recorded";
        } else {
            auto sizeOption = [&](int k) {
                return "--size " + std::to_string(k * from.width) + "x" +
                       std::to_string(k * from.height) + " --orientation " +
                       std::to_string(from.orientation);
            };
            what += "play it on its own screen (" + sizeOption(1) + ")";
            if (2 * std::max(from.width, from.height) <= Replay::MAX_SCREEN)
                what += " or one 2, 4, 8, ... times its size (" + sizeOption(2) + ")";
        }
    } else if (!m_options.size && !m_options.orientation) {
        what = "the run takes it, as neither --size nor --orientation says otherwise";
    } else if (!m_options.size) {
        what = "the run takes its size, as --size does not say otherwise";
    } else if (!m_options.orientation) {
        what = "the run takes its orientation, as --orientation does not say otherwise";
    } else {
        return;
    }
    lang::log::log(kTag, __FILE__, __FUNCTION__, __LINE__,
                   exact ? lang::log::INFO : lang::log::WARNING,
                   "%s was recorded on a screen of %s: %s", m_replay->name().c_str(),
                   screenText(from).c_str(), what.c_str());
}

long long LinuxShell::ownLastFrame() const {
    if (m_options.frames >= 0) return m_options.frames;
    // A window without an end line hands the game over to the player.
    if (m_replay && (!m_window || m_replay->end())) return m_replay->lastFrame();
    return -1;
}

bool LinuxShell::playReplay(std::string* why) {
    if (!m_replay || !m_driver.ticking()) return true;
    m_replay->deliver(m_frame + 1, m_appInput, m_window != nullptr);
    // --frames ends the run, or the player takes it over.
    if (m_options.frames >= 0 || ownLastFrame() < 0 || m_frame < m_replay->lastFrame()) return true;
    *why = m_replay->end() ? "the run recorded in " + m_replay->name() + " ended here"
                           : "the " + std::to_string(Replay::SETTLE_FRAMES) +
                                 " frames after the last line of " + m_replay->name() + " (frame " +
                                 std::to_string(m_replay->lastNamedFrame()) + ") were played";
    return false;
}

void LinuxShell::chooseMode() {
    std::string why;
    if (m_options.mode != HEADLESS) {
        std::unique_ptr<SDLWindow> window(new SDLWindow());
        if (window->start(&why)) {
            m_window = std::move(window);
            m_input.reset(new SDLInput(*this));
            return;
        }
        if (m_options.mode == WINDOWED)
            throw gr::GraphicsException(lang::Format("No window can be opened: {0}", why));
    }
    // Nothing shows a headless run: one that was not asked for, or that has
    // no end of its own, says how it will end.
    if (m_options.mode == HEADLESS && m_options.frames >= 0) return;
    std::string end =
        "until the game quits or a signal ends it (Ctrl-C); --frames N ends it after N frames";
    if (m_options.frames >= 0)
        end = "for " + counted(m_options.frames, "frame");
    else if (m_replay && m_replay->end())
        end = "until the end of the replay " + m_replay->name() + " (frame " +
              std::to_string(m_replay->lastFrame()) + ")";
    else if (m_replay)
        end = "until the end of the replay " + m_replay->name() + " (frame " +
              std::to_string(m_replay->lastFrame()) + ": it has no end line, so the run goes " +
              std::to_string(Replay::SETTLE_FRAMES) + " frames past its last, " +
              std::to_string(m_replay->lastNamedFrame()) + ")";
    if (m_options.mode == HEADLESS)
        lang::log::log(kTag, __FILE__, __FUNCTION__, __LINE__, lang::log::INFO,
                       "Running headless %s", end.c_str());
    else
        lang::log::log(kTag, __FILE__, __FUNCTION__, __LINE__, lang::log::INFO,
                       "No display to open a window on (%s): running headless %s", why.c_str(),
                       end.c_str());
}

std::string LinuxShell::loop() {
    for (;;) {
        if (s_signal) {
            m_endSignal = s_signal;
            return signalText(m_endSignal);
        }
        if (m_endRequested) return m_endReason;
        const App* app = m_driver.app();
        if (app && app->quitRequested()) {
            const std::string quit =
                "the game quit with exit status " + std::to_string(app->exitCode());
            // A game leaves on the back key as it comes or in the next frame.
            const bool onBackKey = !m_backKey.empty() && m_frame - m_backKeyFrame <= 1;
            return onBackKey ? m_backKey + " was pressed and " + quit : quit;
        }
        if (m_options.frames >= 0 && m_frame >= m_options.frames)
            return "the " + counted(m_options.frames, "frame") + " asked for " +
                   (m_options.frames == 1 ? "was" : "were") + " played";
        std::string lost;
        if (displayLost(&lost)) return lost;
        deliverNotifications();
        // Web pages, their processes and windows run on the main context.
        pf::WebViewHost::pump();

        if (m_window) {
            waitForEvents();
            if (m_endRequested || s_signal || displayLost(nullptr) ||
                !(m_driver.ticking() || overlayBusy()))
                continue;
            const std::int64_t now = steadyMicros();
            if (now < m_nextTick) continue;
            // The replay's frames take its steps, as headless, and are shown
            // at real time; the player's follow the clock.
            const bool replayed = replayKeepsTime();
            std::string ended;
            if (!playReplay(&ended)) return ended;
            // Never back: an activation may have read the clock since.
            m_now = replayed ? m_now + frameStep() : std::max(m_now, now + m_clockOffset);
            refresh();
            if (replayed) {
                // No sooner than its step after this one, however late this
                // was; the player's clock goes on from here.
                m_nextTick = now + (replayKeepsTime() ? frameStep() : tickPeriod());
                m_clockOffset = m_now - now;
                continue;
            }
            // A late frame is not made up for: the next one is a period on.
            m_nextTick += tickPeriod();
            if (m_nextTick <= now) m_nextTick = now + tickPeriod();
        } else {
            std::string ended;
            if (!playReplay(&ended)) return ended;
            if (!m_driver.ticking()) {
                if (!overlayBusy())
                    return "the game stopped its frame loop, and nothing can start it again "
                           "without a window";
                // The overlay's video runs on the wall clock.
                std::this_thread::sleep_for(std::chrono::microseconds(tickPeriod()));
            }
            m_now += frameStep();
            refresh();
        }
    }
}

bool LinuxShell::displayLost(std::string* why) const {
    // Headless, the display is the web views' alone.
    std::string what;
    if (!(m_window ? m_window->lost(&what) : x11::lost(&what))) return false;
    if (why) *why = (m_window ? "the window is lost: " : "the web views' display is lost: ") + what;
    return true;
}

bool LinuxShell::overlayBusy() const {
    const Overlay* overlay = Overlay::current();
    return overlay && overlay->overlayBusy();
}

void LinuxShell::refresh() {
    if (Overlay* overlay = Overlay::current()) overlay->overlayRefresh(currentTimeMicros());
    if (m_driver.ticking()) {
        runFrame();
        return;
    }
    // The game's loop is held: the overlay's frame alone, drawn when presented.
    const Overlay* overlay = Overlay::current();
    gr::Context* context = m_driver.context();
    if (!overlay || !overlay->overlayShown() || !context) return;
    m_presented = false;
    context->clear(0xFF000000, true, true, false);
    context->present();
    viewDrawn(m_frame, true);
}

void LinuxShell::waitForEvents() {
    int timeout = 50;
    if (m_driver.ticking() || overlayBusy()) {
        const std::int64_t wait = m_nextTick - steadyMicros();
        timeout = wait <= 0 ? 0 : int(std::min<std::int64_t>((wait + 999) / 1000, 50));
    }
    SDL_Event event;
    const SDLLibrary& sdl = *SDLLibrary::get();
    if (!sdl.WaitEventTimeout(&event, timeout)) return;
    do {
        if (!m_input->handle(event))
            requestEnd(event.type == SDL_QUIT ? "the desktop asked the program to quit"
                                              : "the window was closed");
    } while (!m_endRequested && sdl.PollEvent(&event));
}

void LinuxShell::deliverNotifications() {
    using Notifications = pf::LocalNotifications::LocalNotificationsImpl;
    for (const pf::ScheduledNotification& notification :
         pf::NotificationCenter::current().takeDue())
        if (const char* eventName = Notifications::getEventName(&notification)) {
            Notifications::notifyListeners(eventName);
            if (m_replayRecorder)
                m_replayRecorder->differs(m_frame + 1,
                                          "local notifications come by the wall clock");
        }
}

void LinuxShell::runFrame() {
    if (m_replayRecorder)
        m_replayRecorder->step(m_frame + 1, m_now - m_driver.lastTime(), tickPeriod());
    m_presented = false;
    m_summary.frameStarted();
    try {
        m_driver.tick();
    } catch (...) {
        viewDrawn(m_frame + 1, false);
        throw;
    }
    m_summary.frameEnded(m_presented);
    ++m_frame;
    viewDrawn(m_frame, true);
    tellReports();
    if (m_replayRecorder && m_window && m_driver.updateStopped())
        m_replayRecorder->differs(m_frame,
                                  "the game held its frame loop, which headless runs "
                                  "cannot wait out");
    if (m_recorder) m_recorder->advanceTo(currentTimeMicros());
    if (!screenshotWanted(m_frame)) return;
    const std::string path =
        screenshotPath(m_options.screenshotFile, m_frame, m_options.screenshotFrames.size() > 1);
    // The view still holds an older picture, or none: that is no screenshot
    // of this frame.
    if (!m_presented) {
        lang::log::log(kTag, __FILE__, __FUNCTION__, __LINE__, lang::log::ERROR,
                       "The screenshot of frame %lld was not written to %s: the game did not "
                       "draw that frame",
                       m_frame, path.c_str());
        m_failed = true;
        return;
    }
    try {
        writeScreenshot(path);
    } catch (const std::exception& e) {
        throw io::IOException(
            lang::Format("the screenshot of frame {0} was not written to {1}: {2}",
                         std::to_string(m_frame), path, e.what()));
    }
    screenshotWritten(m_frame, path);
}

void LinuxShell::tellReports() {
    for (const auto& report : m_summary.takeNewReports())
        lang::log::log(kTag, __FILE__, __FUNCTION__, __LINE__, lang::log::DEBUG,
                       "Frame %lld: the game reported %s: %s", m_frame, report.first.c_str(),
                       report.second.c_str());
}

bool LinuxShell::screenshotWanted(long long frame) const {
    const auto& frames = m_options.screenshotFrames;
    return !m_options.screenshotFile.empty() &&
           std::find(frames.begin(), frames.end(), frame) != frames.end();
}

bool LinuxShell::replayKeepsTime() const {
    return m_replay && m_frame + 1 <= m_replay->lastOwnFrame();
}

std::int64_t LinuxShell::frameStep() const {
    return m_replay && m_driver.ticking() ? m_replay->step(m_frame + 1, tickPeriod())
                                          : tickPeriod();
}

std::int64_t LinuxShell::tickPeriod() const {
    // Whole display refreshes of 1/60 s, rounded to the microsecond.
    return (std::int64_t(m_frameInterval) * 1000000 + 30) / 60;
}

bool LinuxShell::setActive(bool active) {
    if (active == m_active) return false;
    m_active = active;
    if (active) {
        // The game measures its next step from here.
        if (m_window && !replayKeepsTime()) m_now = std::max(m_now, steadyMicros() + m_clockOffset);
        m_driver.becomeActive();
    } else {
        m_driver.resignActive();
    }
    return true;
}

void LinuxShell::setResolution(int width, int height) {
    gr::Context* context = m_driver.context();
    if (context) {
        context->reset(width, height);
        if (m_view &&
            (m_view->width() != context->width() || m_view->height() != context->height())) {
            m_view->resize(context->width(), context->height());
            if (m_viewFrame)
                m_viewLost = "the view was made anew at another size after frame " +
                             std::to_string(m_viewFrame) + ", the last drawn";
            m_pixels.assign(size_t(m_view->width()) * size_t(m_view->height()) * 4, 0);
            if (m_window) m_window->resize(m_view->width(), m_view->height());
            // The view's framebuffer was made anew: bind it again.
            if (!context->renderTarget()) context->setRenderTarget(nullptr);
        }
    }
    if (App* app = App::get()) app->resolutionChanged();
}

void LinuxShell::allowSleep(bool allow) {
    if (m_window) SDLWindow::allowScreenSaver(allow);
}

void LinuxShell::setFullscreen(bool fullscreen) {
    if (m_window) m_window->setFullscreen(fullscreen);
}

bool LinuxShell::isFullscreen() const {
    if (!m_window) return true;
    const bool fullscreen = m_window->isFullscreen();
    if (!fullscreen && m_replayRecorder)
        m_replayRecorder->differs(m_frame + 1,
                                  "the game asked whether the window fills the screen, which "
                                  "headless runs say it does");
    return fullscreen;
}

void LinuxShell::orientedSize(int width, int height, int orientation, int* outWidth,
                              int* outHeight) {
    const bool landscape = orientation == gr::Context::ORIENTATION_LANDSCAPE_HOME_RIGHT ||
                           orientation == gr::Context::ORIENTATION_LANDSCAPE_HOME_LEFT;
    *outWidth = landscape ? height : width;
    *outHeight = landscape ? width : height;
}

std::string LinuxShell::screenshotPath(const std::string& file, long long frame, bool numbered) {
    if (!numbered) return file;
    const size_t slash = file.find_last_of('/');
    const size_t dot = file.find_last_of('.');
    const bool hasExtension =
        dot != std::string::npos && dot > (slash == std::string::npos ? 0 : slash + 1);
    const std::string suffix = "-" + std::to_string(frame);
    return hasExtension ? file.substr(0, dot) + suffix + file.substr(dot) : file + suffix;
}

std::vector<std::pair<std::string, std::string>> LinuxShell::outputFiles(const Options& options) {
    std::vector<std::pair<std::string, std::string>> files;
    if (!options.summaryFile.empty()) files.emplace_back("--summary", options.summaryFile);
    if (!options.audioFile.empty()) files.emplace_back("--record-audio", options.audioFile);
    if (!options.recordReplayFile.empty())
        files.emplace_back("--record-replay", options.recordReplayFile);
    // Without frames, the one screenshot is of the run's last frame.
    if (!options.screenshotFile.empty() && options.screenshotFrames.empty())
        files.emplace_back("--screenshot", options.screenshotFile);
    if (!options.screenshotFile.empty())
        for (long long frame : options.screenshotFrames)
            files.emplace_back("--screenshot", screenshotPath(options.screenshotFile, frame,
                                                              options.screenshotFrames.size() > 1));
    return files;
}

bool LinuxShell::writesToStandardOutput(const Options& options) {
    for (const auto& file : outputFiles(options))
        if (io::detail::isStandardOutput(file.second)) return true;
    return false;
}

std::vector<LinuxShell::Input> LinuxShell::inputs(const Options& options) {
    std::vector<Input> files;
    auto given = [](const char* option, const std::string& path) {
        return std::string(option) + " \"" + path + "\"";
    };
    if (!options.replayFile.empty())
        files.push_back(Input{given("--replay", options.replayFile), options.replayFile});
    std::string root;
    try {
        root = bundleRootFor(options);
        const std::string data = inFolder(root, options.dataName);
        files.push_back(
            Input{"the data folder " + data +
                      (options.dataFolder.empty() ? " (the default of --data)"
                                                  : " of " + given("--data", options.dataFolder)),
                  data, true});
    } catch (const std::exception&) {
        // No data folder: the run stops at its start.
    }
    if (!options.keyFile.empty()) {
        files.push_back(Input{given("--key-file", options.keyFile), options.keyFile});
    } else {
        const std::string config = io::detail::userFolder("XDG_CONFIG_HOME", ".config");
        std::vector<std::string> keys;
        if (!root.empty()) keys.push_back(inFolder(root, options.keyFileName));
        if (!config.empty())
            keys.push_back(config + "/" + options.game + "/" + options.keyFileName);
        for (const std::string& key : keys)
            files.push_back(Input{"the key file " + key + " (the default of --key-file)", key});
    }
    try {
        const std::string saves = saveFolderOf(options);
        files.push_back(Input{options.saveFolder.empty()
                                  ? "the save folder " + saves + " (the default of --save)"
                                  : "the save folder of " + given("--save", saves),
                              saves, true});
    } catch (const std::exception&) {
        // No save folder: the run stops at its start.
    }
    return files;
}

void LinuxShell::writeScreenshot(const std::string& path) {
    if (!m_view) throw io::IOException(lang::Format("There is no frame to write to {0}", path));
    writePicture(path, viewPicture());
}

LinuxShell::Picture LinuxShell::viewPicture() const {
    Picture picture;
    picture.width = m_view->width();
    picture.height = m_view->height();
    picture.rgba.resize(size_t(picture.width) * size_t(picture.height) * 4);
    m_view->readPixels(picture.rgba.data());
    return picture;
}

void LinuxShell::writePicture(const std::string& path, const Picture& picture) {
    // The screen is opaque whatever alpha the frame left: X8 drops it. Drawn
    // frames compress as well unfiltered, in half the time of trying filters.
    lang::Ptr<io::ByteArrayOutputStream> png = new io::ByteArrayOutputStream();
    img::ImageWriter::writePNG(*png, picture.rgba.data(), picture.width, picture.height,
                               gr::SurfaceFormat::SURFACE_X8B8G8R8,
                               img::ImageWriter::PngFilters::NONE);
    // Readers see the old file or the whole new one, never a part.
    io::detail::replaceFile(path, png->data().data(), png->data().size());
}

bool LinuxShell::takesLastFrame() const {
    return !m_options.screenshotFile.empty() && m_options.screenshotFrames.empty();
}

void LinuxShell::viewDrawn(long long frame, bool whole) {
    if (m_presented) {
        m_viewFrame = frame;
        m_viewLost.clear();
    } else if (!whole) {
        m_viewLost = "frame " + std::to_string(frame) +
                     " stopped before it was drawn whole, and the view may hold part of it";
    }
}

LinuxShell::Picture LinuxShell::lastFrame() {
    std::string why;
    if (!m_view || !m_viewFrame)
        why = "the game drew none of the run's " + counted(m_frame, "frame");
    else
        why = m_viewLost;
    if (why.empty()) {
        // A window's events may have left another context current.
        m_view->makeCurrent();
        return viewPicture();
    }
    lang::log::log(kTag, __FILE__, __FUNCTION__, __LINE__, lang::log::ERROR,
                   "No screenshot was written to %s: %s", m_options.screenshotFile.c_str(),
                   why.c_str());
    m_failed = true;
    return Picture();
}

void LinuxShell::writeLastFrame(const Picture& picture) {
    const std::string& path = m_options.screenshotFile;
    try {
        writePicture(path, picture);
    } catch (const std::exception& e) {
        lang::log::log(kTag, __FILE__, __FUNCTION__, __LINE__, lang::log::ERROR,
                       "The screenshot of frame %lld was not written to %s: %s", m_viewFrame,
                       path.c_str(), e.what());
        m_failed = true;
        return;
    }
    screenshotWritten(m_viewFrame, path);
}

void LinuxShell::screenshotWritten(long long frame, const std::string& path) {
    ++m_screenshotsWritten;
    char* absolute = realpath(path.c_str(), nullptr);
    lang::log::log(kTag, __FILE__, __FUNCTION__, __LINE__, lang::log::INFO,
                   "Screenshot of frame %lld written to %s", frame,
                   absolute ? absolute : path.c_str());
    std::free(absolute);
}

std::int64_t LinuxShell::currentTimeMicros() {
    return m_now;
}

Shell::Screen LinuxShell::measureScreen() {
    // Reported as the device holds it unturned; the context swaps the size
    // back for the landscape orientations.
    Screen screen;
    int width = 0, height = 0;
    orientedSize(m_size.width, m_size.height, m_orientation, &width, &height);
    screen.width = float(width);
    screen.height = float(height);
    screen.scale = 1.f;
    screen.orientation = m_orientation;
    screen.phone = true;
    return screen;
}

OSInterface* LinuxShell::createOSInterface(FrameDriver&) {
    return new LinuxOSInterface(*this);
}

bool LinuxShell::lockAppData(AppDataLock& lock) {
    m_appdataRoot = saveFolderOf(m_options);
    makeFolders(m_appdataRoot);
    std::string why;
    if (lock.take(m_appdataRoot, &why)) return true;
    lang::log::log(kTag, __FILE__, __FUNCTION__, __LINE__, lang::log::ERROR, "%s", why.c_str());
    return false;
}

void LinuxShell::setDataRoots() {
    m_bundleRoot = bundleRootFor(m_options);
    io::detail::setBundlePath(m_bundleRoot);
    io::detail::setAppdataPath(m_appdataRoot);
    lang::log::log(kTag, __FILE__, __FUNCTION__, __LINE__, lang::log::INFO,
                   "Bundle root %s, saves in %s", m_bundleRoot.c_str(), m_appdataRoot.c_str());
}

int LinuxShell::createSurface(const App::Configuration& config) {
    const Screen& screen = m_driver.screen();
    int width = 0, height = 0;
    orientedSize(int(screen.scale * screen.width), int(screen.scale * screen.height),
                 config.orientation, &width, &height);

    // Only renderers with a back end are offered to the view; the command
    // line's choice replaces the application's list.
    std::vector<int> renderers;
    for (gr::Context::PlatformType renderer : config.renderer)
        if (renderer == gr::Context::PLATFORM_GLES1 || renderer == gr::Context::PLATFORM_GLES2)
            renderers.push_back(renderer);
    if (m_options.renderer >= 0) renderers.assign(1, m_options.renderer);
    m_view = new gr::EGLView(width, height, config.bits, config.depthbuffer, renderers);
    m_pixels.assign(size_t(m_view->width()) * size_t(m_view->height()) * 4, 0);
    lang::log::log(kTag, __FILE__, __FUNCTION__, __LINE__, lang::log::INFO,
                   "Surface of %dx%d, %s colour%s, renderer %d", m_view->width(), m_view->height(),
                   config.bits == 32 ? "RGBA8" : "RGB565",
                   config.depthbuffer ? " and 16-bit depth" : "", m_view->selectedRenderer());
    matchReplayScreen(m_view->width(), m_view->height(), config.orientation);
    if (m_window) {
        m_window->open(config.name.empty() ? m_options.game : config.name, m_view->width(),
                       m_view->height());
        m_webViewHost.reset(new SDLWebViewHost(*m_window));
    }
    return m_view->selectedRenderer();
}

gr::Context* LinuxShell::createContext(gr::Context::PlatformType renderer, int width, int height,
                                       gr::Context::OrientationType orientation) {
    if (renderer == gr::Context::PLATFORM_GLES1)
        return gr::gles1::GL_createContext(width, height, orientation, &LinuxShell::presentFrame);
    if (renderer == gr::Context::PLATFORM_GLES2)
        return gr::gles2::GL_createContext(width, height, orientation, &LinuxShell::presentFrame);
    throw gr::GraphicsException(
        lang::Format("Renderer {0} has no back end in this build", int(renderer)));
}

void LinuxShell::startTicks(int frameInterval) {
    m_frameInterval = std::max(1, frameInterval);
    // The window's ticks come by real time, whatever the game's clock says.
    m_nextTick = steadyMicros() + tickPeriod();
}

void LinuxShell::stopTicks() {
    // Ticks run only from the loop, so none is ever queued.
}

void LinuxShell::releaseSurface() {
    m_view = nullptr;
    m_pixels.clear();
    m_webViewHost.reset();
    if (m_window) m_window->close();
}

void LinuxShell::presentFrame() {
    if (sm_current) sm_current->present();
}

void LinuxShell::present() {
    if (!m_view) return;
    Overlay* overlay = Overlay::current();
    if (overlay && overlay->overlayShown() && m_driver.context())
        overlay->overlayDraw(*m_driver.context());
    m_view->present();
    m_presented = true;
    if (!m_window || !m_window->isOpen()) return;
    m_view->readPixels(m_pixels.data());
    m_window->show(m_pixels.data(), m_view->width(), m_view->height());
}

}  // namespace framework
