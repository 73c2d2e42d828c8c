// The sample game played end to end by the program itself, headless with the
// fixed time step and the level's winning shot (win.txt) played to its end,
// on the data folder and key file that the data build put beside the program
// (or those the environment names: GameRuns.h), by either renderer.

#include "Banner.h"
#include "GameRuns.h"
#include "SampleLevel.h"
#include "Shots.h"

#include "CipherKeys.h"
#include "encrypt.h"

#include <framework/linux/RunSummary.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

using namespace e2e;

namespace {

// A pixel differs from the reference when one of its channels is off by more
// than 16; the frame matches when at most 0.1 % of its pixels (154 of 480 x
// 320) differ, fewer than one missing line of text. When the game's look
// changes on purpose, scripts/keep-shot.sh writes the reference again from
// the shot's run; the failing test names the frame of its own run.
const int CHANNEL_TOLERANCE = 16;
const double DIFFERING_SHARE = 0.001;

// The share of pixels with a channel off by more than the tolerance.
double differingShare(const Picture& a, const Picture& b, int tolerance) {
    size_t differing = 0;
    for (size_t i = 0; i < a.rgba.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])) > tolerance) {
                ++differing;
                break;
            }
    return double(differing) / double(a.rgba.size() / 4);
}

// The file of a frame that --screenshot-frames wrote for --screenshot
// folder/shot.png.
std::string frameFile(const std::string& folder, long long frame) {
    return folder + "/shot-" + std::to_string(frame) + ".png";
}

// Frames spread over a run, its last among them, and as --screenshot-frames
// takes them.
std::vector<long long> spreadOver(long long last) {
    return {last / 4, last / 2, last * 3 / 4, last};
}

std::string listed(const std::vector<long long>& frames) {
    std::string list;
    for (long long frame : frames) list += (list.empty() ? "" : ",") + std::to_string(frame);
    return list;
}

// The white of the font's letters, inside their dark outline.
bool ink(const uint8_t* pixel) {
    return pixel[0] > 230 && pixel[1] > 230 && pixel[2] > 230;
}

// A replay written for the view, its points moved to where a screen of that
// size shows them (a replay's points are the screen's pixels).
std::string replayForSize(const std::string& replay, int width, int height) {
    std::istringstream lines(replay);
    std::string moved;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string frame, kind;
        int x = 0, y = 0;
        if (words >> frame >> kind >> x >> y &&
            (kind == "down" || kind == "move" || kind == "up")) {
            const Point at = onScreen(x, y, width, height);
            line = frame + " " + kind + " " + std::to_string(at.x) + " " + std::to_string(at.y);
        }
        moved += line + "\n";
    }
    return moved;
}

// "blocks destroyed: N of N", with the level's N.
std::string cleared(const Blocks& blocks) {
    return "blocks destroyed: " + std::to_string(blocks.total) + " of " +
           std::to_string(blocks.total);
}

// Two runs of the winning shot: what the first did, that it is the run the
// references were kept from, and that the second did the same.
TEST(SampleGame, TheReplayedShotWinsTheLevelTheSameWayTwice) {
    KEPT_SHOT_RUN(kept);
    const Shot shot;
    const std::vector<long long> compared = spreadOver(shot.lastFrame());
    std::string folders[2];
    GameRun runs[2];
    for (int i = 0; i < 2; ++i) {
        folders[i] = newFolder("win-" + std::to_string(i + 1));
        // The data folder, or the folder that holds it: the same game; every
        // log line of the first, the console's own choice of the second.
        // (--headless a second time changes nothing.)
        runs[i] = play(
            shot.onItsScreen({i == 0 ? "--verbose" : "--headless", "--data", i == 0 ? DATA : BUNDLE,
                              "--key-file", KEYS, "--save", folders[i] + "/saves", "--replay", SHOT,
                              "--screenshot", folders[i] + "/shot.png", "--screenshot-frames",
                              listed(compared), "--summary", folders[i] + "/summary.txt"}));
        ASSERT_EQ(runs[i].status, 0) << runs[i].log;
    }
    const GameRun& run = runs[0];
    const std::string summary = readText(folders[0] + "/summary.txt");
    const Blocks blocks = blocksIn(summary);
    ASSERT_GT(blocks.total, 0) << summary;
    const std::string allBroken = cleared(blocks);
    {
        SCOPED_TRACE("the log");
        for (const std::string& line : std::vector<std::string>{
                 "Bundle root " + BUNDLE + ", saves in ", "Loading materials...",
                 "Loading damageFactors...", "Loading wood blocks...", "Loading themes...",
                 "Removing physics objects...", "Loading level from file...",
                 "Summary level: " + kept.level,
                 "Summary blocks destroyed: 1 of " + std::to_string(blocks.total),
                 "Summary " + allBroken, "Summary outcome: won, score "})
            EXPECT_TRUE(run.logs(line)) << line << "\n" << run.log;
        EXPECT_FALSE(run.logs("Unable to load lua file")) << run.log;
        EXPECT_FALSE(run.logs("[ERROR]")) << run.log;
        // A first start: saves that are not there yet are no failure.
        EXPECT_FALSE(run.logs("Created Throwable")) << run.log;
    }
    {
        SCOPED_TRACE("the console");
        // INFO and above: the summary of the game, no debug line, no
        // exception as it is made, and nothing to warn of.
        const GameRun& quiet = runs[1];
        EXPECT_TRUE(quiet.logs("[INFO] (Shell): Run summary: " + allBroken + "\n")) << quiet.log;
        EXPECT_FALSE(quiet.logs("[DEBUG]")) << quiet.log;
        EXPECT_FALSE(quiet.logs("[WARNING]")) << quiet.log;
        EXPECT_FALSE(quiet.logs("Loading materials...")) << quiet.log;
        EXPECT_FALSE(quiet.logs("Created Throwable")) << quiet.log;
    }
    {
        SCOPED_TRACE("the summary");
        EXPECT_THAT(summary, HasSubstr("frames: " + std::to_string(shot.lastFrame()) + "\n"));
        EXPECT_THAT(summary, HasSubstr("level: " + kept.level + "\n"));
        EXPECT_THAT(summary, HasSubstr(allBroken + "\n"));
        EXPECT_THAT(summary, HasSubstr("outcome: won, score "));
        EXPECT_THAT(summary, HasSubstr("exit status: 0\n"));
        // The timings are reported, not judged: they depend on the machine.
        std::smatch found;
        for (const char* line : {"start to first frame", "frame CPU median", "frame CPU p99"}) {
            ASSERT_TRUE(
                std::regex_search(summary, found, std::regex(std::string(line) + ": ([0-9.]+) ms")))
                << line << "\n"
                << summary;
            ::testing::Test::RecordProperty(line, found[1].str());
            std::cout << line << ": " << found[1].str() << " ms\n";
        }
    }
    {
        SCOPED_TRACE("the saves");
        lua::LuaState state;
        const std::string saves = folders[0] + "/saves/";
        std::string why;
        lua::LuaTable highscores(&state);
        ASSERT_TRUE(readSave(saves + "highscores.lua", highscores, &why)) << why;
        lua::LuaTable settings(&state);
        ASSERT_TRUE(readSave(saves + "settings.lua", settings, &why)) << why;
        EXPECT_EQ(settings.getNumber("plays"), 1.f);
        lua::LuaTable biData(&state);
        ASSERT_TRUE(readSave(saves + "bi_data.lua", biData, &why)) << why;
        EXPECT_EQ(biData.getNumber("won"), 1.f);
        // The score the game showed is the best one it saved.
        std::smatch found;
        ASSERT_TRUE(std::regex_search(run.log, found, std::regex("outcome: won, score ([0-9]+)")));
        ASSERT_TRUE(highscores.isNumber(kept.level));
        EXPECT_EQ(highscores.getNumber(kept.level), std::stof(found[1].str()));
    }
    {
        SCOPED_TRACE("the references, kept from a run of the shot");
        const std::string howToKeep = "; scripts/keep-shot.sh " + SHOT + " writes it from the shot";
        const std::string referenceSummary = REFERENCES + "/win-summary.txt";
        ASSERT_TRUE(fs::exists(referenceSummary)) << "no " << referenceSummary << howToKeep;
        EXPECT_EQ(framework::RunSummary::withoutTimings(summary), readText(referenceSummary))
            << referenceSummary << howToKeep;
        const std::string reference = REFERENCES + "/win-last-frame.png";
        const std::string actual = frameFile(folders[0], shot.lastFrame());
        ASSERT_TRUE(fs::exists(reference)) << "no " << reference << howToKeep;
        const Picture expected = readPNG(reference);
        const Picture picture = readPNG(actual);
        ASSERT_EQ(picture.width, expected.width);
        ASSERT_EQ(picture.height, expected.height);
        const double share = differingShare(picture, expected, CHANNEL_TOLERANCE);
        EXPECT_LE(share, DIFFERING_SHARE)
            << share * 100 << " % of the pixels are off by more than " << CHANNEL_TOLERANCE
            << " in a channel; the frame of this run is " << actual << howToKeep;
    }
    {
        SCOPED_TRACE("the second run");
        for (long long frame : compared) {
            const Picture first = readPNG(frameFile(folders[0], frame));
            const Picture second = readPNG(frameFile(folders[1], frame));
            EXPECT_TRUE(first.rgba == second.rgba) << "frame " << frame;
        }
        EXPECT_EQ(readText(folders[0] + "/saves/highscores.lua"),
                  readText(folders[1] + "/saves/highscores.lua"));
    }
}

// A bundle of the built data with one change.
std::string copyData(const std::string& name) {
    const std::string folder = newFolder(name);
    fs::copy(DATA, folder + "/data_iphone", fs::copy_options::recursive);
    return folder + "/data_iphone";
}

// The sample's tower, on a level of the test's own with its own definitions
// of the wooden blocks, so that no change to the sample's level or blocks
// changes what is seen here: a pull low into its left post, let go at frame
// 32, topples it, and its last block breaks near frame 160. The run, a frame
// of each tenth of a second of it written: the log tells in which tenth each
// block broke, and the frames show the score at the top left. The tower
// breaks over many hits as it falls, not at once; the score rises with every
// break, and with the stone's hits that break nothing.
const int TENTH = 6;
const long long TOWER_FRAMES = 240;
const int TOWER_PULL_X = -46, TOWER_PULL_Y = 8;

// The pixels of the score's line at the top left, the letters' white alone.
std::vector<bool> scoreShown(const Picture& picture) {
    std::vector<bool> shown;
    for (int y = 2; y < 24; ++y)
        for (int x = 0; x < picture.width / 2; ++x) shown.push_back(ink(pixelAt(picture, x, y)));
    return shown;
}

TEST(SampleGame, TheTowerBreaksOverManyHitsAndTheScoreFollowsTheShot) {
    const std::string data = copyData("tower-level");
    ASSERT_TRUE(packText(data, "levels/level1.lua", levelWith(towerBlocks())));
    ASSERT_TRUE(packText(data, "scripts/blocks_wood.lua", woodBlocks()));
    const std::string folder = newFolder("tenths");
    std::ofstream(folder + "/shot.txt")
        << pullAt(20, OWN_SLING_X, OWN_SLING_Y, TOWER_PULL_X, TOWER_PULL_Y) << TOWER_FRAMES + 1
        << " end\n";
    std::vector<long long> frames;
    for (long long frame = TENTH; frame <= TOWER_FRAMES; frame += TENTH) frames.push_back(frame);
    const GameRun run = play({"--verbose", "--data", data, "--key-file", KEYS, "--save",
                              folder + "/saves", "--replay", folder + "/shot.txt", "--screenshot",
                              folder + "/shot.png", "--screenshot-frames", listed(frames)});
    ASSERT_EQ(run.status, 0) << run.log;
    const Blocks blocks = blocksIn(run.log);
    ASSERT_EQ(blocks.destroyed, blocks.total) << run.log;
    ASSERT_GT(blocks.total, 0) << run.log;

    // The blocks that broke in each tenth, after the frame written last.
    std::map<size_t, int> broken;
    size_t tenth = 0;
    std::istringstream lines(run.log);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("] (Shell): Screenshot of frame ") != std::string::npos) ++tenth;
        if (line.find("Summary blocks destroyed: ") != std::string::npos &&
            blocksIn(line).destroyed > 0)
            ++broken[tenth];
    }
    const std::string when = "blocks broken in the tenths " + [&] {
        std::string list;
        for (const auto& [at, count] : broken)
            list += std::to_string(count) + " by frame " + std::to_string(frames[at]) + ", ";
        return list;
    }();
    ASSERT_FALSE(broken.empty()) << run.log;
    EXPECT_LT(broken.begin()->second, blocks.total) << when;
    EXPECT_GE(broken.size(), 3u) << when;

    // Tenths in which the score changed, with a break and without one.
    size_t withBreaks = 0, withHitsAlone = 0;
    std::vector<bool> before = scoreShown(readPNG(frameFile(folder, frames[0])));
    for (size_t at = 1; at < frames.size(); ++at) {
        const std::vector<bool> shown = scoreShown(readPNG(frameFile(folder, frames[at])));
        const bool changed = shown != before;
        before = shown;
        if (broken.count(at)) {
            EXPECT_TRUE(changed) << "the score stays as blocks break by frame " << frames[at];
            withBreaks += changed;
        } else {
            withHitsAlone += changed;
        }
    }
    EXPECT_EQ(withBreaks, broken.size()) << when;
    EXPECT_GT(withHitsAlone, 0u) << "the score rises only as blocks break; " << when;
}

// The winning shot, then a tap a little over a second after its last frame,
// when the end banner shows all of its lines, "TAP TO PLAY AGAIN" the last; as
// quick as a touchpad's, its press and release before one frame, the tap plays
// again: the summary is of the next attempt, which the run ends in, and which
// has gone as far as the level's own run (nobody touching it) in as many
// frames from its start (frame 2 of a run, the frame after the tap here).
const long long AGAIN_PLAYED = 30;

TEST(SampleGame, AQuickTapPlaysAgainAndTheSummaryIsOfTheLastAttempt) {
    KEPT_SHOT_RUN(kept);
    const Shot shot;
    const std::string folder = newFolder("again");
    const long long tap = shot.lastFrame() + BANNER_SHOWN + 1;
    std::ofstream(folder + "/again.txt")
        << shot.playedOn(tap + AGAIN_PLAYED, shot.tapAt(tap, 240, 160));
    const GameRun run = play(shot.onItsScreen(
        {"--data", DATA, "--key-file", KEYS, "--save", folder + "/saves", "--replay",
         folder + "/again.txt", "--screenshot", folder + "/banner.png", "--screenshot-frames",
         std::to_string(tap - 1), "--summary", folder + "/summary.txt"}));
    ASSERT_EQ(run.status, 0) << run.log;
    // "LEVEL CLEARED!", the score, "NEW BEST SCORE!" when it was, and "TAP TO
    // PLAY AGAIN".
    expectBanner(folder + "/banner.png", kept.newBest ? 4 : 3, shot.scale());
    const std::string aloneSummary = folder + "/alone-summary.txt";
    const GameRun alone = play(shot.onItsScreen(
        {"--data", DATA, "--key-file", KEYS, "--save", folder + "/alone-saves", "--frames",
         std::to_string(1 + AGAIN_PLAYED), "--summary", aloneSummary}));
    ASSERT_EQ(alone.status, 0) << alone.log;
    const Blocks untouched = blocksIn(readText(aloneSummary));
    const std::string summary = readText(folder + "/summary.txt");
    const std::string again = std::to_string(kept.attempt + 1);
    EXPECT_THAT(summary, HasSubstr("attempt: " + again + "\nlevel: " + kept.level +
                                   "\nblocks destroyed: " + std::to_string(untouched.destroyed) +
                                   " of " + std::to_string(kept.blocks.total) + "\n"));
    EXPECT_THAT(summary, Not(HasSubstr("outcome:")));
    EXPECT_TRUE(run.logs("Run summary: attempt: " + again + "\n")) << run.log;
    EXPECT_FALSE(run.logs("Run summary: outcome:")) << run.log;
}

// Playing again plays the level as its first time did: the kept shot, a tap
// on its banner, and the shot once more at the same frames after the level's
// new start (the frame after the tap, as the first start is frame 2) end
// alike, though the world played a whole run before.
TEST(SampleGame, PlayingAgainPlaysTheLevelAsItsFirstTimeDid) {
    KEPT_SHOT_RUN(kept);
    const Shot shot;
    const std::string folder = newFolder("twice");
    const long long tap = shot.lastFrame() + BANNER_SHOWN + 1;
    std::ofstream(folder + "/twice.txt") << shot.playedOn(
        shot.lastFrame() + tap - 1, shot.tapAt(tap, 240, 160) + shot.linesMovedBy(tap - 1));
    const GameRun run = play(shot.onItsScreen({"--data", DATA, "--key-file", KEYS, "--save",
                                               folder + "/saves", "--replay", folder + "/twice.txt",
                                               "--summary", folder + "/summary.txt"}));
    ASSERT_EQ(run.status, 0) << run.log;
    const std::string summary = readText(folder + "/summary.txt");
    EXPECT_THAT(summary, HasSubstr("attempt: " + std::to_string(2 * kept.attempt) + "\n"));
    EXPECT_EQ(blocksIn(summary).destroyed, kept.blocks.destroyed) << summary;
    // The score of the same win, no longer a new best.
    std::smatch first, again;
    ASSERT_TRUE(std::regex_search(kept.summary, first, std::regex("outcome: won, score [0-9]+")));
    ASSERT_TRUE(std::regex_search(summary, again, std::regex("outcome: [a-z]+, score [0-9]+")))
        << summary;
    EXPECT_EQ(again.str(), first.str());
}

// The tests that need the winning shot fail at their start when it does not
// win the level as built, all with one message that names the shot as the
// user knows it and what its run did; one that cannot be read is named with
// the reader's words.
TEST(SampleGame, AShotThatDoesNotWinIsToldInOneMessage) {
    const std::string folder = newFolder("no-win");
    const std::string still = folder + "/still.txt", unread = folder + "/unread.txt";
    std::ofstream(still) << "30 end\n";
    std::ofstream(unread) << "20 jump 1 2\n";
    const ShotRun stillRun = runShot(still);
    ASSERT_GT(stillRun.blocks.total, 0) << stillRun.problem;
    const std::string keep =
        ": record a new shot and keep it with scripts/keep-shot.sh (README: Keep a shot)";
    ASSERT_GE(stillRun.blocks.destroyed, 0) << stillRun.summary;
    EXPECT_EQ(stillRun.problem, still + " no longer wins the level (blocks destroyed " +
                                    std::to_string(stillRun.blocks.destroyed) + " of " +
                                    std::to_string(stillRun.blocks.total) + ")" + keep);
    const ShotRun unreadRun = runShot(unread);
    EXPECT_THAT(unreadRun.problem, HasSubstr(unread + " line 1: "));
    EXPECT_THAT(unreadRun.problem, ::testing::EndsWith(keep));
    EXPECT_EQ(shownPath(std::string(KB_SOURCE_DIR) + "/data/sample/replays/win.txt"),
              "data/sample/replays/win.txt");
}

// A level of the test's own, so that no change to the sample level (a tower
// that settles for a while, a block in the stones' way) moves the misses'
// timing: one crate at rest on the ground at the right of the view, away from
// every shot.
const char* const MISSES_BLOCKS =
    "    { name = \"crate\", definition = \"WOOD_BOX\", x = 22.9, y = -0.7 },\n";

// The level's shots all missed, each taken a moment after the one before has
// ended. The first, pulled a little to the right and down, flies up and to
// the left, lands near the sling and rolls on, ever slower, to rest (slower
// than a unit, 20 pixels, a second) about 1.2 s after it is let go; the
// others, pulled right all the way, fly off the left of the screen. A shot
// ends a second after its stone came to rest or left the screen, not seconds
// later when it sleeps, so that each next shot is taken and the last ends the
// level in "OUT OF SHOTS", whose banner's lines have room, the screen's size
// whatever it is.
std::string misses() {
    auto pull = [&](long long frame, int dx, int dy) {
        return pullAt(frame, OWN_SLING_X, OWN_SLING_Y, dx, dy);
    };
    std::string replay = pull(20, 3, 12);
    // Each shot's end comes near frame 161 and 79 frames after a full pull's
    // release; "TAP TO PLAY AGAIN" shows a second after the outcome.
    long long outcome = 161;
    for (int shot = 2; shot <= 3; ++shot) {
        const long long frame = 180 + 110 * (shot - 2);
        replay += pull(frame, 48, 0);
        outcome = frame + 12 + 79;
    }
    return replay + std::to_string(outcome + 80) + " end\n";
}

TEST(SampleGame, AMissEndsASecondAfterTheStoneComesToRest) {
    const std::string data = copyData("misses-level");
    ASSERT_TRUE(packText(data, "levels/level1.lua", levelWith(MISSES_BLOCKS)));
    for (const auto& size : {std::make_pair(480, 320), std::make_pair(1024, 768)}) {
        const std::string name =
            "misses-" + std::to_string(size.first) + "x" + std::to_string(size.second);
        SCOPED_TRACE(name);
        const std::string folder = newFolder(name);
        std::ofstream(folder + "/misses.txt") << replayForSize(misses(), size.first, size.second);
        const GameRun run =
            play({"--data", data, "--key-file", KEYS, "--save", folder + "/saves", "--size",
                  std::to_string(size.first) + "x" + std::to_string(size.second), "--replay",
                  folder + "/misses.txt", "--screenshot", folder + "/shot.png", "--summary",
                  folder + "/summary.txt"});
        ASSERT_EQ(run.status, 0) << run.log;
        const std::string summary = readText(folder + "/summary.txt");
        EXPECT_THAT(summary, HasSubstr("blocks destroyed: 0 of 1\noutcome: lost, score 0\n"));
        // "OUT OF SHOTS", the score and "TAP TO PLAY AGAIN".
        expectBanner(folder + "/shot.png", 3, viewScale(size.first, size.second));
    }
}

// The frames of one renderer agree with the other's when every channel of
// every pixel is within RENDERER_TOLERANCE: the two back ends round a blend
// apart by a level at most, which the game's 16-bit colour buffer can turn
// into one of its steps (up to 9 levels of red and blue).
const int RENDERER_TOLERANCE = 9;

// The winning shot drawn by each renderer, chosen on the command line over
// the game's own list (OpenGL ES 1.1 alone): the same game, the same frames.
TEST(SampleGame, BothRenderersPlayTheReplayToTheSameFrames) {
    KEPT_SHOT_RUN(kept);
    const Shot shot;
    const std::vector<long long> compared = spreadOver(shot.lastFrame());
    std::string folders[2];
    GameRun runs[2];
    for (int renderer : {0, 1}) {
        folders[renderer] = newFolder("renderer-" + std::to_string(renderer));
        runs[renderer] = play(shot.onItsScreen(
            {"--verbose", "--renderer", std::to_string(renderer), "--data", DATA, "--key-file",
             KEYS, "--save", folders[renderer] + "/saves", "--replay", SHOT, "--screenshot",
             folders[renderer] + "/shot.png", "--screenshot-frames", listed(compared)}));
        const GameRun& run = runs[renderer];
        ASSERT_EQ(run.status, 0) << run.log;
        EXPECT_TRUE(run.logs(", renderer " + std::to_string(renderer) + "\n")) << run.log;
        const Blocks blocks = blocksIn(run.log);
        EXPECT_EQ(blocks.destroyed, blocks.total) << run.log;
        EXPECT_FALSE(run.logs("[ERROR]")) << run.log;
    }
    std::smatch es1, es2;
    ASSERT_TRUE(std::regex_search(runs[0].log, es1, std::regex("outcome: won, score ([0-9]+)")));
    ASSERT_TRUE(std::regex_search(runs[1].log, es2, std::regex("outcome: won, score ([0-9]+)")));
    EXPECT_EQ(es1[1].str(), es2[1].str());
    for (long long frame : compared) {
        const Picture first = readPNG(frameFile(folders[0], frame));
        const Picture second = readPNG(frameFile(folders[1], frame));
        ASSERT_EQ(first.rgba.size(), second.rgba.size()) << "frame " << frame;
        EXPECT_EQ(differingShare(first, second, RENDERER_TOLERANCE), 0.)
            << "frame " << frame << " of OpenGL ES 2.0 (" << frameFile(folders[1], frame)
            << ") differs from OpenGL ES 1.1's (" << frameFile(folders[0], frame)
            << ") by more than " << RENDERER_TOLERANCE << " in a channel";
    }
}

// The game's mixed sound of a headless run, as the program records it in
// step with the frames, the frames' own steps: 16-bit stereo at 44100 Hz.
struct Recording {
    std::vector<int16_t> samples;  // left and right in turn
    std::string problem;           // empty when the file is such a WAV file
    // The run's clock at the end of each frame, in microseconds (Shot::clock).
    std::vector<std::int64_t> clock;

    static const int RATE = 44100;

    // Where the frame's sound ends, in samples of both channels.
    size_t endOf(long long frame) const {
        return size_t(clock[size_t(frame)] * RATE / 1000000) * 2;
    }
    // The root mean square of frames first to last (1 the first), full scale 1.
    double rms(long long first, long long last) const {
        const size_t begin = endOf(first - 1);
        const size_t end = std::min(samples.size(), endOf(last));
        double sum = 0;
        for (size_t i = begin; i < end; ++i) sum += double(samples[i]) * samples[i];
        return end > begin ? std::sqrt(sum / double(end - begin)) / 32768. : 0.;
    }
    bool silent(long long first, long long last) const { return rms(first, last) == 0.; }
    // The samples at full scale: the mixer's 32767 and -32768 are recorded as
    // 32766 and -32767 (OpenAL's 1 is 32768, the recording's 32767).
    int atFullScale() const {
        int n = 0;
        for (int16_t v : samples) n += v >= 32766 || v <= -32767;
        return n;
    }
};

Recording readRecording(const std::string& path) {
    Recording recording;
    const std::vector<unsigned char> wav = readBytes(path);
    auto field = [&](size_t at, int bytes) {
        uint32_t value = 0;
        for (int i = bytes - 1; i >= 0; --i) value = value << 8 | wav[at + size_t(i)];
        return value;
    };
    if (wav.size() < 44 || std::string(wav.begin(), wav.begin() + 4) != "RIFF" ||
        std::string(wav.begin() + 8, wav.begin() + 16) != "WAVEfmt " ||
        std::string(wav.begin() + 36, wav.begin() + 40) != "data") {
        recording.problem = path + " is not a plain WAV file";
        return recording;
    }
    if (field(20, 2) != 1 || field(22, 2) != 2 || field(24, 4) != uint32_t(Recording::RATE) ||
        field(34, 2) != 16 || field(40, 4) != wav.size() - 44) {
        recording.problem = path + " is not 16-bit stereo PCM at 44100 Hz of its own length";
        return recording;
    }
    for (size_t i = 44; i + 1 < wav.size(); i += 2)
        recording.samples.push_back(int16_t(uint16_t(field(i, 2))));
    return recording;
}

// Headless, nobody hears the game: it plays to no sound device, whatever
// OpenAL's configuration chooses (here, as a sound card would be, its writer
// of WAV files), unless the environment's ALSOFT_DRIVERS names one.
TEST(SampleGameSound, AHeadlessRunOpensNoSoundDeviceUnlessTheEnvironmentNamesOne) {
    const std::string config = newFolder("openal-config");
    const std::string played = config + "/played.wav";
    std::ofstream(config + "/alsoft.conf")
        << "[general]\ndrivers = wave\n[wave]\nfile = " << played << "\n";
    const struct {
        const char* variable;
        bool opened;
    } cases[] = {
        {"ALSOFT_DRIVERS", false}, {"ALSOFT_DRIVERS=", false}, {"ALSOFT_DRIVERS=wave", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable);
        fs::remove(played);
        const GameRun run = finish(start({"--headless", "--data", DATA, "--key-file", KEYS,
                                          "--save", newFolder("device-saves"), "--frames", "30"},
                                         {"XDG_CONFIG_HOME=" + config, c.variable}));
        ASSERT_EQ(run.status, 0) << run.log;
        EXPECT_EQ(fs::exists(played), c.opened) << run.log;
        EXPECT_FALSE(run.logs("[ERROR]")) << run.log;
    }
}

// A settings save as the game writes it, sealed with the save key.
void writeSettings(const std::string& path, const std::string& text) {
    const CipherKeys keys = CipherKeys::readFile(KEYS);
    std::vector<unsigned char> sealed;
    ASSERT_TRUE(encrypt(keys.save, std::vector<unsigned char>(text.begin(), text.end()), sealed));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(sealed.data()), std::streamsize(sealed.size()));
}

// The sounds of a winning shot, in frames from a release: the whoosh lasts
// 0.42 s, then the blocks break. A sound is mixed when the output's queue of
// about 0.28 s is next refilled, so it is heard up to 17 frames after its
// frame. Played on until the level has settled, every sound has faded a
// while before the run's last frame.
const int LAUNCH_FRAMES = 43, QUIET_AT_THE_END = 10;
// The levels the sounds keep, at full scale 1: the whoosh (60 % volume) with
// the creak of the sling before it, and the cracks (80 %) with the knocks.
const double LAUNCH_LEVEL = 0.05, BREAKS_LEVEL = 0.1;

// The frames in which the game reported blocks destroyed in the last attempt
// of a run, from its log with --verbose.
std::vector<long long> breakFrames(const std::string& log) {
    std::vector<long long> frames;
    const std::regex line("Frame ([0-9]+): the game reported (attempt|blocks destroyed): ([0-9]+)");
    for (std::sregex_iterator found(log.begin(), log.end(), line), end; found != end; ++found)
        if ((*found)[2] == "attempt")
            frames.clear();
        else if (std::stoi((*found)[3].str()) > 0)
            frames.push_back(std::stoll((*found)[1].str()));
    return frames;
}

// What a run played, and its log.
struct Heard {
    GameRun run;
    Recording sound;
};

// The sample game starts with sound on, and the winning shot is heard: a
// launch after one of its releases (not every touch is a pull), and the
// blocks breaking after it; a player's saved choice of no sound wins, and that
// run is silent. Before the first touch the level sounds as it does on its
// own (a block set to roll or fall as it starts is heard; the sample's own
// level is silent): the shot's lines before the touch played alone. The
// recording follows the headless clock, so the runs sound the same each time.
TEST(SampleGameSound, TheWinningShotIsHeardUnlessThePlayerTurnedSoundOff) {
    KEPT_SHOT_RUN(kept);
    const Shot shot;
    const std::vector<long long> touches = shot.touches(), releases = shot.releases();
    ASSERT_FALSE(releases.empty()) << SHOT;
    const long long last = shot.settledFrame(), touched = touches.front();
    struct {
        const char* what;
        const char* savedSettings;  // null: a first start
        bool audible;
    } cases[] = {{"a first start", nullptr, true},
                 {"sound turned off", "audioEnabled = false\nplays = 3\n", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = newFolder(std::string("sound-") + c.what);
        // A run of the replay to its frame, on saves of its own as the case
        // has them.
        auto heard = [&](const std::string& name, const std::string& replay, long long frames) {
            const std::string saves = folder + "/" + name + "-saves";
            fs::create_directories(saves);
            if (c.savedSettings) writeSettings(saves + "/settings.lua", c.savedSettings);
            std::ofstream(folder + "/" + name + ".txt") << replay;
            Heard played;
            played.run = play(shot.onItsScreen(
                {"--verbose", "--data", DATA, "--key-file", KEYS, "--save", saves, "--replay",
                 folder + "/" + name + ".txt", "--record-audio", folder + "/" + name + ".wav"}));
            played.sound = readRecording(folder + "/" + name + ".wav");
            played.sound.clock = shot.clock(frames);
            return played;
        };
        const Heard settled = heard("settled", shot.playedOn(last), last);
        const GameRun& run = settled.run;
        const Recording& sound = settled.sound;
        ASSERT_EQ(run.status, 0) << run.log;
        const Blocks blocks = blocksIn(run.log);
        EXPECT_EQ(blocks.destroyed, blocks.total) << run.log;
        EXPECT_FALSE(run.logs("[ERROR]")) << run.log;
        ASSERT_EQ(sound.problem, "");
        // The frames' time, at their own steps, to the sample.
        ASSERT_EQ(sound.samples.size(), sound.endOf(last));

        const Heard alone = heard("untouched", shot.before(touched), touched);
        ASSERT_EQ(alone.run.status, 0) << alone.run.log;
        ASSERT_EQ(alone.sound.problem, "");
        ASSERT_EQ(alone.sound.samples.size(), alone.sound.endOf(touched));
        EXPECT_TRUE(std::equal(alone.sound.samples.begin(), alone.sound.samples.end(),
                               sound.samples.begin()))
            << "up to the first touch, at frame " << touched
            << ", the shot sounds otherwise than the level alone: RMS " << sound.rms(1, touched)
            << ", alone " << alone.sound.rms(1, touched);
        if (c.audible) {
            long long lastHeard = last;
            while (lastHeard > 0 && sound.silent(lastHeard, lastHeard)) --lastHeard;
            // A launch after one of the releases (not every touch is a pull).
            long long launched = 0;
            for (long long release : releases)
                if (!launched && sound.rms(release, release + LAUNCH_FRAMES) >= LAUNCH_LEVEL)
                    launched = release + LAUNCH_FRAMES;
            ASSERT_GT(launched, 0) << "no launch is heard after a release";
            // The blocks breaking, and the win, once the whoosh of the pull
            // before the first break has passed: the loudest stretch.
            const std::vector<long long> broke = breakFrames(run.log);
            ASSERT_FALSE(broke.empty()) << run.log;
            long long from = broke.front();
            for (long long release : releases)
                if (release < broke.front())
                    from = std::max(broke.front(), release + LAUNCH_FRAMES);
            double breaks = 0.;
            for (long long frame = from; frame + LAUNCH_FRAMES <= last; ++frame)
                breaks = std::max(breaks, sound.rms(frame, frame + LAUNCH_FRAMES));
            EXPECT_GE(breaks, BREAKS_LEVEL) << "the loudest stretch from frame " << from;
            EXPECT_LE(lastHeard, last - QUIET_AT_THE_END) << "sounds go on to the end of the run";
            // The loud moments are limited, not clipped.
            EXPECT_EQ(sound.atFullScale(), 0);
        } else {
            EXPECT_TRUE(sound.silent(1, last)) << sound.rms(1, last);
        }
        // The choice, made or not, is kept.
        lua::LuaState state;
        lua::LuaTable settings(&state);
        std::string why;
        ASSERT_TRUE(readSave(folder + "/settled-saves/settings.lua", settings, &why)) << why;
        ASSERT_TRUE(settings.isBoolean("audioEnabled"));
        EXPECT_EQ(settings.getBoolean("audioEnabled"), c.audible);
    }
}

// A sound device that cannot be opened, as on a machine without a sound card:
// the game's own warning says so, and what the sound libraries print themselves
// stays off the console, shown among the DEBUG lines of --verbose.
TEST(SampleGameSound, WithoutADeviceOnlyTheGamesWarningShows) {
    const std::string folder = newFolder("no-sound-device");
    const std::string config = folder + "/alsoft.conf";
    std::ofstream(config) << "[alsa]\ndevice = kb_no_such_device\n";
    for (bool verbose : {false, true}) {
        SCOPED_TRACE(verbose ? "--verbose" : "without --verbose");
        std::vector<std::string> options = {"--headless",      "--data",   DATA,
                                            "--key-file",      KEYS,       "--save",
                                            folder + "/saves", "--frames", "5"};
        if (verbose) options.push_back("--verbose");
        const GameRun run = finish(
            start(options, {"ALSOFT_DRIVERS=alsa", "ALSOFT_CONF=" + config, "ALSOFT_LOGLEVEL"}));
        ASSERT_EQ(run.status, 0) << run.log;
        EXPECT_THAT(run.log, HasSubstr("[WARNING] (Audio): No sound device could be opened"));
        EXPECT_THAT(run.log, Not(HasSubstr("ALSA lib")));
        EXPECT_THAT(run.log, Not(HasSubstr("AL lib")));
        if (verbose)
            EXPECT_THAT(run.log, ::testing::ContainsRegex(
                                     "\\[DEBUG\\] \\(Audio\\): libasound .*kb_no_such_device"));
        else
            EXPECT_THAT(run.log, Not(HasSubstr("libasound")));
    }
}

// A second build tree of the game, as a new clone makes it, but for its data
// key: that stays, so that the data need not be packed again, while the
// other key of its keys.txt, the one a build tree once gave its saves, is new.
std::string newBuildTree(const std::string& name) {
    const std::string root = newFolder(name);
    fs::copy(DATA, root + "/data_iphone", fs::copy_options::recursive);
    CipherKeys keys = CipherKeys::readFile(KEYS);
    keys.save.assign(CipherKeys::KEY_SIZE, 0xC5);
    std::ofstream(root + "/keys.txt") << keys.toText();
    fs::permissions(root + "/keys.txt", fs::perms::owner_read | fs::perms::owner_write);
    return root + "/data_iphone";
}

// Without --key-file the saves are enciphered with the user's own key, made
// once in the user's configuration folder: a new build tree, with keys of its
// own for its data, still reads the best score and the settings.
TEST(SampleGameSaves, TheSavesOfOneBuildTreeLoadInTheNext) {
    KEPT_SHOT_RUN(kept);
    const std::string config = newFolder("user") + "/config";
    const std::string saves = newFolder("user-saves");
    const std::string variable = "XDG_CONFIG_HOME=" + config;
    const GameRun first =
        finish(start(Shot().onItsScreen({"--headless", "--verbose", "--data", DATA, "--save", saves,
                                         "--replay", SHOT}),
                     {variable}));
    ASSERT_EQ(first.status, 0) << first.log;
    std::smatch found;
    ASSERT_TRUE(std::regex_search(first.log, found, std::regex("outcome: won, score ([0-9]+)")));
    const std::string best = found[1].str();

    const std::string userKeys = config + "/dallowmere/keys.txt";
    ASSERT_TRUE(fs::exists(userKeys)) << first.log;
    EXPECT_EQ(fs::status(userKeys).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    const CipherKeys user = CipherKeys::readFile(userKeys, true);
    const GameRun second = finish(start({"--headless", "--verbose", "--data",
                                         newBuildTree("tree-2"), "--save", saves, "--frames", "5"},
                                        {variable}));
    ASSERT_EQ(second.status, 0) << second.log;
    EXPECT_TRUE(second.logs("Summary level: " + kept.level)) << second.log;
    EXPECT_FALSE(second.logs("unreadable")) << second.log;
    EXPECT_TRUE(fs::exists(saves + "/highscores.lua"));
    lua::LuaState state;
    std::string why;
    lua::LuaTable settings(&state);
    ASSERT_TRUE(readSave(saves + "/settings.lua", settings, &why, &user.save)) << why;
    EXPECT_EQ(settings.getNumber("plays"), 2.f);
    lua::LuaTable highscores(&state);
    ASSERT_TRUE(readSave(saves + "/highscores.lua", highscores, &why, &user.save)) << why;
    EXPECT_EQ(highscores.getNumber(kept.level), std::stof(best));
    // The key is a setting: no log shows it.
    std::string hex;
    for (unsigned char byte : user.save) {
        const char digits[] = "0123456789abcdef";
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    EXPECT_FALSE(first.logs(hex.substr(0, 16)));
    EXPECT_FALSE(second.logs(hex.substr(0, 16)));
}

// A save that the game did not write (it writes the best score only when
// the level is won) or that is empty is named so, not as one of another key.
TEST(SampleGameSaves, ASaveThatIsMissingOrEmptyIsNamedSo) {
    const std::string folder = newFolder("no-saves");
    std::ofstream(folder + "/empty.lua").flush();
    lua::LuaState state;
    lua::LuaTable table(&state);
    std::string why;
    EXPECT_FALSE(readSave(folder + "/highscores.lua", table, &why));
    EXPECT_EQ(why, "there is no save " + folder + "/highscores.lua: the game has not written it");
    EXPECT_FALSE(readSave(folder + "/empty.lua", table, &why));
    EXPECT_EQ(why, "the save " + folder + "/empty.lua is empty");
}

// The columns where a tile of a layer meets the next one and its edge shows:
// a line one or two pixels wide that runs down the rows of one colour (the
// sky, the hills, the earth) with that colour on both sides of it.
std::vector<int> seams(const Picture& picture) {
    const int TOLERANCE = 24, LINE = 16;
    std::vector<int> lineRows(size_t(picture.width), 0);
    for (int y = 0; y < picture.height; ++y) {
        std::map<uint32_t, int> counts;
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* p = pixelAt(picture, x, y);
            ++counts[uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]];
        }
        const auto mode = std::max_element(counts.begin(), counts.end(),
                                           [](auto& a, auto& b) { return a.second < b.second; });
        if (mode->second < picture.width * 6 / 10) continue;
        const uint8_t colour[3] = {uint8_t(mode->first >> 16), uint8_t(mode->first >> 8),
                                   uint8_t(mode->first)};
        auto on = [&](int x) { return near(pixelAt(picture, x, y), colour, TOLERANCE); };
        for (int x = 2; x + 2 < picture.width; ++x)
            if (!on(x) && on(x - 2) && on(x + 2)) ++lineRows[size_t(x)];
    }
    std::vector<int> columns;
    for (int x = 0; x < picture.width; ++x)
        if (lineRows[size_t(x)] >= LINE) columns.push_back(x);
    return columns;
}

// The rows from the first to the last that show the letters' white in the
// rectangle.
int inkHeight(const Picture& picture, int left, int right, int top, int bottom) {
    int first = -1, last = -1;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (ink(pixelAt(picture, x, y))) {
                if (first < 0) first = y;
                last = y;
                break;
            }
    return first < 0 ? 0 : last - first + 1;
}

// The runs of columns that show wood, the blocks' colour, from left to right.
std::vector<std::pair<int, int>> woodColumns(const Picture& picture) {
    const uint8_t WOOD[3] = {182, 124, 66};
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < picture.width; ++x) {
        int wood = 0;
        for (int y = 0; y < picture.height; ++y) wood += near(pixelAt(picture, x, y), WOOD, 28);
        if (wood < 3) continue;
        if (!runs.empty() && runs.back().second == x - 1)
            runs.back().second = x;
        else
            runs.push_back({x, x});
    }
    return runs;
}

// A level is laid out for a view of 480 x 320 pixels, and a screen of another
// shape or size shows all of it, with the layers' tiles meeting without a
// seam and the texts at the same scale. The level: a crate at each end of
// that view, and a beam at its top.
const char* const EDGE_BLOCKS =
    R"(    { name = "left", definition = "WOOD_BOX", x = 0.9, y = -0.7 },
    { name = "top", definition = "WOOD_BEAM", x = 12, y = -12.5 },
    { name = "right", definition = "WOOD_BOX", x = 22.9, y = -0.7 },
)";

TEST(SampleGameSizes, EveryScreenShowsTheWholeLevelAndItsTextsAndNoSeam) {
    const std::string data = copyData("edge-level");
    ASSERT_TRUE(packText(data, "levels/level1.lua", levelWith(EDGE_BLOCKS)));
    // The crates are 28 pixels wide, the beam 80.
    const double CRATE_TO_BEAM = 28. / 80.;
    for (const char* size : {"480x320", "800x600", "1024x768", "1280x720"}) {
        SCOPED_TRACE(size);
        const std::string folder = newFolder(std::string("size-") + size);
        const std::string shot = folder + "/shot.png";
        // The level is drawn from the second frame on, before the beam falls far.
        const GameRun run = play({"--data", data, "--key-file", KEYS, "--save", folder + "/saves",
                                  "--size", size, "--frames", "3", "--screenshot", shot});
        ASSERT_EQ(run.status, 0) << run.log;
        ASSERT_TRUE(run.logs("Run summary: blocks destroyed: 0 of 3")) << run.log;
        const Picture picture = readPNG(shot);
        EXPECT_EQ(seams(picture), std::vector<int>()) << shot;
        const auto wood = woodColumns(picture);
        ASSERT_EQ(wood.size(), 3u) << "not every block is seen, each apart, in " << shot;
        EXPECT_GT(wood[0].first, 0) << shot;
        EXPECT_LT(wood[2].second, picture.width - 1) << shot;
        const double beam = wood[1].second - wood[1].first + 1;
        for (const auto& crate : {wood[0], wood[2]})
            EXPECT_NEAR((crate.second - crate.first + 1) / beam, CRATE_TO_BEAM, 0.05) << shot;
        // The beam's top edge is in the frame.
        const uint8_t* top = pixelAt(picture, (wood[1].first + wood[1].second) / 2, 0);
        EXPECT_GT(top[2], top[0]) << "the sky, not the beam, at the top of " << shot;
        // "SHOTS 3" in the top right corner: the font's 7 rows of 2 pixels at
        // the view's scale, to within the blend of its edges.
        const double scale = viewScale(picture.width, picture.height);
        EXPECT_NEAR(
            inkHeight(picture, picture.width - int(100 * scale), picture.width, 0, int(30 * scale)),
            14 * scale, scale + 1)
            << shot;
    }
}

TEST(SampleGameBadInput, AFaultyDataFolderStopsTheStartNamingTheFileAndWhy) {
    const std::string otherKeys = newFolder("other-keys") + "/keys.txt";
    ASSERT_EQ(runTool({KB_PACKER, "keygen", otherKeys}), 0);
    // The padding check passes a wrong key about once in 256 (the keys are
    // new on every run): then the bytes it gives are no archive.
    const std::string script = DATA + "/scripts/gamelogic.lua";
    std::vector<unsigned char> plain;
    const std::string wrongKeyFailure =
        decrypt(CipherKeys::readFile(otherKeys).bundle, readBytes(script), plain)
            ? "Error opening 7zip file. Error 17: not a 7z archive in " + script
            : "Cannot decipher " + script + ": it was not enciphered with the bundle key";
    const std::string missing = newFolder("missing") + "/data_iphone";
    const std::string elsewhere = newFolder("elsewhere");
    const std::string empty = newFolder("empty") + "/data_iphone";
    fs::create_directories(empty);
    const std::string noMaterials = copyData("no-materials");
    fs::remove(noMaterials + "/scripts/materials.lua");
    const std::string noLevel = copyData("no-level");
    fs::remove(noLevel + "/levels/level1.lua");
    const std::string noSheet = copyData("no-sheet");
    fs::remove(noSheet + "/images/sheet.dat");
    const std::string damaged = copyData("damaged");
    std::ofstream(damaged + "/scripts/themes.lua", std::ios::trunc) << "not a packed file";

    const struct {
        const char* what;
        std::string data;
        std::string keys;
        std::string message;
    } cases[] = {
        {"a missing data folder", missing, KEYS,
         "Start-up failed: The data folder " + missing +
             " cannot be opened: No such file or directory"},
        {"a folder that neither is nor holds the data folder", elsewhere, KEYS,
         "Start-up failed: The data folder " + elsewhere +
             " is neither the game's data folder nor holds it: expected a folder named "
             "data_iphone, or one that holds data_iphone (" +
             elsewhere + "/data_iphone is missing)"},
        {"an empty data folder", empty, KEYS,
         "Start-up failed: The game's data cannot be read: Failed to open " + empty +
             "/scripts/gamelogic.lua"},
        {"another key", DATA, otherKeys,
         "Start-up failed: The game's data cannot be read: " + wrongKeyFailure},
        {"no materials", noMaterials, KEYS,
         "Start-up failed: The sample game's data folder is incomplete: scripts/materials.lua is "
         "missing"},
        {"no level", noLevel, KEYS,
         "Start-up failed: The sample game's data folder is incomplete: levels/level1.lua is "
         "missing"},
        {"no sprite sheet", noSheet, KEYS,
         "Start-up failed: The sample game's data folder is incomplete: images/sheet.dat is "
         "missing"},
        {"a damaged table", damaged, KEYS,
         "Start-up failed: The sample game's data folder is incomplete: scripts/themes.lua does "
         "not read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string saves = newFolder("bad-saves");
        const GameRun run = play({"--verbose", "--data", c.data, "--key-file", c.keys, "--save",
                                  saves, "--frames", "5", "--replay", SHOT});
        EXPECT_EQ(run.status, 1) << run.log;
        EXPECT_TRUE(run.logs("[ERROR] (Shell): " + c.message)) << run.log;
        // Never a half-loaded level.
        EXPECT_FALSE(run.logs("Summary level:")) << run.log;
        EXPECT_FALSE(run.logs("Loading level from file...")) << run.log;
    }
}

// A mistake in the game script, as a newcomer makes one, is told once on the
// console, with its file and line, and nothing else complains of it.
TEST(SampleGameBadInput, AScriptErrorIsToldOnceWithItsFileAndLine) {
    const std::string source = readText(std::string(KB_SAMPLE_DIR) + "/scripts/gamelogic.lua");
    const std::string update = "function update(dt)\n";
    const size_t found = source.find(update);
    ASSERT_NE(found, std::string::npos);
    const size_t body = found + update.size();
    auto lineOf = [](const std::string& text, size_t at) {
        return std::to_string(std::count(text.begin(), text.begin() + long(at), '\n') + 1);
    };
    const struct {
        const char* what;
        std::string script;
        std::string error;
    } cases[] = {
        {"a line that does not compile", source + "local = 1\n",
         "gamelogic.lua\"]:" + lineOf(source, source.size()) + ": '<name>' expected"},
        {"a failure in the first frame",
         source.substr(0, body) + "    local missing = nil; missing.x = 1\n" + source.substr(body),
         "gamelogic.lua\"]:" + lineOf(source, body) + ": attempt to index local 'missing'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = std::string("script-error-") + std::to_string(&c - cases);
        const std::string data = copyData(name);
        ASSERT_TRUE(packText(data, "scripts/gamelogic.lua", c.script));
        const GameRun run = play({"--data", data, "--key-file", KEYS, "--save",
                                  newFolder(name + "-saves"), "--frames", "5"});
        EXPECT_EQ(run.status, 1) << run.log;
        size_t told = 0;
        for (size_t at = run.log.find(c.error); at != std::string::npos;
             at = run.log.find(c.error, at + 1))
            ++told;
        EXPECT_EQ(told, 1u) << run.log;
        EXPECT_TRUE(run.logs("[ERROR] (Shell): ")) << run.log;
        EXPECT_FALSE(run.logs("[WARNING]")) << run.log;
    }
}

TEST(SampleGameBadInput, AnotherKeyLeavesTheSavesAlone) {
    const std::string saves = newFolder("saves-kept");
    std::ofstream(saves + "/settings.lua") << "plays = 7\n";
    const std::string otherKeys = newFolder("other-keys-2") + "/keys.txt";
    // Keys of the right form but not the data's.
    std::ofstream(otherKeys) << "bundle=" << std::string(64, 'a')
                             << "\nsave=" << std::string(64, 'b') << "\n";
    fs::permissions(otherKeys, fs::perms::owner_read | fs::perms::owner_write);
    const GameRun run =
        play({"--data", DATA, "--key-file", otherKeys, "--save", saves, "--frames", "3"});
    EXPECT_EQ(run.status, 1) << run.log;
    EXPECT_EQ(readText(saves + "/settings.lua"), "plays = 7\n");
    // Beside the save, only the folder's lock.
    EXPECT_EQ(std::distance(fs::directory_iterator(saves), fs::directory_iterator()), 2);
}

TEST(SampleGameBadInput, ACorruptSaveIsSetAsideAndTheGameStartsFresh) {
    const std::string saves = newFolder("corrupt-save");
    const std::string garbage = "\x01\x02 this is no save \xff";
    std::ofstream(saves + "/settings.lua", std::ios::binary) << garbage;
    const GameRun run =
        play({"--verbose", "--data", DATA, "--key-file", KEYS, "--save", saves, "--frames", "5"});
    ASSERT_EQ(run.status, 0) << run.log;
    EXPECT_TRUE(run.logs("Summary level: level1")) << run.log;
    std::string aside;
    for (const auto& entry : fs::directory_iterator(saves))
        if (entry.path().filename().string().rfind("settings.lua.unreadable-", 0) == 0)
            aside = entry.path().string();
    ASSERT_FALSE(aside.empty()) << run.log;
    EXPECT_EQ(readText(aside), garbage);
    lua::LuaState state;
    lua::LuaTable settings(&state);
    std::string why;
    ASSERT_TRUE(readSave(saves + "/settings.lua", settings, &why)) << why;
    EXPECT_EQ(settings.getNumber("plays"), 1.f);
}

}  // namespace
