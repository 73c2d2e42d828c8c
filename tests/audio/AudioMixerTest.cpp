#include "Fixtures.h"
#include "LogRecorder.h"

#include <audio/AudioClip.h>
#include <audio/AudioMixer.h>
#include <audio/Limiter.h>
#include <io/IOException.h>
#include <lang/Exception.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

using namespace audiotest;

namespace {

const audio::AudioConfiguration STEREO16{2, 16, 44100};
const audio::AudioConfiguration MONO16{1, 16, 44100};
const audio::AudioConfiguration MONO8{1, 8, 22050};

lang::Ptr<audio::AudioClip> pcm16(const std::vector<int16_t>& samples, int channels) {
    const Bytes bytes = samples16(samples);
    return new audio::AudioClip(nullptr, bytes.data(), static_cast<int>(bytes.size()),
                                {channels, 16, 44100});
}

lang::Ptr<audio::AudioClip> pcm8(const Bytes& bytes) {
    return new audio::AudioClip(nullptr, bytes.data(), static_cast<int>(bytes.size()), MONO8);
}

std::vector<int16_t> mix16(audio::AudioMixer& mixer, const audio::AudioConfiguration& config,
                           int samples) {
    std::vector<int16_t> out(samples, 12345);
    mixer.mixUnlimited16(config, out.data(), samples * 2);
    return out;
}

Bytes mix8(audio::AudioMixer& mixer, int bytes) {
    Bytes out(bytes, 7);
    mixer.mixUnlimited8(MONO8, out.data(), bytes);
    return out;
}

// A clip whose file has gone bad under it.
class FailingClip : public audio::AudioClip {
public:
    FailingClip() : AudioClip(nullptr) {}
    int getData(void*, int, audio::AudioClipCursor*) override {
        throw io::IOException(lang::Format("Failed to read {0} bytes from {1}", 8, "gone.wav"));
    }
};

TEST(AudioMixer, PlayIdsOnlyWhileRunning) {
    audio::AudioMixer mixer;
    lang::Ptr<audio::AudioClip> clip = pcm16({1, 2}, 1);
    EXPECT_EQ(mixer.playClip(clip.ptr(), 1.0f, false, 0), -1);
    EXPECT_EQ(mixer.playClip(clip.ptr(), 1.0f, false, 99), -1);  // the track is not looked at
    mixer.start();
    EXPECT_EQ(mixer.playClip(clip.ptr(), 1.0f, false, 0), 0);
    EXPECT_EQ(mixer.playClip(clip.ptr(), 1.0f, false, 1), 1);
    mixer.stop();
    EXPECT_EQ(mixer.playClip(clip.ptr(), 1.0f, false, 0), -1);
    EXPECT_TRUE(mixer.isClipPlaying(1));  // instances survive a stop
    mixer.start();
    EXPECT_EQ(mixer.playClip(clip.ptr(), 1.0f, false, 7), 2);
}

TEST(AudioMixer, ClipCountLimits) {
    audio::AudioMixer mixer;
    mixer.start();
    lang::Ptr<audio::AudioClip> a = pcm16({1, 2}, 1);
    lang::Ptr<audio::AudioClip> b = pcm16({1, 2}, 1);
    mixer.setClipCountLimit(3, 2);
    EXPECT_EQ(mixer.playClip(a.ptr(), 1.0f, true, 3), 0);
    EXPECT_EQ(mixer.playClip(b.ptr(), 1.0f, true, 3), 1);
    EXPECT_EQ(mixer.playClip(b.ptr(), 1.0f, true, 3), -1);
    EXPECT_EQ(mixer.playClip(b.ptr(), 1.0f, true, 4), 2);  // other tracks are free
    EXPECT_EQ(mixer.getPlayingClipCount(3), 2);
    // A stop frees its place at once, before any mix removed the instance.
    mixer.stopClip(a.ptr());
    EXPECT_FALSE(mixer.isClipPlaying(a.ptr()));
    EXPECT_FALSE(mixer.isClipPlaying(0));
    EXPECT_TRUE(mixer.isClipPlaying(b.ptr()));
    EXPECT_EQ(mixer.playClip(a.ptr(), 1.0f, true, 3), 3);

    mixer.setClipCountLimit(5, 0);
    EXPECT_EQ(mixer.playClip(a.ptr(), 1.0f, true, 5), -1);
    mixer.setClipCountLimit(5, -7);
    for (int i = 0; i < 20; ++i) EXPECT_GE(mixer.playClip(a.ptr(), 1.0f, true, 5), 0);
    mixer.stopClips();
    for (int track = 0; track < audio::AudioMixer::TRACK_COUNT; ++track)
        EXPECT_EQ(mixer.getPlayingClipCount(track), 0);
}

TEST(AudioMixer, TrackChecksAndVolumes) {
    audio::AudioMixer mixer;
    mixer.start();
    lang::Ptr<audio::AudioClip> clip = pcm16({1}, 1);
    for (int track : {8, -1}) {
        const std::string text = "Track " + std::to_string(track) + " out of bounds! Range [0-8]";
        const std::vector<std::function<void()>> calls = {
            [&] { mixer.getPlayingClipCount(track); },
            [&] { mixer.setTrackVolume(0.5f, track); },
            [&] { mixer.getTrackVolume(track); },
            [&] { mixer.setClipCountLimit(track, 1); },
            [&] { mixer.playClip(clip.ptr(), 1.0f, false, track); },
        };
        for (const auto& call : calls) {
            try {
                call();
                ADD_FAILURE() << "no error for track " << track;
            } catch (const lang::Exception& e) {
                EXPECT_EQ(std::string(e.what()), text);
            }
        }
    }
    EXPECT_EQ(mixer.playClip(clip.ptr(), 1.0f, false, 0), 0);  // failed starts used no id

    const std::pair<float, float> volumes[] = {{1.5f, 1.0f}, {-0.5f, 0.0f}, {0.25f, 0.25f}};
    for (const auto& v : volumes) {
        mixer.setTrackVolume(v.first, 6);
        EXPECT_EQ(mixer.getTrackVolume(6), v.second);
    }
    EXPECT_EQ(mixer.getTrackVolume(0), 1.0f);
}

// The fixed-point rule: g = volume x track volume x 4096, truncated, at most
// 65535, and each sample adds (sample x g) >> 12. The samples fit the output
// at the largest gain, which is 16.
TEST(AudioMixer, GainRule16) {
    const std::vector<int16_t> samples = {2047, -2048, 1000, -1000, 1, -1, 1234, -257};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float volume;
        float trackVolume;
        int gain;
    } cases[] = {
        {1.0f, 1.0f, 4096},  {0.5f, 1.0f, 2048},   {0.5f, 0.5f, 1024},  {0.3f, 1.0f, 1228},
        {0.0001f, 1.0f, 0},  {-1.0f, 1.0f, 0},     {nan, 1.0f, 0},      {2.0f, 1.0f, 8192},
        {1e6f, 1.0f, 65535}, {1e30f, 1.0f, 65535}, {4.0f, 0.25f, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        EXPECT_EQ(audio::AudioMixer::gain16(c.volume, c.trackVolume), c.gain);
        audio::AudioMixer mixer;
        mixer.start();
        lang::Ptr<audio::AudioClip> clip = pcm16(samples, 1);
        mixer.setTrackVolume(c.trackVolume, 2);
        mixer.playClip(clip.ptr(), c.volume, false, 2);
        const std::vector<int16_t> out = mix16(mixer, MONO16, 10);
        for (size_t j = 0; j < out.size(); ++j)
            EXPECT_EQ(out[j], j < samples.size() ? (samples[j] * c.gain) >> 12 : 0) << j;
    }
    EXPECT_EQ(audio::AudioMixer::gain8(1.0f, 1.0f), 256);
    EXPECT_EQ(audio::AudioMixer::gain8(0.5f, 0.5f), 64);
}

TEST(AudioMixer, ChannelsAndSums) {
    audio::AudioMixer mixer;
    mixer.start();
    lang::Ptr<audio::AudioClip> mono = pcm16({100, -200, 300}, 1);
    lang::Ptr<audio::AudioClip> stereo = pcm16({1, 2, 3, 4, 5, 6}, 2);
    mixer.playClip(mono.ptr(), 1.0f, false, 0);
    mixer.playClip(stereo.ptr(), 1.0f, false, 1);
    EXPECT_EQ(mix16(mixer, STEREO16, 8),
              (std::vector<int16_t>{101, 102, -197, -196, 305, 306, 0, 0}));

    // A clip at full scale comes out as it is.
    lang::Ptr<audio::AudioClip> full = pcm16({32767, -32768, 32767}, 1);
    audio::AudioMixer alone;
    alone.start();
    alone.playClip(full.ptr(), 1.0f, false, 0);
    EXPECT_EQ(mix16(alone, MONO16, 4), (std::vector<int16_t>{32767, -32768, 32767, 0}));

    // A stereo clip in a mono output is mixed sample by sample as it comes.
    audio::AudioMixer monoOut;
    monoOut.start();
    monoOut.playClip(stereo.ptr(), 1.0f, false, 0);
    EXPECT_EQ(mix16(monoOut, MONO16, 7), (std::vector<int16_t>{1, 2, 3, 4, 5, 6, 0}));
}

TEST(AudioMixer, EightBit) {
    audio::AudioMixer mixer;
    mixer.start();
    EXPECT_EQ(mix8(mixer, 4), Bytes(4, 128));
    const Bytes bytes = {0, 255, 128, 200, 60};
    lang::Ptr<audio::AudioClip> clip = pcm8(bytes);
    mixer.playClip(clip.ptr(), 1.0f, false, 0);
    EXPECT_EQ(mix8(mixer, 6), (Bytes{0, 255, 128, 200, 60, 128}));
    lang::Ptr<audio::AudioClip> within = pcm8({129, 127, 128, 200, 60});
    mixer.playClip(within.ptr(), 0.5f, false, 0);
    mixer.playClip(within.ptr(), 1.0f, false, 1);
    // 0.5: (128 x (b - 128)) >> 8, shifted arithmetically, plus the full one.
    EXPECT_EQ(mix8(mixer, 6), (Bytes{129, 126, 128, 236, 26, 128}));
}

// The output's largest and smallest values are full scale.
template <class Sample>
bool atFullScale(Sample v) {
    return v == std::numeric_limits<Sample>::max() || v == std::numeric_limits<Sample>::min();
}

// The loudest the game can ask for: a full-scale sound at volume 1 on every
// track at once. The sums are limited below full scale, and still loud.
TEST(AudioMixer, EightLoudTracksStayBelowFullScale) {
    const int frames = 22050;  // half a second
    std::vector<int16_t> wave(frames * 2);
    Bytes wave8(frames);
    for (int i = 0; i < frames; ++i) {
        const double s = std::sin(2 * M_PI * 220 * i / 44100.0);
        wave[2 * i] = wave[2 * i + 1] = static_cast<int16_t>(std::lround(32767 * s));
        wave8[i] = static_cast<uint8_t>(128 + std::lround(127 * s));
    }
    lang::Ptr<audio::AudioClip> loud16 = pcm16(wave, 2);
    lang::Ptr<audio::AudioClip> loud8 = pcm8(wave8);

    audio::AudioMixer mixer16, mixer8;
    mixer16.start();
    mixer8.start();
    for (int track = 0; track < audio::AudioMixer::TRACK_COUNT; ++track) {
        mixer16.playClip(loud16.ptr(), 1.0f, false, track);
        mixer8.playClip(loud8.ptr(), 1.0f, false, track);
    }
    int fullScale = 0, peak16 = 0, peak8 = 0;
    for (int block = 0; block < 12; ++block) {
        for (int16_t v : mix16(mixer16, STEREO16, 4096)) {
            fullScale += atFullScale(v);
            peak16 = std::max(peak16, std::abs(int(v)));
        }
        for (uint8_t b : mix8(mixer8, 1024)) {
            fullScale += atFullScale(b);
            peak8 = std::max(peak8, std::abs(b - 128));
        }
    }
    EXPECT_EQ(fullScale, 0);
    EXPECT_GE(peak16, 0.9 * 32767);
    EXPECT_GE(peak8, 0.9 * 127);
}

// The gain falls ahead of a loud sum within its own block, never lower than
// the sum needs, and comes back to leave quiet sound as it is.
TEST(AudioMixer, TheLimitIsReachedInTheBlockAndLetGoAfter) {
    audio::AudioMixer mixer;
    mixer.start();
    std::vector<int16_t> burst(2000, 1000);
    burst[1000] = 30000;
    lang::Ptr<audio::AudioClip> loud = pcm16(burst, 1);
    mixer.playClip(loud.ptr(), 1.0f, false, 0);
    mixer.playClip(loud.ptr(), 1.0f, false, 1);
    const std::vector<int16_t> out = mix16(mixer, MONO16, 2048);
    const int ceiling = static_cast<int>(audio::Limiter::CEILING * 32767);
    EXPECT_NEAR(out[1000], ceiling, 1);
    // Well before the peak nothing changed; close to it the gain is on its way down.
    EXPECT_EQ(out[0], 2000);
    EXPECT_EQ(out[900], 2000);
    EXPECT_LT(out[999], 2000);
    EXPECT_GT(out[999], 2000 * ceiling / 60000);
    for (int j = 901; j < 1000; ++j) EXPECT_LE(out[j], out[j - 1]) << j;

    // The quarter second after: whatever plays is never louder than it is,
    // and then again exactly itself.
    lang::Ptr<audio::AudioClip> quiet = pcm16(std::vector<int16_t>(44100, 3000), 1);
    mixer.playClip(quiet.ptr(), 1.0f, false, 2);
    for (int block = 0; block < 6; ++block)
        for (int16_t v : mix16(mixer, MONO16, 2048)) ASSERT_LE(v, 3000);
    EXPECT_EQ(mix16(mixer, MONO16, 2048), std::vector<int16_t>(2048, 3000));
}

TEST(AudioMixer, StartedAndStoppedBetweenMixesNeverSounds) {
    audio::AudioMixer mixer;
    mixer.start();
    lang::Ptr<audio::AudioClip> clip = pcm16({500, 500, 500}, 1);
    const int id = mixer.playClip(clip.ptr(), 1.0f, true, 0);
    mixer.stopClip(clip.ptr());
    EXPECT_FALSE(mixer.isClipPlaying(id));
    EXPECT_EQ(mix16(mixer, MONO16, 6), std::vector<int16_t>(6, 0));
}

TEST(AudioMixer, EndsShowAtTheNextMix) {
    audio::AudioMixer mixer;
    mixer.start();
    // 500 bytes left for a block of 4096: short, silent after, still playing.
    lang::Ptr<audio::AudioClip> clip = pcm16(std::vector<int16_t>(250, 9), 1);
    const int id = mixer.playClip(clip.ptr(), 1.0f, false, 0);
    std::vector<int16_t> out = mix16(mixer, MONO16, 2048);
    EXPECT_EQ(out[249], 9);
    EXPECT_EQ(out[250], 0);
    EXPECT_TRUE(mixer.isClipPlaying(id));
    mix16(mixer, MONO16, 2048);
    EXPECT_FALSE(mixer.isClipPlaying(id));

    // Silent yet moving: g = 0 still reads the clip and ends.
    const int quiet = mixer.playClip(clip.ptr(), 0.0001f, false, 0);
    EXPECT_EQ(mix16(mixer, MONO16, 2048), std::vector<int16_t>(2048, 0));
    mix16(mixer, MONO16, 2048);
    EXPECT_FALSE(mixer.isClipPlaying(quiet));
}

TEST(AudioMixer, LoopsWrapRound) {
    audio::AudioMixer mixer;
    mixer.start();
    std::vector<int16_t> samples(500);
    for (int i = 0; i < 500; ++i) samples[i] = static_cast<int16_t>(i + 1);
    lang::Ptr<audio::AudioClip> clip = pcm16(samples, 1);
    const int id = mixer.playClip(clip.ptr(), 1.0f, true, 0);
    const std::vector<int16_t> first = mix16(mixer, MONO16, 2048);
    for (int j = 0; j < 2048; ++j) ASSERT_EQ(first[j], samples[j % 500]) << j;
    // The cursor was left at byte 96: the next block goes on from sample 48.
    const std::vector<int16_t> second = mix16(mixer, MONO16, 4);
    EXPECT_EQ(second, (std::vector<int16_t>{49, 50, 51, 52}));
    EXPECT_TRUE(mixer.isClipPlaying(id));

    // A looping clip without any sound ends instead of asking for ever.
    lang::Ptr<audio::AudioClip> empty = new audio::AudioClip(nullptr);
    const int emptyId = mixer.playClip(empty.ptr(), 1.0f, true, 1);
    mix16(mixer, MONO16, 4);
    EXPECT_FALSE(mixer.isClipPlaying(emptyId));
    EXPECT_TRUE(mixer.isClipPlaying(id));
}

TEST(AudioMixer, FailingClipEndsAlone) {
    LogRecorder log;
    audio::AudioMixer mixer;
    mixer.start();
    lang::Ptr<audio::AudioClip> bad = new FailingClip;
    lang::Ptr<audio::AudioClip> good = pcm16({700, 700}, 1);
    const int badId = mixer.playClip(bad.ptr(), 1.0f, true, 0);
    const int goodId = mixer.playClip(good.ptr(), 1.0f, true, 1);
    EXPECT_EQ(mix16(mixer, MONO16, 4), std::vector<int16_t>(4, 700));
    EXPECT_FALSE(mixer.isClipPlaying(badId));
    EXPECT_TRUE(mixer.isClipPlaying(goodId));
    EXPECT_EQ(log.count(lang::log::ERROR, "Failed to read 8 bytes from gone.wav"), 1);
}

TEST(AudioMixer, ClipVolumeOfPlayingAndQueued) {
    audio::AudioMixer mixer;
    mixer.start();
    lang::Ptr<audio::AudioClip> clip = pcm16(std::vector<int16_t>(64, 4000), 1);
    const int a = mixer.playClip(clip.ptr(), 1.0f, true, 0);
    mix16(mixer, MONO16, 4);
    mixer.setClipVolume(a, 0.5f);
    const int b = mixer.playClip(clip.ptr(), 1.0f, true, 0);
    mixer.setClipVolume(b, 0.25f);
    EXPECT_EQ(mix16(mixer, MONO16, 2), std::vector<int16_t>(2, 3000));
}

// References are dropped by the game's thread: a finished instance keeps its
// clip until the game calls the mixer again.
TEST(AudioMixer, FinishedInstancesAreReleasedByTheCaller) {
    audio::AudioMixer mixer;
    mixer.start();
    lang::Ptr<audio::AudioClip> clip = pcm16({1, 2, 3}, 1);
    mixer.playClip(clip.ptr(), 1.0f, false, 0);
    EXPECT_EQ(clip->count(), 2);
    mixer.stopClips();
    mix16(mixer, MONO16, 4);
    EXPECT_EQ(clip->count(), 2);
    EXPECT_FALSE(mixer.isClipPlaying(clip.ptr()));
    EXPECT_EQ(clip->count(), 1);
}

// The game thread plays, stops and changes volumes while another thread
// mixes; the sanitizer build checks the memory and the counts.
TEST(AudioMixer, GameAndFeederThreads) {
    audio::AudioMixer mixer;
    mixer.start();
    std::vector<lang::Ptr<audio::AudioClip>> clips;
    for (int i = 0; i < 4; ++i) clips.push_back(pcm16(std::vector<int16_t>(300 + 50 * i, 100), 1));
    std::atomic<bool> done(false);
    std::thread feeder([&] {
        std::vector<int16_t> block(1024);
        while (!done) mixer.mixUnlimited16(STEREO16, block.data(), 2048);
    });
    for (int i = 0; i < 3000; ++i) {
        lang::Ptr<audio::AudioClip>& clip = clips[i % clips.size()];
        const int id = mixer.playClip(clip.ptr(), 0.5f, i % 3 == 0, i % 8);
        mixer.setClipVolume(id, 0.25f);
        if (i % 5 == 0) mixer.stopClip(clip.ptr());
        if (i % 7 == 0) mixer.isClipPlaying(id);
        if (i % 100 == 0) mixer.stopClips();
    }
    mixer.stopClips();
    done = true;
    feeder.join();
    std::vector<int16_t> block(4);
    mixer.mixUnlimited16(STEREO16, block.data(), 8);
    mixer.isClipPlaying(0);
    for (const lang::Ptr<audio::AudioClip>& clip : clips) EXPECT_EQ(clip->count(), 1);
}

}  // namespace
