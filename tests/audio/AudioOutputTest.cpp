/*
 * Tests AudioOutput, AudioInput and the OpenAL output behind them on OpenAL's null device or on a
 * loopback device, so no sound hardware is needed. The fixture checks after each test that the
 * device factory is reset and that no output is left started. The tests cover configuration
 * checks, block sizes, starting and stopping, master volume, session interruptions, a missing
 * device, exact rendering through a loopback device, streamed MP3 and clips released while they
 * play. Waits on the feeder thread go through eventually.
 */
#include "Fixtures.h"
#include "LogRecorder.h"

#include <audio/AudioClip.h>
#include <audio/AudioInput.h>
#include <audio/AudioOutput.h>
#include <audio/AudioSession.h>
#include <audio/OpenAL/AudioDeviceFactory.h>
#include <audio/OpenAL/AudioOutputImpl.h>
#include <io/FileInputStream.h>
#include <lang/Exception.h>

#define AL_ALEXT_PROTOTYPES
#include <AL/alext.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <thread>

using namespace audiotest;

namespace {

// OpenAL picks its back end once, at its first use: without one chosen by
// the environment, the null device (real time, no sound) stands in.
const bool s_backEndChosen = [] { return setenv("ALSOFT_DRIVERS", "null", 0) == 0; }();

// A frame here is 4 bytes, so the 1600-byte clips below are 400 frames.
const audio::AudioConfiguration STEREO16{2, 16, 44100};

// Waits for a condition that the feeder thread makes true; false after a
// guard long enough for any loaded machine.
template <class Condition>
bool eventually(Condition condition) {
    // The 20-second guard bounds every wait; a false result fails the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Polls each millisecond, since the state it waits for is changed on the feeder thread.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Returns the lang::Exception message, or "no error", so cases compare text directly; other
// exception types pass through.
std::string errorOf(const std::function<void()>& make) {
    try {
        make();
    } catch (const lang::Exception& e) {
        return e.what();
    }
    return "no error";
}

class AudioOutputTest : public ::testing::Test {
protected:
    // If setenv failed, the test stops before OpenAL is touched.
    void SetUp() override { ASSERT_TRUE(s_backEndChosen); }
    void TearDown() override {
        // The factory is restored to the default first, then the count checks that every output
        // started in the test was stopped or destroyed.
        audio::setAudioDeviceFactory({});
        EXPECT_EQ(audio::AudioOutputImpl::s_outputStartedCount.load(), 0);
    }
};

TEST_F(AudioOutputTest, ConfigurationChecks) {
    struct Case {
        audio::AudioConfiguration config;
        const char* what;
    } cases[] = {{{3, 16, 44100}, "count of channels"},  {{2, 24, 44100}, "bits per sample"},
                 {{2, 16, 44000}, "samples per second"}, {{3, 24, 44000}, "count of channels"},
                 {{0, 16, 44100}, "count of channels"},  {{1, 0, 8000}, "bits per sample"}};
    // {3, 24, 44000} names the channels, so the channel count is checked before bits, and bits
    // before rate; input and output share the wording.
    for (const Case& c : cases) {
        const std::string what = c.what;
        EXPECT_EQ(errorOf([&] { audio::AudioOutput output(c.config); }),
                  "Unsupported " + what + " while creating AudioOutput");
        EXPECT_EQ(errorOf([&] { audio::AudioInput input(c.config); }),
                  "Unsupported " + what + " while creating AudioInput");
    }
    // 12 rates × 2 channel counts × 2 sample sizes make 48 configurations; each must be accepted,
    // and each input must start.
    for (int rate :
         {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 64000, 88200, 96000})
        for (int channels : {1, 2})
            for (int bits : {8, 16}) {
                const audio::AudioConfiguration config{channels, bits, rate};
                EXPECT_EQ(errorOf([&] { audio::AudioOutput output(config); }), "no error");
                audio::AudioInput input(config);
                EXPECT_TRUE(input.startInput());
                input.stopInput();
            }
}

TEST(AudioOutputBlock, SizeIsAPowerOfTwoOfWholeFrames) {
    struct Case {
        audio::AudioConfiguration config;
        unsigned int size;
    } cases[] = {{{2, 16, 44100}, 8192}, {{2, 16, 48000}, 8192}, {{1, 16, 44100}, 4096},
                 {{1, 16, 22050}, 2048}, {{2, 8, 11025}, 1024},  {{1, 8, 8000}, 256}};
    // Stereo 16-bit has 4-byte frames, so 8192 bytes are 2048 frames; mono 8-bit at 8000 gets 256
    // one-byte frames.
    for (const Case& c : cases) EXPECT_EQ(audio::AudioOutputImpl::blockSize(c.config), c.size);
}

TEST_F(AudioOutputTest, StartAndStopTwice) {
    audio::AudioOutput output(STEREO16);
    lang::Ptr<audio::AudioClip> clip =
        new audio::AudioClip(nullptr, samples16(tone(400, 2)).data(), 1600, STEREO16);
    // Before any start the volume reads -1 and plays are refused with -1.
    EXPECT_EQ(output.getMasterVolume(), -1.0f);
    EXPECT_EQ(output.playClip(clip.ptr(), 1.0f, true, 0), -1);
    EXPECT_TRUE(output.startOutput());
    // A second start still returns true and is not counted twice.
    EXPECT_TRUE(output.startOutput());
    EXPECT_EQ(audio::AudioOutputImpl::s_outputStartedCount.load(), 1);
    EXPECT_TRUE(audio::AudioSession::isActive());
    EXPECT_EQ(audio::AudioSession::category(), audio::AudioSession::CATEGORY_AMBIENT_SOUND);
    EXPECT_EQ(output.getMasterVolume(), 1.0f);  // the source's maximum gain

    const int id = output.playClip(clip.ptr(), 0.5f, true, 0);
    EXPECT_EQ(id, 0);
    output.stopOutput();
    // A second stop leaves the count at 0.
    output.stopOutput();
    EXPECT_EQ(audio::AudioOutputImpl::s_outputStartedCount.load(), 0);
    EXPECT_FALSE(audio::AudioSession::isActive());
    // The sound survives the stop and goes on after the next start.
    EXPECT_TRUE(output.isClipPlaying(id));
    EXPECT_TRUE(output.startOutput());
    EXPECT_TRUE(output.isClipPlaying(id));
    output.setMasterVolume(0.25f);
    EXPECT_EQ(output.getMasterVolume(), 0.25f);
    // Track volume is clamped to 1.0.
    output.setTrackVolume(2.0f, 0);
    EXPECT_EQ(output.getTrackVolume(0), 1.0f);
    output.setClipCountLimit(0, 1);
    // The looping clip with id 0 holds track 0's only place, so the play is refused; after
    // stopClip the next play gets id 1, because refused plays use no id.
    EXPECT_EQ(output.playClip(clip.ptr(), 1.0f, false, 0), -1);
    output.stopClip(clip.ptr());
    EXPECT_FALSE(output.isClipPlaying(clip.ptr()));
    EXPECT_EQ(output.playClip(clip.ptr(), 1.0f, false, 0), 1);
    output.stopClips();
    EXPECT_FALSE(output.isClipPlaying(1));
}

TEST_F(AudioOutputTest, MasterVolumeSetBeforeTheStartIsKept) {
    audio::AudioOutput output({1, 8, 22050});
    output.setMasterVolume(0.5f);
    EXPECT_EQ(output.getMasterVolume(), 0.5f);
    output.startOutput();
    EXPECT_EQ(output.getMasterVolume(), 0.5f);
    output.setMasterVolume(7.0f);  // stored as given
    EXPECT_EQ(output.getMasterVolume(), 7.0f);
}

TEST_F(AudioOutputTest, InterruptionsStopAndRestart) {
    // The session keeps the first output it was given; that one may be gone.
    { audio::AudioOutput first(STEREO16); }
    // The interruptions below reach the session while the first output it was given no longer
    // exists.
    EXPECT_TRUE(audio::AudioSession::isInitialized());
    audio::AudioOutput output(STEREO16);
    output.startOutput();
    lang::Ptr<audio::AudioClip> clip =
        new audio::AudioClip(nullptr, samples16(tone(400, 2)).data(), 1600, STEREO16);
    const int id = output.playClip(clip.ptr(), 1.0f, true, 0);

    // Beginning an interruption stops the started output and deactivates the session; plays are
    // refused meanwhile.
    audio::AudioSession::interrupt(audio::AudioSession::BEGIN_INTERRUPTION);
    EXPECT_EQ(audio::AudioOutputImpl::s_outputStartedCount.load(), 0);
    EXPECT_FALSE(audio::AudioSession::isActive());
    EXPECT_EQ(output.playClip(clip.ptr(), 1.0f, true, 0), -1);
    // Ending it restarts the output, and the looping clip started earlier is still playing.
    audio::AudioSession::interrupt(audio::AudioSession::END_INTERRUPTION);
    EXPECT_EQ(audio::AudioOutputImpl::s_outputStartedCount.load(), 1);
    EXPECT_TRUE(audio::AudioSession::isActive());
    EXPECT_TRUE(output.isClipPlaying(id));
    // Any other value, 7 here, changes nothing.
    audio::AudioSession::interrupt(7);
    EXPECT_EQ(audio::AudioOutputImpl::s_outputStartedCount.load(), 1);
}

TEST_F(AudioOutputTest, NoDeviceRunsSilently) {
    LogRecorder log;
    // The factory returns a device with no context; opening a nonexistent name gives a null
    // device.
    audio::setAudioDeviceFactory([](const audio::AudioConfiguration&) {
        audio::AudioDevice device;
        device.device = alcOpenDevice("no such sound device");
        return device;
    });
    audio::AudioOutput output(STEREO16);
    // One warning is logged, and the output still starts and reports volume 1.
    EXPECT_EQ(log.count(lang::log::WARNING, "No sound device could be opened"), 1);
    EXPECT_TRUE(output.startOutput());
    EXPECT_TRUE(output.startOutput());
    EXPECT_EQ(output.getMasterVolume(), 1.0f);
    // 0.1 s of sound still takes its time and then ends, freeing its track.
    lang::Ptr<audio::AudioClip> clip =
        new audio::AudioClip(nullptr, samples16(tone(4410, 2)).data(), 4410 * 4, STEREO16);
    output.setClipCountLimit(1, 1);
    const int id = output.playClip(clip.ptr(), 1.0f, false, 1);
    EXPECT_EQ(id, 0);
    // Track 1 allows one clip, so this play is refused until the first one ends in real time.
    EXPECT_EQ(output.playClip(clip.ptr(), 1.0f, false, 1), -1);
    EXPECT_TRUE(eventually([&] { return !output.isClipPlaying(id); }));
    // Id 1, because the refused play used none.
    EXPECT_EQ(output.playClip(clip.ptr(), 1.0f, false, 1), 1);
    output.stopOutput();
    output.stopOutput();
}

// The output's one source in the current context.
ALuint findSource() {
    // Returns the first name below 64 that alIsSource accepts, or 0 when there is none.
    for (ALuint name = 1; name < 64; ++name)
        if (alIsSource(name)) return name;
    return 0;
}

// Renders the output of a loopback device one block at a time, never faster
// than the feeder refills the source. Six silent blocks were queued by the
// start; the clip, started just after it, follows them.
std::vector<int16_t> renderLoopback(float clipVolume, float trackVolume, float masterVolume,
                                    const std::vector<int16_t>& sound) {
    ALCdevice* loopback = nullptr;
    // The lambda writes the opened device into loopback, so the render loop can pull samples from
    // that same device.
    audio::setAudioDeviceFactory([&](const audio::AudioConfiguration& c) {
        audio::AudioDevice device;
        device.device = loopback = alcLoopbackOpenDeviceSOFT(nullptr);
        // The loopback context is stereo 16-bit at the output's rate, so rendered samples compare
        // one for one with the mixer's.
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                     ALC_STEREO_SOFT,
                                     ALC_FORMAT_TYPE_SOFT,
                                     ALC_SHORT_SOFT,
                                     ALC_FREQUENCY,
                                     c.samplesPerSecond,
                                     0};
        if (loopback) device.context = alcCreateContext(loopback, attributes);
        return device;
    });
    const Bytes bytes = samples16(sound);
    lang::Ptr<audio::AudioClip> clip =
        new audio::AudioClip(nullptr, bytes.data(), static_cast<int>(bytes.size()), STEREO16);
    audio::AudioOutput output(STEREO16);
    // Without a loopback device the result is empty, which the caller's size assertion reports.
    if (!loopback) return {};
    // A negative masterVolume leaves the default.
    if (masterVolume >= 0) output.setMasterVolume(masterVolume);
    output.setTrackVolume(trackVolume, 4);
    output.startOutput();
    // Looping on track 4 keeps the clip sounding through all 16 rendered blocks.
    output.playClip(clip.ptr(), clipVolume, true, 4);

    const ALuint source = findSource();
    // 2048 frames × 4 bytes is 8192, the block size for STEREO16.
    const int frames = 2048;  // one block of 8192 bytes
    std::vector<int16_t> rendered;
    std::vector<int16_t> buffer(frames * 2);
    for (int k = 0; k < 16; ++k) {
        // At least two blocks must wait in the queue: a block rendered then
        // cannot run the source dry.
        const bool refilled = eventually([&] {
            ALint queued = 0;
            ALint processed = 0;
            alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
            alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
            // Queued minus processed is the number of buffers still waiting to play.
            return queued - processed >= 2;
        });
        if (!refilled) return {};
        // Rendering pulls one block on the test thread, taking buffers from the source's queue.
        alcRenderSamplesSOFT(loopback, buffer.data(), frames);
        rendered.insert(rendered.end(), buffer.begin(), buffer.end());
    }
    output.stopOutput();
    return rendered;
}

// What the device plays is the mixer's arithmetic times the master gain,
// within 2 steps of 16 bits (OpenAL dithers and rounds).
TEST_F(AudioOutputTest, LoopbackRendersTheMix) {
    const std::vector<int16_t> sound = tone(3001, 2);
    struct Case {
        float clip, track, master;
        int gain;
        float masterGain;
    } cases[] = {
        {1.0f, 1.0f, -1.0f, 4096, 1.0f},
        {0.5f, 1.0f, -1.0f, 2048, 1.0f},
        {1.0f, 0.5f, 0.5f, 2048, 0.5f},
    };
    for (const Case& c : cases) {
        // The trace shows the product; it is -1 in the first case because its master is -1.
        SCOPED_TRACE(c.clip * c.track * c.master);
        const std::vector<int16_t> out = renderLoopback(c.clip, c.track, c.master, sound);
        ASSERT_EQ(out.size(), 16u * 2048 * 2) << "the feeder did not refill the source";
        size_t start = 0;
        while (start < out.size() && std::abs(out[start]) <= 4) ++start;
        // Rounds down to an even index, so start sits on a frame's left sample.
        start -= start % 2;
        // Nothing before the first refill, a short latency after it.
        ASSERT_GE(start, 6u * 2048 * 2);
        // 6 × 2048 × 2 = 24576 samples of queued silence come first, so the clip must begin within
        // the seventh block.
        ASSERT_LT(start, 7u * 2048 * 2);
        int worst = 0;
        // The sound is indexed modulo its length because the clip loops. With gain 2048 and sample
        // 1001, (1001 × 2048) >> 12 = 500, and a master of 0.5 makes 250.
        for (size_t i = 0; i < 6u * 2048 * 2; ++i) {
            const int mixed = (sound[i % sound.size()] * c.gain) >> 12;
            const int expected = static_cast<int>(std::lround(mixed * c.masterGain));
            worst = std::max(worst, std::abs(out[start + i] - expected));
        }
        EXPECT_LE(worst, 2);
    }
}

TEST_F(AudioOutputTest, StreamedMp3PlaysToItsEnd) {
    TempDir dir;
    // 8820 frames at 44100 per second are 0.2 s; the test stops if the MP3 encoding fails.
    writeFile(dir.path("short.wav"), pcmWav(2, 16, 44100, samples16(tone(8820, 2))));
    ASSERT_TRUE(encodeMp3(dir.path("short.wav"), dir.path("short.mp3")));
    audio::AudioOutput output(STEREO16);
    output.startOutput();
    lang::Ptr<audio::AudioClip> clip = new audio::AudioClip(
        nullptr, new io::FileInputStream(dir.path("short.mp3")), io::FILEFORMAT_MP3);
    const int id = output.playClip(clip.ptr(), 1.0f, false, 2);
    EXPECT_TRUE(output.isClipPlaying(id));
    // The stream must reach its end within the guard and free the instance.
    EXPECT_TRUE(eventually([&] { return !output.isClipPlaying(id); }));
    // Played again, it starts over from its first sample.
    const int again = output.playClip(clip.ptr(), 1.0f, false, 2);
    EXPECT_TRUE(eventually([&] { return !output.isClipPlaying(again); }));
}

// The registry lets its clips go before its output, while they play: the
// instances keep them until the output has stopped its feeder.
TEST_F(AudioOutputTest, RegistryDestroyedWhileAClipPlays) {
    TempDir dir;
    writeFile(dir.path("loop.wav"), pcmWav(2, 16, 44100, samples16(tone(4000, 2))));
    writeFile(dir.path("tune.wav"), pcmWav(2, 16, 44100, samples16(tone(20000, 2))));
    ASSERT_TRUE(encodeMp3(dir.path("tune.wav"), dir.path("tune.mp3")));
    for (int round = 0; round < 3; ++round) {
        // The destructor drops the clips before the output, so the instances still playing hold
        // the last references.
        struct Registry {
            std::map<std::string, lang::Ptr<audio::AudioClip>> clips;
            lang::Ptr<audio::AudioOutput> output;
            ~Registry() {
                clips.clear();
                output.reset();
            }
        };
        Registry* registry = new Registry;
        registry->output = new audio::AudioOutput(STEREO16);
        registry->output->startOutput();
        registry->clips["loop"] = new audio::AudioClip(
            nullptr, new io::FileInputStream(dir.path("loop.wav")), io::FILEFORMAT_WAV);
        registry->clips["tune"] = new audio::AudioClip(
            nullptr, new io::FileInputStream(dir.path("tune.mp3")), io::FILEFORMAT_MP3);
        for (auto& entry : registry->clips)
            for (int i = 0; i < 3; ++i)
                registry->output->playClip(entry.second.ptr(), 0.3f, i == 0, i);
        // The rounds delete the registry after 0, 30 and 60 ms, hitting the feeder at different
        // points.
        std::this_thread::sleep_for(std::chrono::milliseconds(30 * round));
        delete registry;
        // Once the output is gone, no AudioReader may remain; the streamed readers were released
        // when its feeder stopped.
        EXPECT_EQ(audio::AudioReader::sm_refCount.load(), 0);
    }
}

}  // namespace
