// The sample game's sound switch: the menu key turns the sound off and on,
// and the saved settings keep the choice for the next start. Heard through
// the program's own recording of its mixed sound, against the same replay
// played without the key.

#include "GameRuns.h"
#include "SampleLevel.h"
#include "Shots.h"

#include <lua/LuaState.h>
#include <lua/LuaTable.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace e2e;

namespace soundswitch {
namespace {

// A crate far to the right, away from both shots: what is heard is the
// sling's creak, the launch and the stone landing, whatever the sample level
// holds.
const char* const BLOCKS =
    "    { name = \"crate\", definition = \"WOOD_BOX\", x = 22.9, y = -0.7 },\n";

// Two shots: the first, released at frame 32, lands near the sling, and its
// launch is still heard when the key goes down at frame 40; the key is held
// for a second. The second shot, once the character is back on the sling,
// flies off the left of the screen.
const long long PRESSED = 40, SECOND_SHOT = 180, END = 300;

std::string pull(long long frame, int dx, int dy) {
    return pullAt(frame, OWN_SLING_X, OWN_SLING_Y, dx, dy);
}

std::string replay(bool withKey) {
    std::string lines = pull(20, 3, 12);
    if (withKey)
        lines += std::to_string(PRESSED) + " key KEY_MENU down\n" + std::to_string(PRESSED + 60) +
                 " key KEY_MENU up\n";
    return lines + pull(SECOND_SHOT, 48, 0) + std::to_string(END) + " end\n";
}

// The recording of a run: 16-bit stereo at 44100 Hz, as the program writes
// it, with the run's clock at the end of each frame.
struct Sound {
    std::vector<std::int16_t> samples;
    std::vector<std::int64_t> clock;
    std::string problem;

    size_t endOf(long long frame) const {
        return size_t(clock[size_t(frame)] * 44100 / 1000000) * 2;
    }
    // Frames first to last (1 the first), full scale 1.
    double rms(long long first, long long last) const {
        const size_t begin = endOf(first - 1), end = std::min(samples.size(), endOf(last));
        double sum = 0;
        for (size_t i = begin; i < end; ++i) sum += double(samples[i]) * samples[i];
        return end > begin ? std::sqrt(sum / double(end - begin)) / 32768. : 0.;
    }
};

Sound readSound(const std::string& path, const std::string& replayPath) {
    Sound sound;
    const std::vector<unsigned char> wav = readBytes(path);
    if (wav.size() < 44 || std::string(wav.begin(), wav.begin() + 4) != "RIFF" ||
        std::string(wav.begin() + 36, wav.begin() + 40) != "data") {
        sound.problem = path + " is not the recording's WAV file";
        return sound;
    }
    for (size_t i = 44; i + 1 < wav.size(); i += 2)
        sound.samples.push_back(std::int16_t(std::uint16_t(wav[i] | wav[i + 1] << 8)));
    const Shot shot(replayPath);
    sound.clock = shot.clock(shot.lastFrame());
    if (sound.samples.size() != sound.endOf(shot.lastFrame()))
        sound.problem = path + " does not hold the run's time";
    return sound;
}

// A level that the first shots make heard: well above the silence of a
// stopped output, which is exactly 0.
const double HEARD = 0.01;

class SoundSwitch : public ::testing::Test {
protected:
    void SetUp() override {
        root = newFolder("sound-switch");
        data = root + "/data_iphone";
        fs::copy(DATA, data, fs::copy_options::recursive);
        ASSERT_TRUE(packText(data, "levels/level1.lua", levelWith(BLOCKS)));
        for (bool withKey : {false, true}) std::ofstream(replayFile(withKey)) << replay(withKey);
    }

    std::string replayFile(bool withKey) const {
        return root + (withKey ? "/with-key.txt" : "/without-key.txt");
    }

    // A headless run of the replay on the saves, and what it played. Held for
    // a second, the key switches once.
    Sound run(const std::string& name, const std::string& saves, bool withKey,
              const std::string& said = "") {
        const std::string wav = root + "/" + name + ".wav";
        const GameRun game = play({"--verbose", "--data", data, "--key-file", KEYS, "--save", saves,
                                   "--replay", replayFile(withKey), "--record-audio", wav});
        EXPECT_EQ(game.status, 0) << game.log;
        EXPECT_FALSE(game.logs("[ERROR]")) << game.log;
        int switches = 0;
        for (size_t at = game.log.find("Sound turned "); at != std::string::npos;
             at = game.log.find("Sound turned ", at + 1))
            ++switches;
        EXPECT_EQ(switches, withKey ? 1 : 0) << game.log;
        if (!said.empty()) {
            EXPECT_TRUE(game.logs(said)) << game.log;
        }
        return readSound(wav, replayFile(withKey));
    }

    // The saved choice; false with a failure when there is none.
    bool soundSaved(const std::string& saves) {
        lua::LuaState state;
        lua::LuaTable settings(&state);
        std::string why;
        EXPECT_TRUE(readSave(saves + "/settings.lua", settings, &why)) << why;
        EXPECT_TRUE(settings.isBoolean("audioEnabled")) << saves;
        return settings.isBoolean("audioEnabled") && settings.getBoolean("audioEnabled");
    }

    std::string root, data;
};

TEST_F(SoundSwitch, TheMenuKeyTurnsTheSoundOffAndOnAndTheNextStartKeepsIt) {
    // Without the key: heard as the key would go down, and at the second shot.
    const Sound heard = run("without-key", root + "/fresh-saves", false);
    ASSERT_EQ(heard.problem, "");
    ASSERT_GE(heard.rms(PRESSED + 1, PRESSED + 20), HEARD) << "the first launch is not heard";
    ASSERT_GE(heard.rms(SECOND_SHOT, END - 1), HEARD) << "the second shot is not heard";
    EXPECT_TRUE(soundSaved(root + "/fresh-saves"));

    // Turned off: the same sound up to the key, silence from there on.
    const std::string saves = root + "/saves";
    const Sound off = run("turned-off", saves, true, "Sound turned off");
    ASSERT_EQ(off.problem, "");
    const size_t before = off.endOf(PRESSED - 1);
    EXPECT_TRUE(
        std::equal(off.samples.begin(), off.samples.begin() + long(before), heard.samples.begin()))
        << "the sound before the key differs from the run without it";
    EXPECT_EQ(off.rms(PRESSED + 1, END - 1), 0.);
    EXPECT_FALSE(soundSaved(saves));

    // The next start on those saves is silent from the start.
    const Sound kept = run("next-start", saves, false);
    ASSERT_EQ(kept.problem, "");
    EXPECT_EQ(kept.rms(1, END - 1), 0.);
    EXPECT_FALSE(soundSaved(saves));

    // And the key turns it on again: silent up to it, heard at the second
    // shot, and saved.
    const Sound on = run("turned-on", saves, true, "Sound turned on");
    ASSERT_EQ(on.problem, "");
    EXPECT_EQ(on.rms(1, PRESSED), 0.);
    EXPECT_GE(on.rms(SECOND_SHOT, END - 1), HEARD);
    EXPECT_TRUE(soundSaved(saves));
}

}  // namespace
}  // namespace soundswitch
