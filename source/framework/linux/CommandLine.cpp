/*
 * Reads the command line into LinuxShell::Options and tells the caller what to do: run, show help
 * or the version, check the display, or stop with the reason in error. parse makes one pass over
 * the arguments, filling options as it goes, then checks the whole: options that need or exclude
 * others, screenshot frames against --frames, and that each output can be written, has a file of
 * its own and covers nothing the run reads. help builds the usage text from the defaults of
 * Options and from constants of LinuxShell and Replay; version adds the build's version to the
 * program name.
 */
#include <framework/linux/CommandLine.h>

#include <framework/linux/Replay.h>
#include <io/detail.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifndef KB_VERSION
// Used when the build gives no version of its own.
#define KB_VERSION "unknown"
#endif

namespace framework {

namespace {

// The most frames a run may ask for: about 500 years at 60 frames a second.
const long long MAX_FRAMES = 1000000000000LL;

// Takes only a plain decimal whole number in [low, high]: "12" gives 12, while "", "+12", " 12",
// "12px" and a number too large for long long (errno set) are all refused. On failure *value is
// left as it was, so callers keep their default.
bool parseNumber(const std::string& text, long long low, long long high, long long* value) {
    if (text.empty() || text[0] == '+' || std::isspace(static_cast<unsigned char>(text[0])))
        return false;
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || n < low || n > high) return false;
    *value = n;
    return true;
}

// Splits at the first 'x': "640x480" gives 640 by 480, "640x480x2" fails since "480x2" is no
// number, and "0x10" fails since 0 is below 1. *size is written only when both parts are good.
bool parseSize(const std::string& text, LinuxShell::Size* size) {
    const size_t x = text.find('x');
    long long w = 0, h = 0;
    if (x == std::string::npos || !parseNumber(text.substr(0, x), 1, 65536, &w) ||
        !parseNumber(text.substr(x + 1), 1, 65536, &h))
        return false;
    *size = LinuxShell::Size{int(w), int(h)};
    return true;
}

// Reads comma-separated frames in the order given: "3,1,3" gives {3, 1}, not sorted. An empty
// item, as in "1,,2" or "1,", fails because parseNumber refuses the empty text. *frames is
// replaced only on success.
bool parseFrameList(const std::string& text, std::vector<long long>* frames) {
    std::vector<long long> list;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        long long frame = 0;
        // On the last item comma is npos, so the length wraps round and substr takes the rest of
        // the text.
        if (!parseNumber(text.substr(start, comma - start), 1, MAX_FRAMES, &frame)) return false;
        // A frame listed twice is one screenshot.
        if (std::find(list.begin(), list.end(), frame) == list.end()) list.push_back(frame);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    *frames = list;
    return true;
}

// Wraps the text in double quotes as it stands, with nothing inside escaped.
std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// An output that cannot be written is named now, not after the whole run.
bool writable(const std::string& option, const std::string& path, std::string& error) {
    // error is set only when there is a problem; on success it keeps whatever it held.
    const std::string problem = io::detail::outputProblem(path);
    if (!problem.empty()) error = option + " " + quoted(path) + " cannot be written: " + problem;
    return problem.empty();
}

}  // namespace

CommandLine::Action CommandLine::parse(int argc, const char* const* argv,
                                       LinuxShell::Options& options, std::string& error) {
    bool headless = false, window = false, framesGiven = false;
    // Arguments are read left to right; a later option of the same name replaces the earlier
    // value.
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        std::string value;
        bool hasValue = false;
        const size_t equals = name.find('=');
        // Only an argument starting with "--" splits at its first '=': "--size=640x480" gives name
        // "--size" and value "640x480", "--a=b=c" gives value "b=c". "-h=1" keeps its '=' and ends
        // as an unknown option.
        if (name.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            hasValue = true;
        }
        // The value of an option that takes one: inline or the next argument.
        auto take = [&](const char* what) -> bool {
            // Without an inline value the next argument is taken whatever it is: "--data
            // --headless" makes "--headless" the data folder.
            if (!hasValue) {
                if (i + 1 >= argc) {
                    error = name + " needs " + what;
                    return false;
                }
                value = argv[++i];
            }
            // Covers both "--data=" and an empty next argument.
            if (value.empty()) {
                error = name + " needs " + what + ", not an empty text";
                return false;
            }
            return true;
        };
        // Only an inline value can be refused here; "--verbose x" leaves "x" to be read as the
        // next argument, which then fails as unexpected.
        auto noValue = [&]() -> bool {
            if (hasValue) error = name + " takes no value";
            return !hasValue;
        };

        // Help, version and the display check return at once: later arguments and the checks after
        // the loop are skipped, so "--help --bogus" shows help, but "--bogus --help" fails first.
        if (name == "-h" || name == "--help") {
            if (!noValue()) return INVALID;
            return HELP;
        } else if (name == "--version") {
            if (!noValue()) return INVALID;
            return VERSION;
        } else if (name == "--check-display") {
            if (!noValue()) return INVALID;
            return CHECK_DISPLAY;
        } else if (name == "--data") {
            if (!take("a folder")) return INVALID;
            options.dataFolder = value;
        } else if (name == "--key-file") {
            if (!take("a file")) return INVALID;
            options.keyFile = value;
        } else if (name == "--replay") {
            if (!take("a file")) return INVALID;
            options.replayFile = value;
        } else if (name == "--record-replay") {
            if (!take("a file")) return INVALID;
            options.recordReplayFile = value;
        } else if (name == "--summary") {
            if (!take("a file")) return INVALID;
            options.summaryFile = value;
        } else if (name == "--record-audio") {
            if (!take("a file")) return INVALID;
            options.audioFile = value;
        } else if (name == "--save") {
            if (!take("a folder")) return INVALID;
            options.saveFolder = value;
        } else if (name == "--headless") {
            if (!noValue()) return INVALID;
            headless = true;
        } else if (name == "--window") {
            if (!noValue()) return INVALID;
            window = true;
        } else if (name == "--verbose") {
            if (!noValue()) return INVALID;
            options.verbose = true;
        } else if (name == "--frames") {
            if (!take("a number of frames")) return INVALID;
            // 0 is allowed here, unlike in --screenshot-frames; options.frames changes only when
            // the number is good.
            if (!parseNumber(value, 0, MAX_FRAMES, &options.frames)) {
                error = "--frames needs a whole number from 0 to " + std::to_string(MAX_FRAMES) +
                        ", not " + quoted(value);
                return INVALID;
            }
            framesGiven = true;
        } else if (name == "--screenshot") {
            if (!take("a file")) return INVALID;
            options.screenshotFile = value;
        } else if (name == "--screenshot-frames") {
            if (!take("a list of frames")) return INVALID;
            // A second --screenshot-frames replaces the earlier list rather than adding to it.
            if (!parseFrameList(value, &options.screenshotFrames)) {
                error = "--screenshot-frames needs frame numbers from 1 to " +
                        std::to_string(MAX_FRAMES) + " separated by commas, not " + quoted(value);
                return INVALID;
            }
        } else if (name == "--size") {
            if (!take("a size")) return INVALID;
            LinuxShell::Size size;
            if (!parseSize(value, &size)) {
                error =
                    "--size needs WIDTHxHEIGHT in pixels (1 to 65536 each), not " + quoted(value);
                return INVALID;
            }
            options.size = size;
        } else if (name == "--orientation") {
            if (!take("an orientation")) return INVALID;
            long long orientation = 0;
            // Checked as 0 to 3 before the cast, so no other value reaches OrientationType.
            if (!parseNumber(value, 0, 3, &orientation)) {
                error = "--orientation needs 0, 1, 2 or 3, not " + quoted(value);
                return INVALID;
            }
            options.orientation = gr::Context::OrientationType(orientation);
        } else if (name == "--renderer") {
            if (!take("a renderer")) return INVALID;
            long long renderer = 0;
            if (!parseNumber(value, 0, 1, &renderer)) {
                error =
                    "--renderer needs 0 (OpenGL ES 1.1) or 1 (OpenGL ES 2.0), not " + quoted(value);
                return INVALID;
            }
            options.renderer = int(renderer);
        } else if (name == "--open-url") {
            if (!take("a URL")) return INVALID;
            options.url = value;
        } else if (name.compare(0, 1, "-") == 0) {
            error = "unknown option " + quoted(name);
            return INVALID;
        } else {
            error = "unexpected argument " + quoted(name);
            return INVALID;
        }
    }

    // These checks run after the loop, so they see every option whatever its place on the line.
    if (headless && window) {
        error = "--headless and --window exclude each other";
        return INVALID;
    }
    // With neither flag the shell picks the mode itself.
    options.mode = headless ? LinuxShell::HEADLESS
                   : window ? LinuxShell::WINDOWED
                            : LinuxShell::AUTO;
    // --headless must be given: AUTO mode refuses --record-audio too, even where it would run
    // headless.
    if (!options.audioFile.empty() && !headless) {
        error =
            "--record-audio needs --headless: only headless runs keep the time in step "
            "with the sound";
        return INVALID;
    }
    if (!options.screenshotFrames.empty() && options.screenshotFile.empty()) {
        error = "--screenshot-frames needs --screenshot FILE";
        return INVALID;
    }
    // Without frames listed, the screenshot is of the run's last drawn frame.
    if (!options.screenshotFile.empty() && options.screenshotFrames.empty() && framesGiven &&
        options.frames == 0) {
        // Only when --frames 0 was given; with no --frames the run has no set length and nothing
        // is checked.
        error = "--screenshot needs a frame, but --frames is 0";
        return INVALID;
    }
    // One listed frame writes FILE itself, so standard output can take it; with more, each file
    // gets -<frame> in its name, which a stream cannot.
    if (options.screenshotFrames.size() > 1 &&
        io::detail::isStandardOutput(options.screenshotFile)) {
        error = "--screenshot " + quoted(options.screenshotFile) +
                " is standard output, one stream, which cannot hold the " +
                std::to_string(options.screenshotFrames.size()) +
                " files of --screenshot-frames: name a file, or one frame";
        return INVALID;
    }
    // Without --frames the run's last frame is unknown here, so listed frames are not checked
    // against it.
    if (framesGiven)
        for (long long frame : options.screenshotFrames)
            if (frame > options.frames) {
                error = "frame " + std::to_string(frame) +
                        " of --screenshot-frames comes after the last frame (--frames " +
                        std::to_string(options.frames) + ")";
                return INVALID;
            }
    // Each entry pairs an option's name with its path, as used in the messages.
    const auto files = LinuxShell::outputFiles(options);
    // The first output that fails stops the parse with its own message.
    for (const auto& file : files)
        if (!writable(file.first, file.second, error)) return INVALID;
    // One output written over another would be lost without a word.
    for (size_t i = 0; i < files.size(); ++i)
        for (size_t j = i + 1; j < files.size(); ++j)
            if (io::detail::sameOutput(files[i].second, files[j].second)) {
                // Only the first clashing pair found is reported, the earlier of the two in the
                // list's order named first.
                error =
                    files[i].first + " " + quoted(files[i].second) + " and " + files[j].first +
                    " " + quoted(files[j].second) +
                    (io::detail::isStandardOutput(files[i].second) ? " both lead to standard output"
                                                                   : " lead to the same file") +
                    ": give each output a file of its own";
                return INVALID;
            }
    // Nor may an output take the place of what the run reads, or of a save
    // the game holds while it runs.
    const auto inputs = LinuxShell::inputs(options);
    // A folder input, such as the save folder, is refused when an output leads anywhere into it; a
    // file input only when the output is that same file.
    for (const auto& file : files)
        for (const auto& input : inputs)
            if (input.folder ? io::detail::writesInto(file.second, input.path)
                             : io::detail::writesOver(file.second, input.path)) {
                error = file.first + " " + quoted(file.second) +
                        (input.folder ? " leads into " + input.name
                                      : " and " + input.name + " lead to the same file") +
                        ", which the run reads: give the output a file of its own";
                return INVALID;
            }
    // Reached only when every check has passed; error keeps whatever it held on entry.
    return RUN;
}

// program is shown after "Usage:" as given. The game and data names come from a default-built
// Options, and the default size and the replay's settle frames from their constants, so the text
// follows them when they change.
std::string CommandLine::help(const std::string& program) {
    const std::string game = LinuxShell::Options().game;
    const std::string data = LinuxShell::Options().dataName;
    return "Usage: " + program +
           " [options]\n"
           "\n"
           "Runs the game in a window when there is a display, otherwise headless.\n"
           "\n"
           "  --data DIR             the game's data folder (" +
           data +
           ") or the folder\n"
           "                         that holds it, the bundle root (default: the\n"
           "                         executable's folder)\n"
           "  --key-file FILE        a key file with both keys of the game's cipher\n"
           "                         (default: the data's key from keys.txt in the\n"
           "                         bundle root, and the saves' key of this user from\n"
           "                         $XDG_CONFIG_HOME/" +
           game +
           "/keys.txt, else\n"
           "                         ~/.config/" +
           game +
           "/keys.txt, made on the first start)\n"
           "  --save DIR             the folder for saves and settings, made when missing\n"
           "                         (default: $XDG_DATA_HOME/" +
           game +
           ", else\n"
           "                         ~/.local/share/" +
           game +
           ")\n"
           "  --headless             run without a window, even when there is a display\n"
           "  --window               open a window, and fail when there is no display\n"
           "  --frames N             stop after N frames (default: run until the game\n"
           "                         quits, the window closes, a signal comes, or the\n"
           "                         run of --replay ends)\n"
           "  --screenshot FILE      write the run's last drawn frame as PNG to FILE as\n"
           "                         the run ends, however it ends, unless\n"
           "                         --screenshot-frames names others\n"
           "  --screenshot-frames L  frame numbers separated by commas, 1 the first; with\n"
           "                         more than one, FILE gets -<frame> before its extension\n"
           "  --size WxH             the window and drawing surface in pixels, as shown\n"
           "                         at start (default: the screen --replay names, else\n"
           "                         " +
           std::to_string(LinuxShell::DEFAULT_SIZE.width) + "x" +
           std::to_string(LinuxShell::DEFAULT_SIZE.height) +
           ")\n"
           "  --orientation N        the screen's orientation at start: 0 portrait,\n"
           "                         1 landscape with home on the right (default, unless\n"
           "                         --replay names one), 2 portrait upside down,\n"
           "                         3 landscape, home on the left; the game is told, the\n"
           "                         picture is not turned\n"
           "  --renderer N           draw with renderer N, whatever the game lists:\n"
           "                         0 OpenGL ES 1.1, 1 OpenGL ES 2.0 with the effect\n"
           "                         files of the data folder's shaders\n"
           "  --open-url URL         hand URL to the game once it runs\n"
           "  --replay FILE          hand the touches and keys of FILE to the game at\n"
           "                         their frames (lines of \"FRAME down|move|up X Y\"\n"
           "                         and \"FRAME key NAME down|up\", NAME as the scripts\n"
           "                         know the key: A, 0, SPACE, ESCAPE, KEY_BACK (the\n"
           "                         back key) and so on; '#' starts a comment);\n"
           "                         headless, the clock moves on by each \"FRAME step\n"
           "                         MICROSECONDS\" line a recording holds, and a run\n"
           "                         without --frames ends at its \"FRAME end\"; without\n"
           "                         one, a headless run ends " +
           std::to_string(Replay::SETTLE_FRAMES) +
           " frames after its last\n"
           "                         line, and a window hands over to the player; its\n"
           "                         positions are pixels of the screen its first line\n"
           "                         \"1 screen W H O\" names, else of the run's; it\n"
           "                         plays as recorded on that screen and at 2, 4, 8,\n"
           "                         ... times its size in its orientation; on another\n"
           "                         --size or --orientation its positions are mapped\n"
           "                         there, with a WARNING that it may play otherwise\n"
           "  --record-replay FILE   write what the game was handed (touches, keys, the\n"
           "                         wheel, focus, each frame's time step) to FILE at the\n"
           "                         end, as a replay that plays the run again headless\n"
           "  --summary FILE         write a summary of the run to FILE at its end: frames,\n"
           "                         time to the first drawn frame, CPU time per frame,\n"
           "                         and each \"Summary KEY: VALUE\" line the game logs\n"
           "  --record-audio FILE    with --headless: record the game's mixed sound, in\n"
           "                         step with the frames, as a 16-bit stereo WAV file\n"
           "  --verbose              show every log line, the DEBUG ones and each\n"
           "                         exception as it is made too (default: INFO and up)\n"
           "  --check-display        exit 0 when a window can be opened here, else 1\n"
           "  -h, --help             show this help and exit\n"
           "  --version              show the version and exit\n"
           "\n"
           "In the window the left mouse button is a finger; hold Ctrl with it for a\n"
           "second finger mirrored about the centre (pinches); Escape is the back key.\n"
           "Closing the window, SIGINT, SIGTERM or SIGHUP ends the run in order, so the\n"
           "game saves; a signal ignored when the program starts (nohup) stays ignored.\n"
           "A second SIGINT or SIGTERM, a second or more after the first and before the\n"
           "run could end, ends the program at once, saying whether the game saved;\n"
           "copies of one signal that come together (timeout, a kill of the process and\n"
           "then of its group) are one.\n"
           "Headless runs advance a fixed 1/60 s per display refresh (or the steps of a\n"
           "recorded replay), so they repeat, also with --replay.\n"
           "\n"
           "An output FILE of - is standard output (so is /dev/stdout); the console then\n"
           "goes to standard error. Each output needs a file of its own, none that the\n"
           "run reads (the replay, the key files, the save and data folders), and one\n"
           "that cannot be written is named before the run.\n"
           "\n"
           "Exit status: the game's own exit code when it quits (0 on the back key); 0\n"
           "when the window closes, the run plays to its end, or a signal ends a run\n"
           "that has no end of its own; 128 plus the signal's number when a signal ends\n"
           "a run before its end (--frames N, a headless --replay, a replay's \"FRAME\n"
           "end\" in a window: the summary then says \"cut short: ended by signal N at\n"
           "frame F, before the end at frame E\"), or a second signal ends the program at\n"
           "once; 1, over these, when start-up, a frame, a save or an output (a\n"
           "screenshot, the summary, the sound recording or the recorded replay) fails,\n"
           "or another copy of the game uses the same app-data folder; 2 on a bad\n"
           "command line.\n";
}

// KB_VERSION is joined to the literal at compile time: program, a space, the version, then a
// newline.
std::string CommandLine::version(const std::string& program) {
    return program + " " KB_VERSION "\n";
}

}  // namespace framework
