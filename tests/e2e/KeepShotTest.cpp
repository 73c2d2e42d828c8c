// scripts/keep-shot.sh: a recording in which the level was won is kept from
// its first winning attempt, cut at the win and ended where the level has
// settled, with the references of a run of what was kept; one that never
// won, or cannot be kept, is refused with its cause, and nothing changes.

#include "Banner.h"
#include "GameRuns.h"
#include "SampleLevel.h"
#include "Shots.h"

#include <framework/linux/Replay.h>
#include <framework/linux/RunSummary.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

using namespace e2e;

namespace {

// Run in the folder given, on the tests' game unless another data folder is
// named, before the script's own arguments: the program that runs it first
// (such as unshare), when given.
GameRun keepShot(const std::string& folder, const std::vector<std::string>& options,
                 const std::string& data = DATA, const std::vector<std::string>& before = {}) {
    std::vector<std::string> argv = before;
    for (const std::string& word :
         {std::string(KB_KEEP_SHOT), std::string("--program"), std::string(KB_PROGRAM),
          std::string("--data"), data, std::string("--key-file"), KEYS})
        argv.push_back(word);
    argv.insert(argv.end(), options.begin(), options.end());
    return finish(startProgram(argv, {}, folder));
}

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
        const GameRun run = keepShot(
            folder, {"--replays", "replays", "--references", "reference", "shot.txt"}, c.data);
        EXPECT_EQ(run.status, 1) << run.log;
        for (const std::string& told : c.told) EXPECT_THAT(run.log, HasSubstr(told));
        EXPECT_THAT(run.log, Not(HasSubstr("Kept it as")));
        expectOldFiles(folder);
    }
}

// The kept shot's run is the one of the level's shot: the same lines, end and
// references, whatever the recording held after the win. (The level's shot
// ends where the level has settled, as the script keeps it, so that keeping
// it again cuts nothing.)
TEST(KeepShot, AWinIsKeptCutWhereTheLevelHasSettledWhateverFollowedIt) {
    const Shot shot;
    const framework::Replay own = framework::Replay::readFile(SHOT);
    const SampleLevel level = readSampleLevel();
    ASSERT_EQ(level.problem, "");
    const long long after = shot.lastFrame() + 100, tap = shot.lastFrame() + 10;
    const std::string end = std::to_string(own.end());
    const struct {
        const char* what;
        std::string recording;
        // Where it is, and so where it is given: the kept win.txt itself, or
        // a file of its own.
        std::string file;
        std::string told;
    } cases[] = {
        {"the level's own shot", readText(SHOT), "shot.txt", "nothing was cut"},
        {"the kept win.txt itself, ended with Escape after the win",
         shot.playedOn(after, backKeyAt(after)), "replays/win.txt",
         "the back key at frame " + std::to_string(after) +
             " and what followed it were left out; the recording's end at frame " +
             std::to_string(after + 1) + " was moved to " + end + ", where the level has settled"},
        {"a tap that played again, and a losing attempt",
         shot.playedOn(tap + 20 + MISSES_TO_TAP, shot.tapAt(tap, SKY_X, SKY_Y) +
                                                     misses(tap + 20, level.slingX, level.slingY)),
         "shot.txt",
         "a tap at frame " + std::to_string(tap) +
             " (it played again) and what followed it were left out; the recording's end at "
             "frame " +
             std::to_string(tap + 21 + MISSES_TO_TAP) + " was moved to " + end +
             ", where the level has settled"},
    };
    const std::string reference = readText(REFERENCES + "/win-summary.txt");
    std::smatch attempt;
    ASSERT_TRUE(std::regex_search(reference, attempt, std::regex("\nattempt: ([0-9]+)\n")));
    const Picture referenceFrame = readPNG(REFERENCES + "/win-last-frame.png");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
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
        EXPECT_THAT(
            run.log,
            HasSubstr("Kept it as replays/win.txt, a run of " + std::to_string(shot.lastFrame()) +
                      " frames, and wrote from that run:\n"
                      "  reference/win-last-frame.png: its last frame\n"
                      "  reference/win-summary.txt: its summary without the timings\n"
                      "Next, run the sample game's tests"));
        const framework::Replay kept = framework::Replay::readFile(folder + "/replays/win.txt");
        EXPECT_TRUE(kept.events() == own.events());
        EXPECT_EQ(kept.steps(), own.steps());
        EXPECT_EQ(kept.screen(), own.screen());
        EXPECT_EQ(kept.end(), own.end());
        const Picture last = readPNG(folder + "/reference/win-last-frame.png");
        EXPECT_EQ(last.width, referenceFrame.width);
        EXPECT_EQ(last.height, referenceFrame.height);
    }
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
    const GameRun run =
        keepShot(folder, {"--replays", "replays", "--references", "reference", "shot.txt"}, data);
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
        const GameRun run =
            keepShot(folder, {"--replays", "replays", "--references", "reference", "shot.txt"},
                     DATA, readOnly);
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
        const GameRun run =
            keepShot(folder, {"--replays", "replays", "--references", "reference", "shot.txt"});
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

}  // namespace
