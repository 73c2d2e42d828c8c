/*
 * Tests the Linux command-line parser, CommandLine::parse, which fills LinuxShell::Options and an
 * error text and returns an action: RUN, INVALID, HELP, VERSION or CHECK_DISPLAY. The helpers
 * parse and refusalOf put a program name in front of the arguments and reduce the outcome to one
 * string, empty only when the options run with no message. Several tests build a throwaway tree
 * under /tmp of files, hard links, symbolic links and folders, so that outputs which cannot be
 * written, outputs that collide with each other, and outputs that land on something the run reads
 * are all refused before the run. Environment redirects the XDG variables and HOME so the default
 * folders fall inside that tree. The last test calls linuxMain itself and captures standard error.
 */
#include <framework/linux/CommandLine.h>
#include <framework/linux/LinuxMain.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using framework::CommandLine;
using framework::LinuxShell;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// args is taken by value so a program name can be inserted as argv[0] without touching the
// caller's list. The parser then sees the test's arguments from index 1, as in a real run.
CommandLine::Action parse(std::vector<const char*> args, LinuxShell::Options& options,
                          std::string& error) {
    args.insert(args.begin(), "dallowmere");
    // The count includes the inserted name, so an empty list passes 1.
    return CommandLine::parse(int(args.size()), args.data(), options, error);
}

// What the command line says of the options: nothing when they run, else
// why they are refused.
std::string refusalOf(const std::vector<std::string>& args) {
    // The pointers point into the strings of args, which outlive the parse call.
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    LinuxShell::Options options;
    std::string error;
    // Turns the outcome into one comparable string. RUN with no error gives "". RUN with a message
    // and INVALID with none each get a marker text, so neither can pass as a clean run or a named
    // refusal. Any other action, such as HELP or VERSION, gives its own text.
    switch (parse(argv, options, error)) {
        case CommandLine::RUN:
            return error.empty() ? "" : "runs, but says: " + error;
        case CommandLine::INVALID:
            return error.empty() ? "refused without a word" : error;
        default:
            return "neither runs nor is refused";
    }
}

// With no arguments: AUTO mode, frames -1, no size or orientation, empty data and save folders, no
// screenshot frames and not verbose.
TEST(CommandLine, TheDefaultsRunUntilTheGameEnds) {
    LinuxShell::Options options;
    std::string error;
    ASSERT_EQ(CommandLine::RUN, parse({}, options, error));
    EXPECT_EQ(LinuxShell::AUTO, options.mode);
    EXPECT_EQ(-1, options.frames);
    // The screen is a replay's, else the shell's default.
    EXPECT_FALSE(options.size);
    // Like size, orientation is left unset, so the run chooses it.
    EXPECT_FALSE(options.orientation);
    EXPECT_TRUE(options.dataFolder.empty());
    EXPECT_TRUE(options.saveFolder.empty());
    EXPECT_TRUE(options.screenshotFrames.empty());
    EXPECT_FALSE(options.verbose);
}

// Options are given both as "--name value" and as "--name=value", and each must land in its own
// field.
TEST(CommandLine, EveryOptionSetsItsField) {
    LinuxShell::Options options;
    std::string error;
    ASSERT_EQ(CommandLine::RUN, parse({"--data",
                                       "game/data_iphone",
                                       "--save=/tmp/s",
                                       "--headless",
                                       "--frames",
                                       "90",
                                       "--screenshot",
                                       "shot.png",
                                       "--screenshot-frames=1,45,90",
                                       "--size",
                                       "640x960",
                                       "--orientation",
                                       "0",
                                       "--open-url",
                                       "dallowmere://x?a=1&b=2",
                                       "--key-file",
                                       "keys/k.txt",
                                       "--replay=shot.txt",
                                       "--summary",
                                       "run.txt",
                                       "--record-audio",
                                       "sound.wav",
                                       "--record-replay=shot-2.txt",
                                       "--verbose"},
                                      options, error))
        << error;
    EXPECT_EQ("game/data_iphone", options.dataFolder);
    EXPECT_EQ("/tmp/s", options.saveFolder);
    EXPECT_EQ(LinuxShell::HEADLESS, options.mode);
    EXPECT_EQ(90, options.frames);
    EXPECT_EQ("shot.png", options.screenshotFile);
    // The list keeps the order it was given in.
    EXPECT_THAT(options.screenshotFrames, ElementsAre(1, 45, 90));
    // A frame listed twice is one, where it came first.
    LinuxShell::Options twice;
    ASSERT_EQ(CommandLine::RUN,
              parse({"--screenshot", "a.png", "--screenshot-frames", "5,3,5,5,3"}, twice, error))
        << error;
    // Duplicates are dropped, keeping the first appearance: "5,3,5,5,3" gives 5, 3.
    EXPECT_THAT(twice.screenshotFrames, ElementsAre(5, 3));
    ASSERT_TRUE(options.size);
    EXPECT_EQ(640, options.size->width);
    EXPECT_EQ(960, options.size->height);
    // --orientation 0 is read as portrait.
    EXPECT_EQ(gr::Context::ORIENTATION_PORTRAIT, options.orientation);
    EXPECT_EQ("dallowmere://x?a=1&b=2", options.url);
    EXPECT_EQ("keys/k.txt", options.keyFile);
    EXPECT_EQ("shot.txt", options.replayFile);
    EXPECT_EQ("run.txt", options.summaryFile);
    EXPECT_EQ("sound.wav", options.audioFile);
    EXPECT_EQ("shot-2.txt", options.recordReplayFile);
    EXPECT_TRUE(options.verbose);

    // A fresh object, so the mode comes from --window alone and not from the earlier --headless.
    LinuxShell::Options windowed;
    ASSERT_EQ(CommandLine::RUN, parse({"--window"}, windowed, error)) << error;
    EXPECT_EQ(LinuxShell::WINDOWED, windowed.mode);
}

// An output the run could not write is named before the run, not after it.
TEST(CommandLine, OutputsThatCannotBeWrittenAreNamedBeforeTheRun) {
    // mkdtemp fills in the XXXXXX in the writable array and creates the folder.
    char pattern[] = "/tmp/command_line_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    // A plain file, which the cases below use as a path component that is not a folder.
    std::ofstream(folder + "/file") << "x";
    // A folder named like a numbered screenshot. With shot.png and --screenshot-frames 1,2, frame
    // 2's file is shot-2.png, so that write fails.
    ASSERT_EQ(mkdir((folder + "/shot-2.png").c_str(), 0700), 0);
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--summary", folder + "/missing/run.txt"},
         "--summary \"" + folder + "/missing/run.txt\" cannot be written: the folder " + folder +
             "/missing does not exist"},
        {{"--headless", "--record-audio", folder},
         "--record-audio \"" + folder + "\" cannot be written: it is a folder"},
        {{"--record-replay", folder + "/file/shot.txt"},
         "--record-replay \"" + folder + "/file/shot.txt\" cannot be written: " + folder +
             "/file is not a folder"},
        {{"--frames", "3", "--screenshot", folder + "/file/shot.png"},
         "--screenshot \"" + folder + "/file/shot.png\" cannot be written: " + folder +
             "/file is not a folder"},
        // Each numbered file.
        {{"--frames", "3", "--screenshot", folder + "/shot.png", "--screenshot-frames", "1,2"},
         "--screenshot \"" + folder + "/shot-2.png\" cannot be written: it is a folder"},
        {{"--summary", "/dev/stdout", "--frames", "3", "--screenshot", folder + "/shot.png"}, ""},
        // The replay's last frame, written to the file as it is named.
        {{"--replay", "r.txt", "--screenshot", folder + "/file/shot.png"},
         "--screenshot \"" + folder + "/file/shot.png\" cannot be written: " + folder +
             "/file is not a folder"},
    };
    // Each case's second argument, usually the path, labels a failure.
    for (const auto& c : cases) EXPECT_EQ(refusalOf(c.args), c.error) << c.args[1];
    // The error_code overload keeps the cleanup from throwing if removal fails.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// 10^12 frames, the documented upper bound, must fit, which is more than 32 bits hold.
TEST(CommandLine, TheMostFramesAreAccepted) {
    LinuxShell::Options options;
    std::string error;
    ASSERT_EQ(CommandLine::RUN, parse({"--frames", "1000000000000"}, options, error)) << error;
    EXPECT_EQ(1000000000000LL, options.frames);
}

// Without frames listed, the screenshot is of the run's last drawn frame,
// however the run ends: the shell keeps it.
TEST(CommandLine, AScreenshotWithoutFramesListedTakesTheLastFrame) {
    // No frames are listed in any of these three runs: one until the game ends, one with a fixed
    // count, and one driven by a replay.
    const std::vector<std::vector<const char*>> runs = {
        {"--screenshot", "out.png"},
        {"--frames", "120", "--screenshot", "out.png"},
        {"--replay", "shot.txt", "--screenshot", "out.png"},
    };
    for (const auto& args : runs) {
        LinuxShell::Options options;
        std::string error;
        ASSERT_EQ(CommandLine::RUN, parse(args, options, error)) << args[0] << ": " << error;
        // An empty list here means the screenshot comes from the last frame drawn.
        EXPECT_TRUE(options.screenshotFrames.empty()) << args[0];
        EXPECT_EQ("out.png", options.screenshotFile);
    }
}

// Two outputs that lead to one file are refused before the run: one would
// take the other's place.
TEST(CommandLine, TwoOutputsOnOneFileAreRefused) {
    char pattern[] = "/tmp/command_line_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    std::ofstream(folder + "/run.txt") << "x";
    // other.txt is a hard link and link.txt a symbolic link to run.txt, so both reach the same
    // file under a different name.
    ASSERT_EQ(link((folder + "/run.txt").c_str(), (folder + "/other.txt").c_str()), 0);
    ASSERT_EQ(symlink("run.txt", (folder + "/link.txt").c_str()), 0);
    ASSERT_EQ(mkdir((folder + "/sub").c_str(), 0700), 0);
    // "folder" is a symbolic link to sub, so folder/new.txt and sub/./new.txt spell one new file
    // in two ways.
    ASSERT_EQ(symlink("sub", (folder + "/folder").c_str()), 0);
    // A dangling link to a file that does not exist yet still counts as that file.
    ASSERT_EQ(symlink("sub/new.txt", (folder + "/dangling.txt").c_str()), 0);
    // The ending shared by every collision message.
    const std::string same = " lead to the same file: give each output a file of its own";
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--screenshot", folder + "/same.out", "--summary", folder + "/same.out"},
         "--summary \"" + folder + "/same.out\" and --screenshot \"" + folder + "/same.out\"" +
             same},
        // A file by another of its names, or through a link.
        {{"--summary", folder + "/run.txt", "--record-replay", folder + "/other.txt"},
         "--summary \"" + folder + "/run.txt\" and --record-replay \"" + folder + "/other.txt\"" +
             same},
        {{"--summary", folder + "/link.txt", "--record-replay", folder + "/run.txt"},
         "--summary \"" + folder + "/link.txt\" and --record-replay \"" + folder + "/run.txt\"" +
             same},
        // A new name, however it is spelt.
        {{"--summary", folder + "/folder/new.txt", "--record-replay", folder + "/sub/./new.txt"},
         "--summary \"" + folder + "/folder/new.txt\" and --record-replay \"" + folder +
             "/sub/./new.txt\"" + same},
        {{"--summary", folder + "/dangling.txt", "--record-replay", folder + "/sub/new.txt"},
         "--summary \"" + folder + "/dangling.txt\" and --record-replay \"" + folder +
             "/sub/new.txt\"" + same},
        // One of the numbered screenshots.
        {{"--summary", folder + "/shot-2.png", "--screenshot", folder + "/shot.png",
          "--screenshot-frames", "1,2"},
         "--summary \"" + folder + "/shot-2.png\" and --screenshot \"" + folder + "/shot-2.png\"" +
             same},
        {{"--summary", "-", "--screenshot", "/dev/stdout"},
         "--summary \"-\" and --screenshot \"/dev/stdout\" both lead to standard output: give "
         "each output a file of its own"},
        {{"--summary", "-", "--record-replay", "-"}, "both lead to standard output"},
        // A device takes each output in its turn.
        {{"--summary", "/dev/null", "--screenshot", "/dev/null"}, ""},
        {{"--summary", folder + "/a.txt", "--record-replay", folder + "/b.txt", "--screenshot",
          folder + "/sub/a.txt"},
         ""},
    };
    for (const auto& c : cases) {
        // An empty expected error means the options must run with no message at all; otherwise the
        // message only has to contain the text.
        if (c.error.empty())
            EXPECT_EQ("", refusalOf(c.args)) << c.args[1] << " " << c.args[3];
        else
            EXPECT_THAT(refusalOf(c.args), HasSubstr(c.error)) << c.args[1] << " " << c.args[3];
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// Sets the environment's variables for as long as it lives (nullptr: unset).
class Environment {
public:
    // Records each variable's earlier value, or its absence, before setting or unsetting it. The
    // names are kept as the caller's pointers, so they must outlive the object; here they are
    // string literals.
    explicit Environment(const std::vector<std::pair<const char*, const char*>>& variables) {
        for (const auto& v : variables) {
            const char* before = std::getenv(v.first);
            m_kept.emplace_back(v.first,
                                before ? std::optional<std::string>(before) : std::nullopt);
            // setenv copies the value, so the temporary strings passed in by the tests may end
            // before this object does.
            if (v.second)
                setenv(v.first, v.second, 1);
            else
                unsetenv(v.first);
        }
    }
    // Puts each variable back as recorded, unsetting those that were absent before.
    ~Environment() {
        for (const auto& v : m_kept)
            if (v.second)
                setenv(v.first, v.second->c_str(), 1);
            else
                unsetenv(v.first);
    }

private:
    // Variable names paired with their earlier values; nullopt means the variable was not set.
    std::vector<std::pair<const char*, std::optional<std::string>>> m_kept;
};

// Returns the folder of the running test binary, read from /proc/self/exe; the default key file
// and data folder are looked for there. readlink does not add a terminating zero, so the length n
// builds the string. If readlink fails, program is empty, rfind gives npos and the result is "".
std::string ownFolder() {
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer));
    const std::string program = n > 0 ? std::string(buffer, size_t(n)) : "";
    return program.substr(0, program.rfind('/'));
}

// An output that leads to what the run reads (its replay, a key file, a file
// of the save or the data folder) would take its place: refused before the
// run, naming the output and the input, or the default the input is.
TEST(CommandLine, AnOutputOnWhatTheRunReadsIsRefused) {
    char pattern[] = "/tmp/command_line_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string f = pattern;
    // A replay file. mine-link.txt and mine-hard.txt below reach it through a symbolic and a hard
    // link.
    std::ofstream(f + "/mine.txt") << "5 key KEY_BACK down\n";
    ASSERT_EQ(symlink("mine.txt", (f + "/mine-link.txt").c_str()), 0);
    ASSERT_EQ(link((f + "/mine.txt").c_str(), (f + "/mine-hard.txt").c_str()), 0);
    std::ofstream(f + "/keys.txt") << "bundle=00\n";
    ASSERT_EQ(symlink("keys.txt", (f + "/keys-link.txt").c_str()), 0);
    // A save folder with a sub-folder and one save. settings-link.lua, settings-hard.lua and
    // saves-link reach it in other ways.
    std::filesystem::create_directories(f + "/saves/mediakeys");
    std::ofstream(f + "/saves/settings.lua") << "plays = 6\n";
    ASSERT_EQ(symlink("saves/settings.lua", (f + "/settings-link.lua").c_str()), 0);
    ASSERT_EQ(link((f + "/saves/settings.lua").c_str(), (f + "/settings-hard.lua").c_str()), 0);
    ASSERT_EQ(symlink("saves", (f + "/saves-link").c_str()), 0);
    // A folder whose name begins like the save folder's but lies outside it.
    std::filesystem::create_directories(f + "/saves-other");
    std::filesystem::create_directories(f + "/game/data_iphone/levels");
    std::ofstream(f + "/game/data_iphone/levels/level1.lua") << "x";
    // level-hard.lua is a second name for a file inside the data folder.
    ASSERT_EQ(
        link((f + "/game/data_iphone/levels/level1.lua").c_str(), (f + "/level-hard.lua").c_str()),
        0);
    // The default save folder and the user's key folder under the redirected XDG variables, and
    // the save folder under HOME for the block at the end.
    std::filesystem::create_directories(f + "/xdg-data/dallowmere");
    std::filesystem::create_directories(f + "/xdg-config/dallowmere");
    std::filesystem::create_directories(f + "/home/.local/share/dallowmere");
    // Where the default key file and data_iphone are looked for when no option names them.
    const std::string here = ownFolder();
    // Used when the output is the same file as a named input.
    const std::string same =
        " lead to the same file, which the run reads: give the output a file "
        "of its own";
    // Used when the output falls inside a save or data folder.
    const std::string into = ", which the run reads: give the output a file of its own";
    // A file under the save folder is refused whether it exists, is new, sits in a sub-folder or
    // is reached by a link. The message names the --save value as given.
    const std::string saves = "leads into the save folder of --save \"" + f + "/saves\"";
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {"the replay by name",
         {"--replay", f + "/mine.txt", "--frames", "40", "--record-replay", f + "/mine.txt"},
         "--record-replay \"" + f + "/mine.txt\" and --replay \"" + f + "/mine.txt\"" + same},
        {"the replay by a symbolic link",
         {"--replay", f + "/mine.txt", "--summary", f + "/mine-link.txt"},
         "--summary \"" + f + "/mine-link.txt\" and --replay \"" + f + "/mine.txt\"" + same},
        {"the replay by a hard link",
         {"--replay", f + "/mine-hard.txt", "--summary", f + "/mine.txt"},
         "--summary \"" + f + "/mine.txt\" and --replay \"" + f + "/mine-hard.txt\"" + same},
        {"the key file by name",
         {"--key-file", f + "/keys.txt", "--screenshot", f + "/keys.txt"},
         "--screenshot \"" + f + "/keys.txt\" and --key-file \"" + f + "/keys.txt\"" + same},
        {"the key file by a link, spelt otherwise",
         {"--key-file", f + "/./keys-link.txt", "--summary", f + "/saves/../keys.txt"},
         "--summary \"" + f + "/saves/../keys.txt\" and --key-file \"" + f + "/./keys-link.txt\"" +
             same},
        {"a save by name",
         {"--save", f + "/saves", "--summary", f + "/saves/settings.lua"},
         "--summary \"" + f + "/saves/settings.lua\" " + saves + into},
        {"a save not there yet",
         {"--save", f + "/saves", "--summary", f + "/saves/appsettings.json"},
         "--summary \"" + f + "/saves/appsettings.json\" " + saves + into},
        {"a file below the save folder",
         {"--save", f + "/saves", "--record-replay", f + "/saves/mediakeys/new.txt"},
         "--record-replay \"" + f + "/saves/mediakeys/new.txt\" " + saves + into},
        {"a save by a symbolic link",
         {"--save", f + "/saves", "--summary", f + "/settings-link.lua"},
         "--summary \"" + f + "/settings-link.lua\" " + saves + into},
        {"a save by a hard link",
         {"--save", f + "/saves", "--summary", f + "/settings-hard.lua"},
         "--summary \"" + f + "/settings-hard.lua\" " + saves + into},
        {"the save folder by a link",
         {"--save", f + "/saves-link", "--summary", f + "/saves/settings.lua"},
         "leads into the save folder of --save \"" + f + "/saves-link\""},
        {"a save folder not there yet",
         {"--save", f + "/new-saves", "--summary", f + "/new-saves"},
         "leads into the save folder of --save \"" + f + "/new-saves\""},
        {"a file of the data folder",
         {"--data", f + "/game", "--save", f + "/saves", "--summary",
          f + "/game/data_iphone/levels/level1.lua"},
         "--summary \"" + f + "/game/data_iphone/levels/level1.lua\" leads into the data folder " +
             f + "/game/data_iphone of --data \"" + f + "/game\"" + into},
        {"a new file of the data folder, named as it",
         {"--data", f + "/game/data_iphone", "--save", f + "/saves", "--summary",
          f + "/game/data_iphone/new.txt"},
         "leads into the data folder " + f + "/game/data_iphone of --data"},
        {"a file of the data folder by a hard link",
         {"--data", f + "/game", "--save", f + "/saves", "--summary", f + "/level-hard.lua"},
         "--summary \"" + f + "/level-hard.lua\" leads into the data folder"},
        // The defaults: the save folder, the user's key file, the data's key
        // file and the data folder beside the program.
        {"a save of the default save folder",
         {"--summary", f + "/xdg-data/dallowmere/settings.lua"},
         "--summary \"" + f + "/xdg-data/dallowmere/settings.lua\" leads into the save folder " +
             f + "/xdg-data/dallowmere (the default of --save)" + into},
        {"the user's key file",
         {"--save", f + "/saves", "--summary", f + "/xdg-config/dallowmere/keys.txt"},
         "--summary \"" + f + "/xdg-config/dallowmere/keys.txt\" and the key file " + f +
             "/xdg-config/dallowmere/keys.txt (the default of --key-file)" + same},
        {"the data's key file beside the program",
         {"--save", f + "/saves", "--summary", here + "/keys.txt"},
         "--summary \"" + here + "/keys.txt\" and the key file " + here +
             "/keys.txt (the default of --key-file)" + same},
        {"the data folder beside the program",
         {"--save", f + "/saves", "--summary", here + "/data_iphone"},
         "--summary \"" + here + "/data_iphone\" leads into the data folder " + here +
             "/data_iphone (the default of --data)" + into},
        // What is not read is written.
        {"another file", {"--replay", f + "/mine.txt", "--summary", f + "/other.txt"}, ""},
        {"a folder of a name that begins as the save folder's",
         {"--save", f + "/saves", "--summary", f + "/saves-other/settings.lua"},
         ""},
        {"standard output", {"--replay", f + "/mine.txt", "--summary", "-"}, ""},
        {"a key file given in place of the user's",
         {"--key-file", f + "/keys.txt", "--save", f + "/saves", "--summary",
          f + "/xdg-config/dallowmere/keys.txt"},
         ""},
    };
    // Points the default save and key locations into the tree. Environment restores them when the
    // test ends, even after a failed assertion.
    Environment environment({{"XDG_DATA_HOME", (f + "/xdg-data").c_str()},
                             {"XDG_CONFIG_HOME", (f + "/xdg-config").c_str()}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty expected error means the output must be accepted with no message.
        if (c.error.empty())
            EXPECT_EQ("", refusalOf(c.args));
        else
            EXPECT_THAT(refusalOf(c.args), HasSubstr(c.error));
    }
    {
        SCOPED_TRACE("the save folder under $HOME");
        // Nested: XDG_DATA_HOME is unset so HOME decides, and both return to their outer values at
        // the end of the block.
        Environment home({{"XDG_DATA_HOME", nullptr}, {"HOME", (f + "/home").c_str()}});
        // With XDG_DATA_HOME unset, the default save folder lies under $HOME/.local/share.
        EXPECT_THAT(refusalOf({"--summary", f + "/home/.local/share/dallowmere/highscores.lua"}),
                    HasSubstr("leads into the save folder " + f +
                              "/home/.local/share/dallowmere (the default of --save)"));
    }
    // The error_code overload keeps the cleanup from throwing.
    std::error_code ignored;
    std::filesystem::remove_all(f, ignored);
}

TEST(CommandLine, TheRendererReplacesTheGamesList) {
    LinuxShell::Options options;
    std::string error;
    ASSERT_EQ(CommandLine::RUN, parse({}, options, error));
    // -1 means no renderer was chosen on the command line.
    EXPECT_EQ(-1, options.renderer);
    // The same object is reused, so each parse must set renderer itself.
    ASSERT_EQ(CommandLine::RUN, parse({"--renderer", "0"}, options, error)) << error;
    EXPECT_EQ(0, options.renderer);
    ASSERT_EQ(CommandLine::RUN, parse({"--renderer=1"}, options, error)) << error;
    EXPECT_EQ(1, options.renderer);
}

TEST(CommandLine, HelpAndVersion) {
    for (const char* flag : {"--help", "-h"}) {
        LinuxShell::Options options;
        std::string error;
        // Help wins over the options before it and over an unknown option after it.
        EXPECT_EQ(CommandLine::HELP, parse({"--frames", "3", flag, "--bogus"}, options, error));
    }
    LinuxShell::Options options;
    std::string error;
    EXPECT_EQ(CommandLine::VERSION, parse({"--version"}, options, error));
    // --check-display is an action of its own, neither a run nor a refusal.
    EXPECT_EQ(CommandLine::CHECK_DISPLAY, parse({"--check-display"}, options, error));
    // The version text is the program name, a space, at least one character and a newline.
    EXPECT_THAT(CommandLine::version("dallowmere"), ::testing::MatchesRegex("dallowmere .+\n"));

    // The usage line is built from the name passed in.
    const std::string help = CommandLine::help("dallowmere");
    EXPECT_THAT(help, HasSubstr("Usage: dallowmere [options]"));
    for (const char* option :
         {"--data DIR", "--save DIR", "--headless", "--window", "--frames N", "--screenshot FILE",
          "--screenshot-frames L", "--size WxH", "--orientation N", "--renderer N",
          "--open-url URL", "--check-display", "--key-file FILE", "--replay FILE", "--summary FILE",
          "-h, --help", "--version", "$XDG_DATA_HOME/dallowmere", "Exit status"})
        EXPECT_THAT(help, HasSubstr(option));
    EXPECT_THAT(help, HasSubstr("--record-audio FILE"));
    EXPECT_THAT(help, HasSubstr("--record-replay FILE"));
    // The help text shows the replay line format and the back key's name, wrapped at a fixed
    // indent, so the exact line break is part of the check.
    EXPECT_THAT(help, HasSubstr("\"FRAME step\n"));
    EXPECT_THAT(help, HasSubstr("KEY_BACK (the\n                         back key)"));
    EXPECT_THAT(help, HasSubstr("--verbose "));
    // Which folders --data takes.
    EXPECT_THAT(help, HasSubstr("the game's data folder (data_iphone) or the folder\n"));
}

TEST(CommandLine, MistakesAreNamed) {
    struct Case {
        std::vector<const char*> args;
        const char* error;
    };
    // Frames accept digits only, from 0 to 10^12. A sign, a trailing letter, an empty value and a
    // number past 64 bits are all refused with the same bound in the message.
    const Case cases[] = {
        {{"--frames", "-1"}, "--frames needs a whole number from 0 to 1000000000000, not \"-1\""},
        {{"--frames", "12x"}, "not \"12x\""},
        {{"--frames", "+3"}, "not \"+3\""},
        {{"--frames", "1000000000001"},
         "--frames needs a whole number from 0 to 1000000000000, not \"1000000000001\""},
        {{"--frames", "99999999999999999999"}, "from 0 to 1000000000000, not \"9999"},
        {{"--frames"}, "--frames needs a number of frames"},
        {{"--frames="}, "--frames needs a number of frames, not an empty text"},
        {{"--size", "480"}, "--size needs WIDTHxHEIGHT"},
        {{"--size", "0x320"}, "--size needs WIDTHxHEIGHT"},
        {{"--size", "480x-3"}, "--size needs WIDTHxHEIGHT"},
        {{"--orientation", "4"}, "--orientation needs 0, 1, 2 or 3, not \"4\""},
        {{"--renderer", "2"}, "--renderer needs 0 (OpenGL ES 1.1) or 1 (OpenGL ES 2.0), not \"2\""},
        {{"--renderer", "gles2"}, "not \"gles2\""},
        {{"--renderer"}, "--renderer needs a renderer"},
        {{"--screenshot-frames", "1,,2", "--screenshot", "a.png"}, "not \"1,,2\""},
        {{"--screenshot-frames", "0", "--screenshot", "a.png"},
         "frame numbers from 1 to 1000000000000 separated by commas, not \"0\""},
        {{"--screenshot-frames", "5,1000000000001", "--screenshot", "a.png"},
         "frame numbers from 1 to 1000000000000"},
        {{"--screenshot-frames", "3"}, "--screenshot-frames needs --screenshot FILE"},
        {{"--screenshot", "a.png", "--frames", "0"}, "--frames is 0"},
        // Numbered files beside standard output would be new files in /dev.
        {{"--screenshot", "-", "--screenshot-frames", "2,3"},
         "--screenshot \"-\" is standard output, one stream, which cannot hold the 2 files of "
         "--screenshot-frames: name a file, or one frame"},
        {{"--screenshot", "/dev/stdout", "--screenshot-frames", "2,3,4"},
         "cannot hold the 3 files of --screenshot-frames"},
        {{"--frames", "10", "--screenshot", "a.png", "--screenshot-frames", "5,11"},
         "frame 11 of --screenshot-frames comes after the last frame (--frames 10)"},
        {{"--headless", "--window"}, "--headless and --window exclude each other"},
        {{"--headless=yes"}, "--headless takes no value"},
        {{"--verbose=2"}, "--verbose takes no value"},
        // Only the headless clock keeps the sound in step with the frames.
        {{"--record-audio", "a.wav"}, "--record-audio needs --headless"},
        {{"--window", "--record-audio", "a.wav"}, "--record-audio needs --headless"},
        {{"--fullscreen"}, "unknown option \"--fullscreen\""},
        {{"data"}, "unexpected argument \"data\""},
    };
    // Each case must be INVALID, and its error must contain the case's text; the first argument
    // labels a failure.
    for (const Case& c : cases) {
        LinuxShell::Options options;
        std::string error;
        EXPECT_EQ(CommandLine::INVALID, parse(c.args, options, error)) << c.args[0];
        EXPECT_THAT(error, HasSubstr(c.error)) << c.args[0];
    }
}

// The hint after a mistake names a command that works for the user: the one
// a script that started the program names, else the program as invoked.
TEST(CommandLine, TheHintNamesTheCommandTheUserGave) {
    // With a command variable set, the hint names it. With it unset (nullptr), the hint uses
    // argv[0] exactly as given.
    const struct {
        const char* command;
        std::string hint;
    } cases[] = {
        {"scripts/run.sh", "Try 'scripts/run.sh --help' for the options.\n"},
        {nullptr, "Try 'build/release/bundle/dallowmere --help' for the options.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command ? c.command : "no script");
        // Environment unsets the variable when given nullptr and restores it at the end of each
        // pass.
        const Environment command({std::make_pair("KILNBROOK_COMMAND", c.command)});
        // Writable arrays because linuxMain takes char**; argv ends in nullptr, as a real one
        // does.
        char program[] = "build/release/bundle/dallowmere";
        char option[] = "--fullscreen";
        char* argv[] = {program, option, nullptr};
        ::testing::internal::CaptureStderr();
        // linuxMain returns 2 for an unknown option.
        const int status = framework::linuxMain(2, argv);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(2, status);
        // The error line starts with the base name of argv[0], while the hint keeps the whole path
        // or the command, so the user can paste it as it is.
        EXPECT_EQ("dallowmere: unknown option \"--fullscreen\"\n" + c.hint, said);
    }
}

}  // namespace
