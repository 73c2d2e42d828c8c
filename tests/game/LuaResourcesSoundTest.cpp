// The sound functions of `res`, called from Lua as the scripts call them.

#include "Fixtures.h"
#include "GameTestSupport.h"
#include "TestDevice.h"

#include <game/LuaResources.h>
#include <io/ByteArrayInputStream.h>
#include <lua/LuaException.h>
#include <lua/LuaState.h>

#include "RecordingContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace game {
namespace {

using audiotest::Bytes;

// A level of 8000 in every sample: what the output plays shows the gains.
const int LEVEL = 8000;

// The null back end lets outputs and inputs open without a device. Each test's WAV and MP3 files
// are named after the test, so tests never read each other's scratch files, and res loads from
// 'scratch'.
class LuaResourcesSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(audiotest::chooseNullBackEnd());
        test::useBundle();
        context = new gr::RecordingContext();
        lua = new lua::LuaState();
        res = new LuaResources(lua.ptr(), context.ptr());
        run("res.setPath('scratch')");
        const std::string prefix =
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + std::string("_");
        level = prefix + "level.wav";
        // Stereo, 16-bit, 44100 Hz, with 2 * 441 samples, which is 441 frames or 10 ms, all at
        // LEVEL.
        test::writeScratch(level, audiotest::pcmWav(2, 16, 44100,
                                                    audiotest::samples16(std::vector<int16_t>(
                                                        2 * 441, static_cast<int16_t>(LEVEL)))));
        mp3 = prefix + "tone.mp3";
        const std::string tone = prefix + "tone.wav";
        test::writeScratch(
            tone, audiotest::pcmWav(2, 16, 44100, audiotest::samples16(audiotest::tone(3000, 2))));
        // The tone is encoded to MP3 outside the library; if that fails, setup stops the test.
        ASSERT_TRUE(audiotest::encodeMp3(test::bundleFolder() + "/scratch/" + tone,
                                         test::bundleFolder() + "/scratch/" + mp3));
    }

    void TearDown() override {
        // res was built on the Lua state, so it is released first.
        res.reset();
        lua.reset();
    }

    // Every helper goes through here, so a Lua error reaches the test as a LuaException.
    void run(const std::string& code) {
        io::ByteArrayInputStream in(code.data(), static_cast<int>(code.size()));
        lua->compile(in, "test.lua", nullptr);
    }

    std::string error(const std::string& code) {
        try {
            run(code);
        } catch (const lua::LuaException& e) {
            return e.what();
        }
        // An empty result makes any find of an expected message fail.
        return "";
    }

    double number(const std::string& expression) {
        // Goes through a global, so each call overwrites the previous result.
        run("result = " + expression);
        return lua->globals().getNumber("result");
    }

    std::string text(const std::string& expression) {
        // tostring makes booleans come back as "true" or "false".
        run("result = tostring(" + expression + ")");
        return lua->globals().getString("result");
    }

    Resources& registry() { return res->getResources(); }

    lang::Ptr<gr::RecordingContext> context;
    lang::Ptr<lua::LuaState> lua;
    lang::Ptr<LuaResources> res;
    std::string level;
    std::string mp3;
};

TEST_F(LuaResourcesSoundTest, OutputAndInputFollowTheirConfiguration) {
    run("res.createAudioOutput(2, 16, 44100)");
    audio::AudioOutput* output = registry().getAudioOutput();
    ASSERT_NE(output, nullptr);
    run("res.createAudioInput(1.9, 16.5, 8000)");  // taken as 1, 16, 8000
    EXPECT_NE(registry().getAudioInput(), nullptr);
    // Messages are matched with find, so added context in the error text does not matter.
    const std::pair<const char*, const char*> cases[] = {
        {"res.createAudioOutput(3, 16, 44100)",
         "Unsupported count of channels while creating AudioOutput"},
        {"res.createAudioOutput(2, 24, 44100)",
         "Unsupported bits per sample while creating AudioOutput"},
        {"res.createAudioInput(2, 16, 44000)",
         "Unsupported samples per second while creating AudioInput"},
        {"res.createAudioOutput('2', 16, 44100)", "Excepted type NUMBER at stack position 1"},
        {"res.createAudioInput(2, 16)", "Excepted type NUMBER at stack position 3"},
        {"res.startAudioOutput()", "Trying to start audio output but no audio output"},
        {"res.startAudioInput()", "Trying to start audio input but no audio input"},
    };
    for (const auto& c : cases)
        EXPECT_NE(error(c.first).find(c.second), std::string::npos) << c.first;

    // Creating them again with other formats, and starting or stopping twice, must not throw.
    run("res.createAudioOutput(1, 8, 22050) res.createAudioInput(2, 8, 96000)");
    run("res.startAudioOutput() res.startAudioOutput() res.stopAudioOutput()"
        " res.stopAudioOutput() res.startAudioInput() res.stopAudioInput()");
    run("res.setMasterVolume(0.25)");
    EXPECT_EQ(res->getMasterVolume(), 0.25f);
    EXPECT_NE(error("res.setMasterVolume('loud')").find("Excepted type NUMBER at stack position 1"),
              std::string::npos);
}

TEST_F(LuaResourcesSoundTest, CreateAudioStreamsUnlessToldOtherwise) {
    run("res.createAudioOutput(2, 16, 44100)");
    // An omitted third argument, true, or 0 streams the clip; false and nil decode it in memory. 0
    // counts as true because Lua treats only false and nil as false.
    const struct {
        std::string call;
        bool streamed;
    } cases[] = {
        {"res.createAudio('" + mp3 + "', 'm')", true},
        {"res.createAudio('" + mp3 + "', 'm', false)", false},
        {"res.createAudio('" + mp3 + "', 'm', nil)", false},
        {"res.createAudio('" + mp3 + "', 'm', 0)", true},
        {"res.createAudio('" + mp3 + "', 'm', true)", true},
    };
    for (const auto& c : cases) {
        run(c.call);
        // A streamed MP3 cannot tell its size; decoded in memory it can.
        EXPECT_EQ(registry().getAudioClip("m")->dataSize() == -1, c.streamed) << c.call;
    }
    EXPECT_NE(error("res.createAudio('missing.wav', 'x')").find("missing.wav"), std::string::npos);
    // With no name, argument 2 is missing, and the type check reports it.
    EXPECT_NE(error("res.createAudio('" + level + "')").find("Excepted type STRING"),
              std::string::npos);
}

TEST_F(LuaResourcesSoundTest, CompositesTakeTheNamedClipsUpToTheFirstNonString) {
    run("res.createAudioOutput(2, 16, 44100)");
    run("res.createAudio('" + level + "', 'a', false) res.createAudio('" + level + "', 'b')");
    const int size = registry().getAudioClip("a")->dataSize();
    // 441 frames * 2 channels * 2 bytes = 1764.
    ASSERT_EQ(size, 441 * 4);
    // The composite's size shows which clips it took. Unknown names are skipped, a non-string ends
    // the list ('a', true, 'b' keeps only a), and keyed entries are ignored ({x = 'a'} gives 0).
    const std::pair<const char*, int> cases[] = {
        {"{'a', 'b'}", 2 * size},      {"{'a', 'missing', 'b'}", 2 * size},
        {"{'a', true, 'b'}", size},    {"{}", 0},
        {"{'b', 'a', 'a'}", 3 * size}, {"{x = 'a'}", 0},
    };
    for (const auto& c : cases) {
        run(std::string("res.createCompositeAudio('all', ") + c.first + ")");
        EXPECT_EQ(registry().getAudioClip("all")->dataSize(), c.second) << c.first;
    }
    EXPECT_NE(error("res.createCompositeAudio('all')").find("Excepted type TABLE"),
              std::string::npos);
}

TEST_F(LuaResourcesSoundTest, PlayStopAndAsk) {
    run("res.createAudioOutput(2, 16, 44100) res.createAudio('" + level + "', 'a', false)");
    // Stopped, the output takes no sound.
    EXPECT_EQ(number("res.playAudio('a')"), -1);
    run("res.startAudioOutput()");
    // Play ids count from 0 in the order of the calls.
    EXPECT_EQ(number("res.playAudio('a', 1, true)"), 0);
    EXPECT_EQ(number("res.playAudio('a', 0.5, true, 3.9)"), 1);
    EXPECT_EQ(number("res.playAudio('none')"), -1);
    EXPECT_EQ(text("res.isAudioPlaying(1)"), "true");
    // A string of digits is looked up as a play id, and any other string as a clip name; any other
    // type, or no argument, answers false.
    EXPECT_EQ(text("res.isAudioPlaying('1')"), "true");  // a play id, not a clip name
    EXPECT_EQ(text("res.isAudioPlaying('a')"), "true");
    EXPECT_EQ(text("res.isAudioPlaying('none')"), "false");
    EXPECT_EQ(text("res.isAudioPlaying(99)"), "false");
    EXPECT_EQ(text("res.isAudioPlaying({})"), "false");
    EXPECT_EQ(text("res.isAudioPlaying()"), "false");

    run("res.stopAudio('a')");
    EXPECT_EQ(text("res.isAudioPlaying('a')"), "false");
    EXPECT_EQ(text("res.isAudioPlaying(0)"), "false");
    // Stopping a clip that is not loaded is ignored.
    run("res.stopAudio('none') res.playAudio('a', 1, true, 7)");
    run("res.stopAllAudio()");
    EXPECT_EQ(text("res.isAudioPlaying('a')"), "false");

    // Indices of 8 and above, or below 0, are rejected for playing, setting and getting alike.
    const std::pair<const char*, const char*> cases[] = {
        {"res.playAudio('a', 1, false, 8)", "Track 8 out of bounds! Range [0-8]"},
        {"res.playAudio('a', 1, false, -1)", "Track -1 out of bounds! Range [0-8]"},
        {"res.setTrackVolume(0.5, 9)", "Track 9 out of bounds! Range [0-8]"},
        {"res.getTrackVolume(-3)", "Track -3 out of bounds! Range [0-8]"},
        {"res.stopAudio(3)", "Excepted type STRING at stack position 1"},
        {"res.getTrackVolume()", "Excepted type NUMBER at stack position 1"},
    };
    for (const auto& c : cases)
        EXPECT_NE(error(c.first).find(c.second), std::string::npos) << c.first;
}

TEST_F(LuaResourcesSoundTest, TrackVolumesAreClamped) {
    run("res.createAudioOutput(2, 16, 44100)");
    // A track's volume starts at 1.
    EXPECT_EQ(number("res.getTrackVolume(2)"), 1);
    // Values are clamped to 0..1: 1.5 becomes 1 and -0.5 becomes 0.
    run("res.setTrackVolume(1.5, 2) res.setTrackVolume(-0.5, 3) res.setTrackVolume(0.25, 4)");
    EXPECT_EQ(number("res.getTrackVolume(2)"), 1);
    EXPECT_EQ(number("res.getTrackVolume(3)"), 0);
    EXPECT_EQ(number("res.getTrackVolume(4)"), 0.25);
}

// What the device plays: each later argument of playAudio, the track volume
// and the master volume, read from the samples.
TEST_F(LuaResourcesSoundTest, WhatPlaysIsWhatWasAsked) {
    // The loopback renders what the output mixes, as samples the test can read.
    audiotest::Loopback loopback;
    run("res.createAudioOutput(2, 16, 44100)");
    run("res.createAudio('" + level + "', 'a', false) res.setTrackVolume(0.5, 3)");
    run("res.startAudioOutput()");
    // The loudest and the last level rendered, once the queue holds only
    // blocks mixed after the call.
    const auto levels = [&](const std::string& code) {
        run(code);
        const std::vector<int16_t> out = loopback.render(8);
        // (-1, -1) when nothing was rendered, which fails every expectation below.
        if (out.empty()) return std::make_pair(-1, -1);
        return std::make_pair(static_cast<int>(*std::max_element(out.begin(), out.end())),
                              static_cast<int>(out.back()));
    };
    // One name only: full volume, no loop, track 0. It is short, and has
    // ended by the last block.
    const std::pair<int, int> once = levels("res.playAudio('a')");
    // The peak shows full volume; a last sample near 0 shows the clip did not loop.
    EXPECT_NEAR(once.first, LEVEL, 3);
    EXPECT_NEAR(once.second, 0, 3);
    struct Case {
        const char* code;
        int level;
    } cases[] = {
        {"res.playAudio('a', 1, true)", LEVEL},
        {"res.stopAudio('a') res.playAudio('a', 0.5, 1)", LEVEL / 2},
        {"res.stopAudio('a') res.playAudio('a', 1, true, 3)", LEVEL / 2},
        {"res.playAudio('a', 0.5, true, 3)", LEVEL / 2 + LEVEL / 4},
        {"res.setMasterVolume(0.5)", LEVEL / 4 + LEVEL / 8},
        {"res.stopAllAudio()", 0},
    };
    // Only the last sample is compared, so only the looping sounds still count. For example, 'a'
    // looping on track 3 at 0.5 gives 4000, and a second play at 0.5 on that track adds 0.5 * 0.5
    // * 8000 = 2000, making 6000. Master volume 0.5 then halves the sum to 3000. The tolerance of
    // 3 absorbs rounding in the mix.
    for (const Case& c : cases) EXPECT_NEAR(levels(c.code).second, c.level, 3) << c.code;
}

}  // namespace
}  // namespace game
