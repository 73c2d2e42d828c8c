#pragma once

#include <framework/FrameDriver.h>
#include <framework/Shell.h>
#include <framework/linux/AppInput.h>
#include <framework/linux/RunSummary.h>
#include <gr/Context.h>
#include <gr/gl/EGLView.h>
#include <lang/Ptr.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace framework {

class AppDataLock;
class AudioRecorder;
class Replay;
class ReplayRecorder;
class SDLInput;
class SDLWebViewHost;
class SDLWindow;

// The program's shell on Linux: the frame driver over an EGL view, shown in
// a desktop window when there is a display, or run headless with a fixed
// time step (one display refresh of 1/60 s per frame interval, or a replay's
// recorded steps), so headless runs repeat exactly. An overlay
// (framework::Overlay) is pumped and drawn over every frame, and keeps the run
// going while the loop is held for it. One shell runs at a time.
class LinuxShell : public Shell {
public:
    enum Mode { AUTO, WINDOWED, HEADLESS };

    struct Size {
        int width = 0;
        int height = 0;
    };
    // A run's screen when neither the options nor a replay name one.
    static constexpr Size DEFAULT_SIZE{480, 320};
    static constexpr gr::Context::OrientationType DEFAULT_ORIENTATION =
        gr::Context::ORIENTATION_LANDSCAPE_HOME_RIGHT;

    struct Options {
        // Names the app-data folder.
        std::string game = "dallowmere";
        // The game's data folder (named dataName), or the folder that holds
        // it, which becomes the bundle root. Empty: the bundle root is the
        // executable's folder.
        std::string dataFolder;
        // The name of the game's data folder under the bundle root.
        std::string dataName = "data_iphone";
        // The app-data root, made when missing. Empty: $XDG_DATA_HOME/<game>,
        // else ~/.local/share/<game>.
        std::string saveFolder;
        // AUTO opens a window when a display is there, else runs headless.
        Mode mode = AUTO;
        // Frames to run; negative: until the application quits, the window
        // is closed, SIGHUP, SIGINT or SIGTERM arrives, or a replay's run
        // ends (Replay::lastFrame; in a window only at its end line).
        long long frames = -1;
        // Frames (1 is the first) whose picture is written as PNG to
        // screenshotFile; with more than one, "-<frame>" goes before the
        // file's extension. Empty: the run's last drawn frame, however the
        // run ends, written at its end.
        std::vector<long long> screenshotFrames;
        std::string screenshotFile;
        // The drawing surface (and window) in pixels as seen in the start
        // orientation, and that orientation. Each that is not given is the
        // replay's screen's (Replay::screen), else the default.
        std::optional<Size> size;
        std::optional<gr::Context::OrientationType> orientation;
        // The renderer (gr::Context::PlatformType: 0 OpenGL ES 1.1, 1 OpenGL
        // ES 2.0) in place of the list the application configures; -1: the
        // list.
        int renderer = -1;
        // Handed to the application once it runs, when not empty.
        std::string url;
        // The key file of the game's data; empty: the one the game names.
        // The shell only carries it to the program's start.
        std::string keyFile;
        // The name of the key files that the game reads without keyFile:
        // the data's, in the bundle root, and this user's save key, in
        // <game> of the user's configuration folder. Only so that no output
        // takes their place.
        std::string keyFileName = "keys.txt";
        // Touches and keys to hand to the application at given frames
        // (Replay), when not empty.
        std::string replayFile;
        // Where what the application was handed is written at the end, as a
        // replay that plays the run again headless (ReplayRecorder), when not
        // empty.
        std::string recordReplayFile;
        // Where the run's summary (RunSummary) is written at its end, when
        // not empty.
        std::string summaryFile;
        // Headless only: the game's mixed sound output, recorded in step with
        // the frames (AudioRecorder) and written as WAV at the end, when not
        // empty.
        std::string audioFile;
        // Every log event on the console, not only INFO and above.
        bool verbose = false;
    };

    explicit LinuxShell(const Options& options);
    ~LinuxShell() override;
    LinuxShell(const LinuxShell&) = delete;
    LinuxShell& operator=(const LinuxShell&) = delete;

    // Launches, runs the frame loop and terminates in order, so the
    // application object is deleted (and saves) however the run ends; how
    // it ended is logged. Returns the exit status: the application's exit
    // code when it quit, else 0; 128 plus the signal's number when a signal
    // ended a run before the end of its own (ownLastFrame); 1, over both,
    // when start-up or a frame failed, a screenshot, the summary, the sound
    // recording or the recorded replay was not written or a save made while
    // terminating failed. Failures are logged, those before the game drew its
    // first frame as of start-up: such a run writes no recording, screenshot
    // or sound file (the summary says "start: failed"), and leaves the files
    // there as they were. The app-data folder is locked for the run: when
    // another copy of the game holds it, the run returns 1 at once, having
    // read and written nothing. SIGHUP, SIGINT and SIGTERM end the run,
    // unless the signal was ignored when the program started. A second SIGINT
    // or SIGTERM a second or more after the first, while the first is
    // honoured, ends the process at once, with the status 128 plus its
    // number; copies that come together are one, and a second SIGHUP changes
    // nothing.
    int run();

    FrameDriver& driver() { return m_driver; }
    // The way in for the window's input and a replay's.
    AppInput& appInput() { return m_appInput; }
    const Options& options() const { return m_options; }
    bool windowed() const { return m_window != nullptr; }
    SDLWindow* window() const { return m_window.get(); }
    gr::EGLView* view() const { return m_view.ptr(); }
    // Frames run so far.
    long long frames() const { return m_frame; }
    const RunSummary& summary() const { return m_summary; }
    const std::string& bundleRoot() const { return m_bundleRoot; }
    const std::string& appdataRoot() const { return m_appdataRoot; }

    // Ends the loop after the current event or frame, as closing the window
    // does; why is what the end of the run says happened.
    void requestEnd(const std::string& why) {
        m_endRequested = true;
        m_endReason = why;
    }
    // The back key went down, pressed as which says ("Escape (the back
    // key)"): a quit that follows at once says so.
    void backKeyPressed(const std::string& which) {
        m_backKey = which;
        m_backKeyFrame = m_frame;
    }
    // Activation from the window's focus; repeats are dropped (false).
    bool setActive(bool active);

    // The operations of LinuxOSInterface that need the window or the view.
    void setResolution(int width, int height);
    void allowSleep(bool allow);
    void setFullscreen(bool fullscreen);
    bool isFullscreen() const;

    // A surface of width x height in an orientation, as the context and the
    // window have it: swapped for the landscape orientations 1 and 3.
    static void orientedSize(int width, int height, int orientation, int* outWidth, int* outHeight);
    // The bundle root for a --data folder: the folder itself when it holds
    // the data folder dataName, else its parent when it is named dataName.
    // Throws io::IOException naming the folder as given and what it lacks.
    static std::string bundleRootOf(const std::string& folder, const std::string& dataName);
    // The file of one screenshot of a run.
    static std::string screenshotPath(const std::string& file, long long frame, bool numbered);
    // The files a run writes (the summary, the sound recording, the recorded
    // replay, each screenshot), each after the option that names it.
    static std::vector<std::pair<std::string, std::string>> outputFiles(const Options& options);
    // Whether one of them is the process's standard output: the console then
    // goes to standard error, so that the output holds its own bytes alone.
    static bool writesToStandardOutput(const Options& options);
    // What a run reads, which no output may take the place of: the replay,
    // the key files, and the save and data folders with all they hold. Each
    // is named as its option gives it, or as the default it is; one that
    // cannot be told (no data folder there) is left out, as the run fails
    // at its start without it.
    struct Input {
        std::string name;
        std::string path;
        bool folder = false;
    };
    static std::vector<Input> inputs(const Options& options);
    // Writes the view's frame as an opaque PNG, replacing the file only once
    // the new one is complete. Throws io::IOException naming the file.
    void writeScreenshot(const std::string& path);

    // Shell.
    std::int64_t currentTimeMicros() override;
    Screen measureScreen() override;
    OSInterface* createOSInterface(FrameDriver& driver) override;
    void setDataRoots() override;
    int createSurface(const App::Configuration& config) override;
    gr::Context* createContext(gr::Context::PlatformType renderer, int width, int height,
                               gr::Context::OrientationType orientation) override;
    void startTicks(int frameInterval) override;
    void stopTicks() override;
    void releaseSurface() override;

private:
    static void presentFrame();
    void present();
    // Takes the app-data folder, made when missing; false (logged) when
    // another copy of the game has it.
    bool lockAppData(AppDataLock& lock);
    void chooseMode();
    // Runs frames until the run ends, and says why it did.
    std::string loop();
    void waitForEvents();
    // True, with what happened, once the window or its display was lost.
    bool displayLost(std::string* why) const;
    // Local notifications whose time has come reach the application, as the
    // platform hands over the ones that arrive while it runs.
    void deliverNotifications();
    void runFrame();
    // The reports the game made in the frame just run (in its tick, or with
    // the input handed over before it), each in a DEBUG line with the frame:
    // where in a run a level was won, say.
    void tellReports();
    void finishSummary(int status);
    void writeAudio();
    // Hands the signal handler what a second signal says from now on, once
    // the game saved (or did not): that, and which outputs are not written.
    void tellSecondSignal() const;
    void writeReplay();
    // The replay's screen in place of what the options leave out.
    void takeReplayScreen();
    // Once the surface is made: the screen it records, and how the replay's
    // positions reach it.
    void matchReplayScreen(int width, int height, int orientation);
    // The last frame of a run that ends by itself: the frames of --frames,
    // else a replay's last (in a window only at its end line); -1 for a run
    // that goes on until it is ended.
    long long ownLastFrame() const;
    // Hands over the replay's events of the next frame, as a window's come
    // between frames: before the frame's time moves on. False, with why, when
    // the recorded run ended there.
    bool playReplay(std::string* why);
    // A frame's pixels, top row first.
    struct Picture {
        std::vector<unsigned char> rgba;
        int width = 0;
        int height = 0;
    };
    Picture viewPicture() const;
    static void writePicture(const std::string& path, const Picture& picture);
    // Counts it and says where it went.
    void screenshotWritten(long long frame, const std::string& path);
    // Whether the screenshot is of the run's last drawn frame.
    bool takesLastFrame() const;
    // After a frame (whole: it ran to its end) or the overlay's: the view
    // holds a drawn frame as long as nothing drew after its present.
    void viewDrawn(long long frame, bool whole);
    // The last drawn frame from the view; empty, logged and failing the run,
    // when it holds none.
    Picture lastFrame();
    void writeLastFrame(const Picture& picture);
    void refresh();
    bool overlayBusy() const;
    bool screenshotWanted(long long frame) const;
    std::int64_t tickPeriod() const;
    // Whether the next frame is one the replay names (or one before its
    // end), whose time is the replay's in a window too.
    bool replayKeepsTime() const;
    // The next frame's step where nobody's clock gives it: the replay's,
    // else one frame interval.
    std::int64_t frameStep() const;

    Options m_options;
    // The screen the run starts on, as the options and a replay say.
    Size m_size;
    gr::Context::OrientationType m_orientation;
    RunSummary m_summary;
    FrameDriver m_driver;
    std::unique_ptr<Replay> m_replay;
    std::unique_ptr<ReplayRecorder> m_replayRecorder;
    AppInput m_appInput;
    std::unique_ptr<AudioRecorder> m_recorder;
    std::unique_ptr<SDLWindow> m_window;
    std::unique_ptr<SDLInput> m_input;
    // Web views stand over the window while it is open.
    std::unique_ptr<SDLWebViewHost> m_webViewHost;
    lang::Ptr<gr::EGLView> m_view;
    std::vector<unsigned char> m_pixels;
    std::string m_bundleRoot;
    std::string m_appdataRoot;
    // The game's clock: headless, and in a window while a replay keeps the
    // time, it moves a frame's step at a time; else it is the steady clock
    // (plus m_clockOffset) as read at each frame and activation, so that a
    // recording knows every step the game measured. It never goes back.
    std::int64_t m_now = 0;
    // Where the player's clock takes over from a replay's: the game's time
    // goes on from the replay's last frame.
    std::int64_t m_clockOffset = 0;
    std::int64_t m_nextTick = 0;
    int m_frameInterval = 1;
    long long m_frame = 0;
    bool m_active = false;
    // The current frame was presented.
    bool m_presented = false;
    // The last drawn frame, which the view holds unless m_viewLost says why
    // not; 0: none.
    long long m_viewFrame = 0;
    std::string m_viewLost;
    // The signal that ended the loop; 0 when something else did.
    int m_endSignal = 0;
    bool m_endRequested = false;
    std::string m_endReason;
    // How the back key was last pressed, and after how many frames.
    std::string m_backKey;
    long long m_backKeyFrame = 0;
    bool m_failed = false;
    enum Saves { UNSAVED, SAVED, SAVE_FAILED } m_saves = UNSAVED;
    size_t m_screenshotsWritten = 0;
    bool m_audioWritten = false;
    bool m_replayWritten = false;
    bool m_summaryWritten = false;

    static LinuxShell* sm_current;
};

}  // namespace framework
