// scripts/keep-shot.sh: a recording in which the level was won is kept from
// its first winning attempt, cut at the win and ended where the level has
// settled, with the references of a run of what was kept; one that never
// won, or cannot be kept, is refused with its cause, and nothing changes.
// Only whole runs of the program count, the shot must play on as its users
// play it, and however keep-shot itself is ended, it keeps all three files
// or none and leaves nothing of its run behind.

#include "Banner.h"
#include "GameRuns.h"
#include "SampleLevel.h"
#include "Shots.h"

#include <framework/linux/Replay.h>
#include <framework/linux/RunSummary.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

using namespace e2e;

namespace {

// How keep-shot is run beyond its options: on the tests' game unless another
// data folder is named, with the program given, after the programs that
// start it (such as unshare or nohup), and with the variables given
// (NAME=VALUE) in its environment.
struct How {
    std::string data = DATA;
    std::string program = KB_PROGRAM;
    std::vector<std::string> before;
    std::vector<std::string> variables;
};

// Run in the folder given, as a user runs it.
GameRun keepShot(const std::string& folder, const std::vector<std::string>& options,
                 const How& how = How()) {
    std::vector<std::string> argv = how.before;
    for (const std::string& word :
         {std::string(KB_KEEP_SHOT), std::string("--program"), how.program, std::string("--data"),
          how.data, std::string("--key-file"), KEYS})
        argv.push_back(word);
    argv.insert(argv.end(), options.begin(), options.end());
    return finish(startProgram(argv, how.variables, folder));
}

const std::vector<std::string> INTO_THE_FOLDER = {"--replays", "replays", "--references",
                                                  "reference", "shot.txt"};

// Every shot of a level of three pulled right all the way, so that the stone
// flies off the left of the screen, far from the blocks; each is taken 500
// frames after the one before, later than a shot can last (8 s), so that the
// character waits on the sling again whatever the level. The level is lost
// once the last has ended: the frame after the returned text is later.
const long long MISS_SPACING = 500;
std::string misses(long long first, int slingX, int slingY) {
    std::string lines;
    for (int shot = 0; shot < 3; ++shot)
        lines += pullAt(first + shot * MISS_SPACING, slingX, slingY, 48, 0);
    return lines;
}
// From the first miss to the banner's tap that plays again: the last shot
// over (at most 8 s after it was let go) and its banner's last line shown.
const long long MISSES_TO_TAP = 2 * MISS_SPACING + 12 + 480 + 80;

// A level of the test's own: the sample's sling, view and ground, and one
// post of its own definition, weak enough to break at the first hit, in the
// way of a shot pulled straight back all the way (which hits it about 16
// frames after it was let go). No change to the sample level or its blocks
// changes a run of it.
const char* const POST_BLOCKS =
    "    { name = \"post\", definition = \"WOOD_POST\", x = 8, y = -1.5 },\n";
const char* const WEAK_POST = R"(wood = {
    { definition = "WOOD_POST", type = "box", sprite = "WOOD_POST",
      damagedSprite = "WOOD_POST_CRACKED", width = 0.6, height = 3.0, material = "wood",
      damageFactors = "wood", strength = 1, defence = 0.3, z = 1 },
}
)";
const int POST_SLING_X = 80, POST_SLING_Y = 200;

std::string postLevel(const std::string& name) {
    const std::string data = newFolder(name) + "/data_iphone";
    fs::copy(DATA, data, fs::copy_options::recursive);
    if (!packText(data, "levels/level1.lua", levelWith(POST_BLOCKS)) ||
        !packText(data, "scripts/blocks_wood.lua", WEAK_POST))
        return "";
    return data;
}

// What a tap on the sky leaves: nothing but a banner's play again.
const int SKY_X = 240, SKY_Y = 60;

std::string backKeyAt(long long frame) {
    const std::string at = std::to_string(frame);
    return at + " key ESCAPE down\n" + at + " key KEY_BACK down\n" + at + " key ESCAPE up\n" + at +
           " key KEY_BACK up\n";
}

// The replays folder and the references of a test's folder, as they were
// before it ran: a shot and references that no run gave.
void oldFiles(const std::string& folder) {
    fs::create_directories(folder + "/replays");
    fs::create_directories(folder + "/reference");
    std::ofstream(folder + "/replays/win.txt") << "20 down 80 200\n";
    std::ofstream(folder + "/reference/win-summary.txt") << "frames: 1\n";
}
void expectOldFiles(const std::string& folder) {
    EXPECT_EQ(readText(folder + "/replays/win.txt"), "20 down 80 200\n");
    EXPECT_EQ(readText(folder + "/reference/win-summary.txt"), "frames: 1\n");
    EXPECT_FALSE(fs::exists(folder + "/reference/win-last-frame.png"));
    // Nor any part of a file left beside them.
    for (const char* sub : {"/replays", "/reference"})
        for (const auto& entry : fs::directory_iterator(folder + sub))
            EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

// A window's recording: its lines, and a step of about a display refresh
// after each frame's events, to its end.
std::string inAWindow(const std::string& lines, long long end) {
    const framework::Replay events = framework::Replay::parse(lines, "lines");
    framework::Replay window = events;
    for (long long frame = 1; frame < end; ++frame) window.setStep(frame, 16500 + frame % 300);
    window.setEnd(end);
    return window.text("");
}

TEST(KeepShot, ARecordingThatIsNotAWinIsRefusedWithItsCauseAndNothingChanges) {
    const std::string posts = postLevel("refused-post-level");
    ASSERT_FALSE(posts.empty());
    const struct {
        const char* what;
        std::optional<std::string> replay;  // none: no file
        std::string data;
        std::vector<std::string> told;
    } cases[] = {
        {"ended before the level settled",
         "30 down 240 60\n30 up 240 60\n60 end\n",
         DATA,
         {"shot.txt does not win the level: blocks destroyed 0 of ",
          ", and the run ended at frame 59, before the level settled; nothing was kept\n"}},
        {"the back key before the level settled",
         "20 down 240 60\n20 up 240 60\n100 key ESCAPE down\n100 key KEY_BACK down\n101 end\n",
         DATA,
         {"shot.txt does not win the level: blocks destroyed 0 of ",
          ", and the run ended at frame 100, before the level settled; nothing was kept\n"}},
        {"a shot left, the level settled",
         pullAt(20, POST_SLING_X, POST_SLING_Y, 48, 0),
         posts,
         {"shot.txt does not win the level: blocks destroyed 0 of 1, and no outcome: the level "
          "was still being played at its end (frame 632); nothing was kept\n"}},
        // Its last line is a step: the run itself tells that the level settled.
        {"a window's recording, a shot left, the level settled long before its end",
         inAWindow(pullAt(20, POST_SLING_X, POST_SLING_Y, 48, 0), 1201),
         posts,
         {"shot.txt does not win the level: blocks destroyed 0 of 1, and no outcome: the level "
          "was still being played at its end (frame 1200); nothing was kept\n"}},
        {"a window's recording ended soon after the shot",
         inAWindow(pullAt(20, POST_SLING_X, POST_SLING_Y, 48, 0), 201),
         posts,
         {"shot.txt does not win the level: blocks destroyed 0 of 1, and the run ended at frame "
          "200, before the level settled; nothing was kept\n"}},
        {"every shot missed",
         misses(20, POST_SLING_X, POST_SLING_Y) + "2000 end\n",
         posts,
         {"shot.txt does not win the level: blocks destroyed 0 of 1, outcome: lost, score 0; "
          "nothing was kept\n"}},
        {"recorded on another level",
         "# The game reported, at the run's end:\n#   attempt: 1\n#   level: level9\n"
         "20 down 80 200\n",
         DATA,
         {"shot.txt was recorded on level level9; this game plays level level1; nothing was "
          "kept\n"}},
        {"recorded on another level, with CRLF line ends",
         "# The game reported, at the run's end:\r\n#   attempt: 1\r\n#   level: level9\r\n"
         "20 down 80 200\r\n",
         DATA,
         {"shot.txt was recorded on level level9; this game plays level level1; nothing was "
          "kept\n"}},
        // What the terminal would act on is shown, not sent to it.
        {"recorded on a level named with control bytes",
         "#   level: \033]0;PWNED\007\033[2J\n20 down 80 200\n",
         DATA,
         {"shot.txt was recorded on level \\x1b]0;PWNED\\x07\\x1b[2J; this game plays level "
          "level1; nothing was kept\n"}},
        {"a file that is no replay",
         "30 jump\n",
         DATA,
         {"shot.txt cannot be read: shot.txt line 1: unknown event \"jump\"",
          "; nothing was kept\n"}},
        {"no file", std::nullopt, DATA, {"shot.txt is not a file: nothing was kept.\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = newFolder(std::string("refused-") + c.what);
        if (c.replay) std::ofstream(folder + "/shot.txt") << *c.replay;
        oldFiles(folder);
        How how;
        how.data = c.data;
        const GameRun run = keepShot(folder, INTO_THE_FOLDER, how);
        EXPECT_EQ(run.status, 1) << run.log;
        for (const std::string& told : c.told) EXPECT_THAT(run.log, HasSubstr(told));
        EXPECT_THAT(run.log, Not(HasSubstr("Kept it as")));
        expectOldFiles(folder);
    }
}

// The frame in whose tick the game reports the win of the level's shot; 0
// when it reports none.
long long winFrame() {
    const Shot shot;
    const GameRun run =
        play(shot.onItsScreen({"--verbose", "--data", DATA, "--key-file", KEYS, "--save",
                               newFolder("win-frame") + "/saves", "--replay", SHOT}));
    std::smatch found;
    return std::regex_search(run.log, found,
                             std::regex("Frame ([0-9]+): the game reported outcome: won"))
               ? std::stoll(found[1].str())
               : 0;
}

std::string withCRLF(const std::string& text) {
    return std::regex_replace(text, std::regex("\n"), "\r\n");
}

// A recording kept as the level's shot, and what keep-shot said of the cut.
struct Kept {
    const char* what;
    std::string recording;
    // Where it is, and so where it is given: the kept win.txt itself, or a
    // file of its own.
    std::string file;
    std::string told;
    // What is kept is the recording's own text.
    bool asItStands;
};

// The recording kept in a folder of its own: the run of what was kept is the
// one of the level's shot, with the same lines, end and references.
void expectKeptAsTheLevelsShot(const Kept& c) {
    SCOPED_TRACE(c.what);
    const Shot shot;
    const framework::Replay own = framework::Replay::readFile(SHOT);
    const std::string reference = readText(REFERENCES + "/win-summary.txt");
    std::smatch attempt;
    ASSERT_TRUE(std::regex_search(reference, attempt, std::regex("\nattempt: ([0-9]+)\n")));
    const std::string folder = newFolder(std::string("kept-") + c.what);
    fs::create_directories(folder + "/replays");
    std::ofstream(folder + "/" + c.file) << c.recording;
    // Paths relative to the folder it was started in, as a user gives them.
    const GameRun run =
        keepShot(folder, {"--replays", "replays", "--references", "reference", c.file});
    ASSERT_EQ(run.status, 0) << run.log;
    const std::string summary = readText(folder + "/reference/win-summary.txt");
    EXPECT_EQ(summary, reference);
    EXPECT_EQ(summary, framework::RunSummary::withoutTimings(summary));
    const Blocks blocks = blocksIn(summary);
    EXPECT_THAT(run.log, HasSubstr(c.file + " wins the level in attempt " + attempt[1].str() +
                                   ", at frame "));
    EXPECT_THAT(run.log,
                HasSubstr(": blocks destroyed " + std::to_string(blocks.destroyed) + " of " +
                          std::to_string(blocks.total) + ", outcome: won, score "));
    EXPECT_THAT(run.log, HasSubstr("\nCut there: " + c.told + ".\n"));
    EXPECT_THAT(run.log, HasSubstr("Kept it as replays/win.txt, a run of " +
                                   std::to_string(shot.lastFrame()) +
                                   " frames, and wrote from that run:\n"
                                   "  reference/win-last-frame.png: its last frame\n"
                                   "  reference/win-summary.txt: its summary without the timings\n"
                                   "Next, run the sample game's tests"));
    const framework::Replay kept = framework::Replay::readFile(folder + "/replays/win.txt");
    if (c.asItStands) {
        EXPECT_EQ(readText(folder + "/replays/win.txt"), c.recording);
    }
    EXPECT_TRUE(kept.events() == own.events());
    EXPECT_EQ(kept.steps(), own.steps());
    EXPECT_EQ(kept.screen(), own.screen());
    EXPECT_EQ(kept.end(), own.end());
    const Picture last = readPNG(folder + "/reference/win-last-frame.png");
    const Picture referenceFrame = readPNG(REFERENCES + "/win-last-frame.png");
    EXPECT_EQ(last.width, referenceFrame.width);
    EXPECT_EQ(last.height, referenceFrame.height);
}

// Whatever the recording held after the win, what is kept is the level's
// shot. (The level's shot ends where the level has settled, as keep-shot
// keeps it, so that keeping it again cuts nothing.)
TEST(KeepShot, AWinIsKeptCutWhereTheLevelHasSettledWhateverFollowedIt) {
    const Shot shot;
    const SampleLevel level = readSampleLevel();
    ASSERT_EQ(level.problem, "");
    const long long win = winFrame();
    ASSERT_GT(win, 0);
    const long long after = shot.lastFrame() + 100, tap = shot.lastFrame() + 10;
    const std::string end = std::to_string(framework::Replay::readFile(SHOT).end());
    const Kept cases[] = {
        {"the level's own shot", readText(SHOT), "shot.txt", "nothing was cut", true},
        {"the kept win.txt itself, ended with Escape after the win",
         "# My notes on the shot.\n" + shot.playedOn(after, backKeyAt(after)), "replays/win.txt",
         "the back key at frame " + std::to_string(after) +
             " and what followed it were left out; the recording's end at frame " +
             std::to_string(after + 1) + " was moved to " + end +
             ", where the level has settled; its comment was replaced",
         false},
        // The game leaves on it in the tick that reports the win.
        {"the back key in the very frame of the win",
         shot.playedOn(win, std::to_string(win) + " key KEY_BACK down\n"), "shot.txt",
         "the back key at frame " + std::to_string(win) +
             " and what followed it were left out; the recording's end at frame " +
             std::to_string(win + 1) + " was moved to " + end + ", where the level has settled",
         false},
        {"a tap that played again, and a losing attempt",
         shot.playedOn(tap + 20 + MISSES_TO_TAP, shot.tapAt(tap, SKY_X, SKY_Y) +
                                                     misses(tap + 20, level.slingX, level.slingY)),
         "shot.txt",
         "a tap at frame " + std::to_string(tap) +
             " (it played again) and what followed it were left out; the recording's end at "
             "frame " +
             std::to_string(tap + 21 + MISSES_TO_TAP) + " was moved to " + end +
             ", where the level has settled",
         false},
    };
    for (const Kept& c : cases) expectKeptAsTheLevelsShot(c);
}

// A shot kept again with nothing cut keeps its text as it stands: the
// comment written by hand at the top of win.txt, kept from itself, and the
// line ends of a recording with CRLF, whose level is read without them.
TEST(KeepShot, AShotKeptAgainAsItStandsKeepsItsText) {
    const std::string reference = readText(REFERENCES + "/win-summary.txt");
    std::smatch played;
    ASSERT_TRUE(std::regex_search(reference, played, std::regex("\nlevel: ([^\n]+)\n")));
    const Kept cases[] = {
        {"the kept win.txt itself, as it stands", readText(SHOT), "replays/win.txt",
         "nothing was cut", true},
        {"CRLF line ends, recorded on this level",
         withCRLF("# The game reported, at the run's end:\n#   level: " + played[1].str() + "\n" +
                  readText(SHOT)),
         "shot.txt", "nothing was cut", true},
    };
    for (const Kept& c : cases) expectKeptAsTheLevelsShot(c);
}

// Three misses, a tap on the banner, and the win: what is kept is the whole
// of that run up to the win, and the run of it says attempt 2.
TEST(KeepShot, AWinInALaterAttemptIsKeptWithTheAttemptsBeforeIt) {
    const std::string data = postLevel("later-post-level");
    ASSERT_FALSE(data.empty());
    const std::string folder = newFolder("kept-later");
    const long long tap = 20 + MISSES_TO_TAP, hit = tap + 20;
    const std::string recording =
        misses(20, POST_SLING_X, POST_SLING_Y) + tapAt(tap, SKY_X, SKY_Y) +
        pullAt(hit, POST_SLING_X, POST_SLING_Y, -48, 0) + std::to_string(hit + 300) + " end\n";
    std::ofstream(folder + "/shot.txt") << recording;
    How how;
    how.data = data;
    const GameRun run = keepShot(folder, INTO_THE_FOLDER, how);
    ASSERT_EQ(run.status, 0) << run.log;
    EXPECT_THAT(run.log, HasSubstr("shot.txt wins the level in attempt 2, at frame "));
    const std::string settled = std::to_string(hit + 12 + framework::Replay::SETTLE_FRAMES + 1);
    EXPECT_THAT(run.log, HasSubstr("Cut there: nothing was cut; the recording's end at frame " +
                                   std::to_string(hit + 300) + " was moved to " + settled +
                                   ", where the level has settled.\n"));
    const std::string summary = readText(folder + "/reference/win-summary.txt");
    EXPECT_THAT(summary, HasSubstr("\nattempt: 2\n"));
    EXPECT_THAT(summary, HasSubstr("\nblocks destroyed: 1 of 1\noutcome: won, score "));
    const framework::Replay kept = framework::Replay::readFile(folder + "/replays/win.txt");
    EXPECT_TRUE(kept.events() == framework::Replay::parse(recording, "shot.txt").events());
    EXPECT_EQ(std::to_string(kept.end()), settled);
}

// All three files or none: a replays folder that cannot be written leaves the
// references as they were, and a rename that fails after others puts back
// what they replaced.
TEST(KeepShot, AShotIsKeptWholeOrNotAtAll) {
    {
        SCOPED_TRACE("a read-only replays folder");
        const std::string folder = newFolder("whole-read-only");
        oldFiles(folder);
        fs::copy_file(SHOT, folder + "/shot.txt");
        // Mounted read-only in a mount namespace of the run's own, as root
        // may write any folder that is only marked so.
        const std::string unshare = "/usr/bin/unshare";
        if (!fs::exists(unshare)) GTEST_SKIP() << "no " << unshare << " for a read-only mount";
        const std::vector<std::string> readOnly = {
            unshare,
            "-m",
            "--propagation",
            "private",
            "bash",
            "-c",
            "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" || exit 77; shift; "
            "exec \"$@\"",
            "bash",
            folder + "/replays"};
        How how;
        how.before = readOnly;
        const GameRun run = keepShot(folder, INTO_THE_FOLDER, how);
        if (run.status == 77 || run.logs("unshare: "))
            GTEST_SKIP() << "no read-only mount in a namespace of its own: " << run.log;
        EXPECT_EQ(run.status, 1) << run.log;
        EXPECT_THAT(run.log, HasSubstr("replays/win.txt cannot be written (Read-only file "
                                       "system); nothing was kept.\n"));
        expectOldFiles(folder);
    }
    {
        SCOPED_TRACE("win.txt's place taken by a folder");
        const std::string folder = newFolder("whole-folder");
        fs::create_directories(folder + "/replays/win.txt");
        std::ofstream(folder + "/replays/win.txt/notes") << "mine\n";
        fs::create_directories(folder + "/reference");
        std::ofstream(folder + "/reference/win-summary.txt") << "frames: 1\n";
        fs::copy_file(SHOT, folder + "/shot.txt");
        const GameRun run = keepShot(folder, INTO_THE_FOLDER);
        EXPECT_EQ(run.status, 1) << run.log;
        EXPECT_THAT(run.log, HasSubstr("replays/win.txt cannot be put in place ("));
        EXPECT_THAT(run.log, HasSubstr("); nothing was kept (put back as they were: "
                                       "reference/win-last-frame.png (removed: it was new), "
                                       "reference/win-summary.txt).\n"));
        EXPECT_EQ(readText(folder + "/reference/win-summary.txt"), "frames: 1\n");
        EXPECT_FALSE(fs::exists(folder + "/reference/win-last-frame.png"));
        EXPECT_EQ(readText(folder + "/replays/win.txt/notes"), "mine\n");
        for (const char* sub : {"/replays", "/reference"})
            for (const auto& entry : fs::directory_iterator(folder + sub))
                EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }
}

// Nothing of a run is left in the temporary folder, and no part of a file
// beside the targets.
void expectNothingLeft(const std::string& folder, const std::string& tmp) {
    for (const auto& entry : fs::directory_iterator(tmp))
        ADD_FAILURE() << "left in the temporary folder: " << entry.path();
    for (const char* sub : {"/replays", "/reference"}) {
        if (!fs::exists(folder + sub)) continue;
        for (const auto& entry : fs::directory_iterator(folder + sub))
            EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }
}

// A stand-in for the program in the folder given, with the shot tool beside
// it, where keep-shot takes it from: the program itself, but for its run of
// the number that the file "act" there names first, which it plays as the
// rest of the line says:
//   RUN program SIGNAL TEXT  the program, sent SIGNAL once its log shows TEXT
//   RUN group SIGNAL TEXT    the same, but sent to keep-shot's process group
//   RUN frames N STATUS      the program for N frames, and then STATUS
//   RUN replay NAME          the program on the replay NAME there, not its own
// keep-shot's runs of the program: 1 plays the recording, 2 the kept shot, 3
// the kept shot played on (Rounds.h).
std::string standIn(const std::string& folder, const std::string& act) {
    const std::string path = folder + "/program";
    std::ofstream(folder + "/act") << act << "\n";
    std::ofstream(folder + "/real") << KB_PROGRAM << "\n";
    std::ofstream(path) << R"SH(#!/bin/bash
folder=${0%/*}
program=$(cat "$folder/real")
runs=$(( $(cat "$folder/runs" 2>/dev/null || echo 0) + 1 ))
echo "$runs" >"$folder/runs"
read -r run way what text <"$folder/act"
if [ "$runs" != "$run" ]; then exec "$program" "$@"; fi
if [ "$way" = frames ]; then
  "$program" "$@" --frames "$what"
  exit "$text"
fi
if [ "$way" = replay ]; then
  args=() swap=""
  for arg in "$@"; do
    if [ -n "$swap" ]; then arg=$folder/$what; fi
    swap=""
    if [ "$arg" = --replay ]; then swap=1; fi
    args+=("$arg")
  done
  exec "$program" "${args[@]}"
fi
{ echo "$BASHPID" >"$folder/program.pid"; exec "$program" "$@"; } 2>&1 | {
  sent=""
  while IFS= read -r line; do
    printf '%s\n' "$line"
    if [ -z "$sent" ] && [[ $line == *"$text"* ]]; then
      sent=1
      if [ "$way" = group ]; then kill -s "$what" 0; else kill -s "$what" "$(cat "$folder/program.pid")"; fi
    fi
  done
}
exit "${PIPESTATUS[0]}"
)SH";
    fs::permissions(path, fs::perms::owner_all);
    fs::create_symlink(std::string(KB_BUNDLE_DIR) + "/shot-tool", folder + "/shot-tool");
    return path;
}

// A shot is kept only from whole runs: a run of the program that did not
// reach its replay's own end (a signal to the program alone, or a run that
// ended early with status 0, as a signal leaves one) keeps nothing, and
// says where it was cut.
TEST(KeepShot, ARunCutShortKeepsNothing) {
    const Shot shot;
    const std::string cut =
        "shot.txt cut at its win could not be played to its end: the run was "
        "cut short at frame ";
    const struct {
        const char* what;
        std::string recording, act;
        std::vector<std::string> told;
    } cases[] = {
        {"the kept shot's run, sent SIGTERM",
         readText(SHOT),
         "2 program TERM the game reported attempt: 1",
         {cut, " (signal 15); nothing was kept\n"}},
        // Its end is far: the run is cut long before it.
        {"the recording's run, sent SIGTERM once the level was won",
         shot.playedOn(20000),
         "1 program TERM the game reported outcome: won",
         {"shot.txt could not be played to its end: the run was cut short at frame ",
          " (signal 15); nothing was kept\n"}},
        {"the kept shot's run ended early with status 0",
         readText(SHOT),
         "2 frames 290 0",
         {cut + "290, before its end at frame " + std::to_string(shot.lastFrame()) +
          "; nothing was kept\n"}},
        {"the kept shot's run ended early with the status of SIGTERM",
         readText(SHOT),
         "2 frames 290 143",
         {cut + "290 (signal 15); nothing was kept\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = newFolder(std::string("cut-") + c.what);
        const std::string tmp = newFolder(std::string("cut-tmp-") + c.what);
        std::ofstream(folder + "/shot.txt") << c.recording;
        oldFiles(folder);
        How how;
        how.program = standIn(folder, c.act);
        how.variables = {"TMPDIR=" + tmp};
        const GameRun run = keepShot(folder, INTO_THE_FOLDER, how);
        EXPECT_EQ(run.status, 1) << run.log;
        for (const std::string& told : c.told) EXPECT_THAT(run.log, HasSubstr(told));
        EXPECT_THAT(run.log, Not(HasSubstr("Kept it as")));
        expectOldFiles(folder);
        expectNothingLeft(folder, tmp);
    }
}

// Started under nohup, or as a background job of a script, keep-shot and the
// program it plays keep the signal that was ignored ignored: a hang-up or
// an interrupt of its whole process group while the kept shot is played
// ends neither, and the shot is kept from the whole run.
TEST(KeepShot, ASignalIgnoredWhenItStartedStaysIgnored) {
    const std::string setsid = "/usr/bin/setsid";
    if (!fs::exists(setsid)) GTEST_SKIP() << "no " << setsid << " for a process group of its own";
    const std::string reference = readText(REFERENCES + "/win-summary.txt");
    const struct {
        const char* what;
        std::vector<std::string> before;
        const char* name;
    } cases[] = {
        {"under nohup, its group hung up", {setsid, "--wait", "nohup"}, "HUP"},
        {"as a background job, its group sent SIGINT",
         {setsid, "--wait", "env", "--ignore-signal=INT,QUIT"},
         "INT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = newFolder(std::string("ignored-") + c.what);
        const std::string tmp = newFolder(std::string("ignored-tmp-") + c.what);
        std::ofstream(folder + "/shot.txt") << readText(SHOT);
        oldFiles(folder);
        How how;
        how.before = c.before;
        how.program =
            standIn(folder, std::string("2 group ") + c.name + " the game reported attempt: 1");
        how.variables = {"TMPDIR=" + tmp};
        const GameRun run = keepShot(folder, INTO_THE_FOLDER, how);
        if (run.logs("env: unrecognized option"))
            GTEST_SKIP() << "no env --ignore-signal for a background job's signals: " << run.log;
        EXPECT_EQ(run.status, 0) << run.log;
        EXPECT_THAT(run.log, HasSubstr("Kept it as replays/win.txt"));
        EXPECT_EQ(readText(folder + "/reference/win-summary.txt"), reference);
        EXPECT_EQ(readText(folder + "/replays/win.txt"), readText(SHOT));
        expectNothingLeft(folder, tmp);
    }
}

// A signal while the files are put in place, or after, is held: the files
// are put in place, the message says so, nothing of the run is left, and
// then keep-shot ends with the signal's status.
TEST(KeepShot, ASignalDuringOrAfterItsRenamesEndsItOnceTheShotIsKept) {
    const std::string reference = readText(REFERENCES + "/win-summary.txt");
    const struct {
        const char* step;
        int signal;
        const char* said;
    } cases[] = {
        {"renaming", SIGINT, ", though signal 2 (Interrupt) came while they were."},
        {"renamed", SIGTERM, ", though signal 15 (Terminated) came while they were."},
        {"cleaning", SIGHUP, " before signal 1 (Hangup) came."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        const std::string folder = newFolder(std::string("renames-") + c.step);
        const std::string tmp = newFolder(std::string("renames-tmp-") + c.step);
        std::ofstream(folder + "/shot.txt") << readText(SHOT);
        oldFiles(folder);
        How how;
        how.variables = {"TMPDIR=" + tmp, "SHOT_TOOL_SIGNAL_AT=" + std::string(c.step) + ":" +
                                              std::to_string(c.signal)};
        const GameRun run = keepShot(folder, INTO_THE_FOLDER, how);
        EXPECT_EQ(run.status, 128 + c.signal) << run.log;
        EXPECT_THAT(run.log, HasSubstr("Kept it as replays/win.txt, a run of "));
        EXPECT_THAT(run.log,
                    HasSubstr("\nAll three were put in place" + std::string(c.said) + "\n"));
        EXPECT_EQ(readText(folder + "/reference/win-summary.txt"), reference);
        EXPECT_EQ(readText(folder + "/replays/win.txt"), readText(SHOT));
        EXPECT_TRUE(fs::exists(folder + "/reference/win-last-frame.png"));
        expectNothingLeft(folder, tmp);
    }
}

// The temporary folder full: the message names the file that could not be
// written and says that nothing was kept, and nothing is left there.
TEST(KeepShot, AFullTemporaryFolderIsNamedAndNothingIsKept) {
    const std::string folder = newFolder("full-tmp");
    const std::string tmp = newFolder("full-tmp-folder");
    std::ofstream(folder + "/shot.txt") << readText(SHOT);
    oldFiles(folder);
    const std::string unshare = "/usr/bin/unshare";
    if (!fs::exists(unshare)) GTEST_SKIP() << "no " << unshare << " for a file system of its own";
    How how;
    // A small file system of its own, mounted in a mount namespace of the
    // run's own, and filled.
    how.before = {unshare,
                  "-m",
                  "--propagation",
                  "private",
                  "bash",
                  "-c",
                  R"(mount -t tmpfs -o size=256k tmpfs "$1" || exit 77
head -c 1048576 /dev/zero >"$1/fill" 2>/dev/null
[ -s "$1/fill" ] || exit 77
tmp=$1
shift
TMPDIR=$tmp "$@"
status=$?
for left in "$tmp"/keep-shot.*; do [ -e "$left" ] && echo "left behind: $left"; done
exit $status)",
                  "bash",
                  tmp};
    const GameRun run = keepShot(folder, INTO_THE_FOLDER, how);
    if (run.status == 77 || run.logs("unshare: "))
        GTEST_SKIP() << "no file system of its own in a namespace of its own: " << run.log;
    EXPECT_EQ(run.status, 1) << run.log;
    EXPECT_THAT(run.log, HasSubstr("; nothing was kept"));
    EXPECT_TRUE(run.logs(tmp + "/keep-shot.") && run.logs("No space left on device")) << run.log;
    EXPECT_THAT(run.log, Not(HasSubstr("left behind: ")));
    expectOldFiles(folder);
}

// A kept shot must play on after its end as its users play it: when the run
// of it played on (here, a stand-in's of another replay as long) does not
// play again at the tap, or does not win again, nothing is kept.
TEST(KeepShot, AShotThatDoesNotPlayOnAsItsUsersPlayItIsNotKept) {
    const Shot shot;
    const Blocks blocks = blocksIn(readText(REFERENCES + "/win-summary.txt"));
    // The rounds' layout: the shot, a tap two frames after its last, the shot
    // again from the level's new start, a tap, and 40 frames.
    const long long last = shot.lastFrame(), firstTap = last + 2, end = 2 * last + 43;
    const std::string refused = "shot.txt wins the level at frame ";
    const struct {
        const char* what;
        std::string replay, told;
    } cases[] = {
        {"no tap after its end", shot.playedOn(end),
         ", but cut there it does not play on as its users play it: the tap at frame " +
             std::to_string(firstTap) + " after its end did not play again; nothing was kept\n"},
        {"the tap, and the shot not again", shot.playedOn(end, shot.tapAt(firstTap, 240, 160)),
         ", but cut there it does not play on as its users play it: played again after a tap, "
         "it does not win as its first run did (attempt 2: blocks destroyed 0 of " +
             std::to_string(blocks.total) + ", no outcome); nothing was kept\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = newFolder(std::string("plays-on-") + c.what);
        std::ofstream(folder + "/shot.txt") << readText(SHOT);
        std::ofstream(folder + "/other.txt") << c.replay;
        oldFiles(folder);
        How how;
        how.program = standIn(folder, "3 replay other.txt");
        const GameRun run = keepShot(folder, INTO_THE_FOLDER, how);
        EXPECT_EQ(run.status, 1) << run.log;
        EXPECT_THAT(run.log, HasSubstr(refused));
        EXPECT_THAT(run.log, HasSubstr(c.told));
        expectOldFiles(folder);
    }
}

// A click on the sky while the tower falls, its finger still down when the
// level is won: the kept shot lets go of it after the win, where it was, and
// plays on as its users play it (a tap that plays again, the shot again),
// which keep-shot checks before it keeps it.
TEST(KeepShot, APressHeldAcrossTheWinIsLetGoAndTheShotPlaysOn) {
    const Shot shot;
    const long long win = winFrame();
    ASSERT_GT(win, 0);
    const Point sky = onScreen(SKY_X, SKY_Y, shot.width(), shot.height());
    const std::string at = " " + std::to_string(sky.x) + " " + std::to_string(sky.y) + "\n";
    const long long press = shot.releases().back() + 1, lift = shot.lastFrame();
    ASSERT_LT(press, win);
    const std::string folder = newFolder("held");
    std::ofstream(folder + "/shot.txt") << shot.playedOn(
        lift + 50, std::to_string(press) + " down" + at + std::to_string(lift) + " up" + at);
    const GameRun run = keepShot(folder, INTO_THE_FOLDER);
    ASSERT_EQ(run.status, 0) << run.log;
    EXPECT_THAT(run.log, HasSubstr("\nCut there: a finger lifted at frame " + std::to_string(lift) +
                                   " and what followed it were left out; a finger, still down "
                                   "at the win, was let go at frame " +
                                   std::to_string(win + 1) + "; "));
    const std::string kept = folder + "/replays/win.txt";
    const framework::Replay replay = framework::Replay::readFile(kept);
    const framework::Replay::Event& last = replay.events().back();
    EXPECT_EQ(last.kind, framework::Replay::Event::TOUCH_UP);
    EXPECT_EQ(last.frame, win + 1);
    EXPECT_EQ(std::to_string(last.x) + " " + std::to_string(last.y) + "\n", at.substr(1));
    // Followed by a tap, as the sample game's tests play it.
    const Shot keptShot(kept);
    const long long tap = keptShot.lastFrame() + BANNER_SHOWN + 1;
    EXPECT_NO_THROW(framework::Replay::parse(
        keptShot.playedOn(tap + 30, keptShot.tapAt(tap, 240, 160)), "played on"));
    // The same win, at the end the kept shot has.
    const std::string reference = readText(REFERENCES + "/win-summary.txt");
    const std::string summary = readText(folder + "/reference/win-summary.txt");
    EXPECT_EQ(summary.substr(summary.find("\nattempt: ")),
              reference.substr(reference.find("\nattempt: ")));
}

}  // namespace
