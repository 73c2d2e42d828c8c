// The registry's sound: its output and input, clips by name, in memory or
// streamed, and the registry going while its clips play.

#include "Fixtures.h"
#include "GameTestSupport.h"
#include "TestDevice.h"

#include <audio/AudioReader.h>
#include <game/Resources.h>

#include "RecordingContext.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace game {
namespace {

using audiotest::Bytes;

const audio::AudioConfiguration STEREO16{2, 16, 44100};

std::string errorOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// Every byte a clip delivers from its start.
Bytes readAll(audio::AudioClip* clip) {
    lang::Ptr<audio::AudioClipCursor> cursor = new audio::AudioClipCursor;
    Bytes out;
    uint8_t buffer[1000];
    for (int n; (n = clip->getData(buffer, sizeof buffer, cursor.ptr())) > 0;)
        out.insert(out.end(), buffer, buffer + n);
    return out;
}

class ResourcesSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(audiotest::chooseNullBackEnd());
        test::useBundle();
        context = new gr::RecordingContext();
        resources = new Resources(context.ptr());
        resources->setPath("scratch");
    }

    // A sound of the scratch folder, under a name of this test's own, as the
    // tests run side by side.
    std::string write(const std::string& name, const Bytes& bytes) {
        const std::string file = ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                 std::string("_") + name;
        test::writeScratch(file, bytes);
        return file;
    }

    std::string diskPath(const std::string& file) const {
        return test::bundleFolder() + "/scratch/" + file;
    }

    audio::AudioOutput* startedOutput() {
        audio::AudioOutput* output = resources->createAudioOutput(STEREO16);
        output->startOutput();
        return output;
    }

    lang::Ptr<gr::RecordingContext> context;
    lang::Ptr<Resources> resources;
};

TEST_F(ResourcesSoundTest, ClipsAreKeptUnderTheNameGiven) {
    Resources& r = *resources;
    audio::AudioOutput* output = startedOutput();
    const std::string file = write("tone.wav", audiotest::pcmWav(2, 16, 44100, Bytes(4000, 1)));

    // The name is kept as it is, folders and extension included.
    audio::AudioClip* first = r.createAudio(file, "sfx/hit.wav", false);
    EXPECT_EQ(r.getAudioClip("sfx/hit.wav"), first);
    EXPECT_EQ(r.getAudioClip("hit"), nullptr);
    const int id = r.playAudio("sfx/hit.wav", 1.f, true, 0);
    EXPECT_TRUE(r.isAudioPlaying(id));
    EXPECT_TRUE(r.isAudioPlaying("sfx/hit.wav"));

    // Every call makes a new clip; the one it replaces falls silent.
    audio::AudioClip* second = r.createAudio(file, "sfx/hit.wav", true);
    EXPECT_NE(second, first);
    EXPECT_EQ(r.getAudioClip("sfx/hit.wav"), second);
    EXPECT_FALSE(r.isAudioPlaying(id));
    const int again = r.playAudio("sfx/hit.wav", 1.f, true, 0);
    EXPECT_EQ(again, id + 1);

    // A load that fails leaves the clip of the name playing.
    EXPECT_NE(
        errorOf([&] { r.createAudio("missing.wav", "sfx/hit.wav", false); }).find("missing.wav"),
        std::string::npos);
    EXPECT_EQ(r.getAudioClip("sfx/hit.wav"), second);
    EXPECT_TRUE(r.isAudioPlaying(again));

    // A composite takes a name like any clip and stops what it replaces.
    r.createAudio(file, "other", false);
    audio::AudioClip* both =
        r.createCompositeAudio("sfx/hit.wav", {r.getAudioClip("other"), second});
    EXPECT_EQ(r.getAudioClip("sfx/hit.wav"), both);
    EXPECT_FALSE(r.isAudioPlaying(again));
    EXPECT_EQ(both->dataSize(), 8000);

    // Names without a clip.
    EXPECT_EQ(r.playAudio("none", 1.f, false, 0), -1);
    EXPECT_EQ(errorOf([&] { r.stopAudio("none"); }), "");
    EXPECT_FALSE(r.isAudioPlaying("none"));
    EXPECT_FALSE(r.isAudioPlaying(12345));

    r.playAudio("other", 1.f, true, 1);
    r.playAudio("sfx/hit.wav", 1.f, true, 2);
    r.stopAllAudio();
    EXPECT_FALSE(r.isAudioPlaying("other"));
    EXPECT_FALSE(r.isAudioPlaying("sfx/hit.wav"));
    // The mixer's own track check reaches the caller.
    EXPECT_EQ(errorOf([&] { r.playAudio("other", 1.f, false, 8); }),
              "Track 8 out of bounds! Range [0-8]");
    output->stopOutput();
}

TEST_F(ResourcesSoundTest, CompositesNeedNoOutput) {
    lang::Ptr<audio::AudioClip> part = new audio::AudioClip(nullptr, "abcd", 4, STEREO16);
    audio::AudioClip* all = resources->createCompositeAudio("all", {part, part});
    EXPECT_EQ(resources->getAudioClip("all"), all);
    EXPECT_EQ(readAll(all), (Bytes{'a', 'b', 'c', 'd', 'a', 'b', 'c', 'd'}));
    resources->createCompositeAudio("all", {});
    EXPECT_EQ(resources->getAudioClip("all")->dataSize(), 0);
}

// A header may claim more sound than its file holds: the clip is what the
// file really holds, in memory as when streamed.
TEST_F(ResourcesSoundTest, AClipHoldsWhatItsFileHolds) {
    startedOutput();
    Bytes data;
    for (int i = 0; i < 400; ++i) data.push_back(static_cast<uint8_t>(i * 7));
    const std::string claims = write(
        "claims.wav", audiotest::wav({audiotest::chunk("fmt ", audiotest::fmtPayload(2, 16, 44100)),
                                      audiotest::chunk("data", data, true, 1000000000)}));
    // And one whose data is followed by another chunk.
    const std::string trailing = write(
        "trailing.wav",
        audiotest::wav({audiotest::chunk("fmt ", audiotest::fmtPayload(2, 16, 44100)),
                        audiotest::chunk("data", data), audiotest::chunk("LIST", Bytes(64, 'x'))}));
    for (const std::string& file : {claims, trailing})
        for (bool stream : {false, true}) {
            SCOPED_TRACE(file + (stream ? " streamed" : " in memory"));
            audio::AudioClip* clip = resources->createAudio(file, "clip", stream);
            EXPECT_EQ(clip->dataSize(), 400);
            EXPECT_EQ(clip->channels(), 2);
            EXPECT_EQ(clip->bitsPerSample(), 16);
            EXPECT_EQ(clip->sampleRate(), 44100);
            EXPECT_EQ(readAll(clip), data);
        }
    // A header cut short fails with the file's name, and nothing is stored.
    const std::string cut = write("cut.wav", Bytes{'R', 'I', 'F', 'F', 9, 0, 0, 0, 'W'});
    EXPECT_NE(errorOf([&] { resources->createAudio(cut, "cut", false); }).find("cut.wav"),
              std::string::npos);
    EXPECT_EQ(resources->getAudioClip("cut"), nullptr);
}

// A sound decoded into memory holds at most 2^24 samples: a longer one is
// refused as it passes the cap, or before reading when its size is told.
TEST_F(ResourcesSoundTest, ALongSoundIsRefusedAtTheCap) {
    startedOutput();
    const std::string cap = " holds more than 16777216 samples, too many to be decoded into memory";
    // Silent stereo frames of 32 kbps decode into 16 samples a byte: 16 MB
    // of them would take 512 MB.
    const std::string silence =
        write("silence.wav", audiotest::pcmWav(2, 16, 32000, Bytes(32000 * 4, 0)));
    const std::string frames = silence.substr(0, silence.size() - 4) + ".mp3";
    ASSERT_TRUE(audiotest::encodeMp3(diskPath(silence), diskPath(frames),
                                     {"-b", "32", "--resample", "32", "-m", "s", "-t"}));
    const Bytes one = audiotest::readFile(diskPath(frames));
    ASSERT_GT(one.size(), 1000u);
    const std::string file = write("16MB.mp3", Bytes());
    {
        std::ofstream out(diskPath(file), std::ios::binary);
        for (size_t size = 0; size + one.size() <= (16u << 20); size += one.size())
            out.write(reinterpret_cast<const char*>(one.data()), one.size());
    }
    const std::string error = errorOf([&] { resources->createAudio(file, "long", false); });
    EXPECT_NE(error.find(file + cap), std::string::npos) << error;
    EXPECT_EQ(resources->getAudioClip("long"), nullptr);

    // A WAV tells its size: one sample over the cap is refused before it is
    // read (the file is sparse).
    const std::string over = write(
        "over.wav", audiotest::wav({audiotest::chunk("fmt ", audiotest::fmtPayload(1, 16, 22050)),
                                    audiotest::chunk("data", Bytes(), true, 0x7FFFFFF0)}));
    std::filesystem::resize_file(diskPath(over), 44 + ((int64_t(1) << 24) + 1) * 2);
    EXPECT_NE(errorOf([&] { resources->createAudio(over, "over", false); }).find(over + cap),
              std::string::npos);
    EXPECT_EQ(resources->getAudioClip("over"), nullptr);
    // Streamed, neither is held in memory.
    EXPECT_EQ(resources->createAudio(over, "over", true)->dataSize(), ((1 << 24) + 1) * 2);
    EXPECT_EQ(resources->createAudio(file, "long", true)->dataSize(), -1);
}

TEST_F(ResourcesSoundTest, TheKindComesFromTheFileName) {
    startedOutput();
    const Bytes samples = audiotest::samples16(audiotest::tone(6000, 2));
    const std::string wav = write("kind.wav", audiotest::pcmWav(2, 16, 44100, samples));
    const std::string mp3 = wav.substr(0, wav.size() - 4) + ".mp3";
    ASSERT_TRUE(audiotest::encodeMp3(diskPath(wav), diskPath(mp3)));
    const std::string raw = write("kind.pcm", Bytes(100, 3));
    const std::string upper = write("KIND.WAV", audiotest::pcmWav(1, 8, 8000, Bytes(50, 128)));

    // An MP3 cannot tell its size: streamed it says so, in memory it is the
    // whole decoded sound, read in steps.
    EXPECT_EQ(resources->createAudio(mp3, "mp3", true)->dataSize(), -1);
    audio::AudioClip* decoded = resources->createAudio(mp3, "mp3", false);
    const Bytes reference = audiotest::decodeMp3(diskPath(mp3));
    ASSERT_GT(reference.size(), 3u * 4096);  // several steps, and a buffer that grew
    EXPECT_EQ(decoded->dataSize(), static_cast<int>(reference.size()));
    EXPECT_EQ(readAll(decoded), reference);
    EXPECT_EQ(decoded->channels(), 2);
    EXPECT_EQ(decoded->sampleRate(), 44100);

    audio::AudioClip* upperClip = resources->createAudio(upper, "upper", false);
    EXPECT_EQ(upperClip->channels(), 1);
    EXPECT_EQ(upperClip->dataSize(), 50);
    // A name of no sound kind is raw bytes of no known format.
    audio::AudioClip* rawClip = resources->createAudio(raw, "raw", false);
    EXPECT_EQ(rawClip->dataSize(), 100);
    EXPECT_EQ(rawClip->channels(), 0);
    EXPECT_NE(errorOf([&] {
                  resources->createAudio(write("kind.raw", Bytes(10)), "r", true);
              }).find("Unsupported audio file format while reading "),
              std::string::npos);
}

TEST_F(ResourcesSoundTest, OneOutputAndOneInputAtATime) {
    Resources& r = *resources;
    EXPECT_EQ(r.getMasterVolume(), 0.f);
    audio::AudioOutput* first = r.createAudioOutput(STEREO16);
    EXPECT_EQ(r.getAudioOutput(), first);
    EXPECT_EQ(r.getMasterVolume(), -1.f);
    r.setMasterVolume(0.5f);
    r.startAudioOutput();
    r.startAudioOutput();
    EXPECT_EQ(first->getMasterVolume(), 0.5f);
    r.stopAudioOutput();
    r.stopAudioOutput();

    // The one before is released first, so a configuration that fails
    // leaves none.
    audio::AudioOutput* second = r.createAudioOutput({1, 8, 22050});
    EXPECT_EQ(r.getAudioOutput(), second);
    EXPECT_EQ(r.getMasterVolume(), -1.f);
    EXPECT_EQ(errorOf([&] {
                  r.createAudioOutput({3, 16, 44100});
              }),
              "Unsupported count of channels while creating AudioOutput");
    EXPECT_EQ(r.getAudioOutput(), nullptr);
    EXPECT_EQ(errorOf([&] { r.playAudio("x", 1.f, false, 0); }),
              "Trying to play audio clip but no audio output has been created");

    EXPECT_EQ(r.getAudioInput(), nullptr);
    audio::AudioInput* input = r.createAudioInput({1, 16, 8000});
    EXPECT_EQ(r.getAudioInput(), input);
    r.startAudioInput();
    r.stopAudioInput();
    EXPECT_EQ(errorOf([&] {
                  r.createAudioInput({2, 16, 44000});
              }),
              "Unsupported samples per second while creating AudioInput");
    EXPECT_EQ(r.getAudioInput(), nullptr);
}

// Run under the sanitizers: the registry lets its clips go while the feeder
// still reads them, then its output.
TEST_F(ResourcesSoundTest, DestroyedWhileItsClipsPlay) {
    const std::string wav =
        write("loop.wav",
              audiotest::pcmWav(2, 16, 44100, audiotest::samples16(audiotest::tone(20000, 2))));
    const std::string mp3 = wav.substr(0, wav.size() - 4) + ".mp3";
    ASSERT_TRUE(audiotest::encodeMp3(diskPath(wav), diskPath(mp3)));
    for (int round = 0; round < 3; ++round) {
        lang::Ptr<Resources> r = new Resources(context.ptr());
        r->setPath("scratch");
        r->createAudioOutput(STEREO16)->startOutput();
        r->createAudio(wav, "streamed", true);
        r->createAudio(wav, "memory", false);
        r->createAudio(mp3, "mp3", true);
        r->createCompositeAudio("all", {r->getAudioClip("memory"), r->getAudioClip("mp3")});
        for (const char* name : {"streamed", "memory", "mp3", "all"})
            for (int track = 0; track < 3; ++track) r->playAudio(name, 0.3f, track == 0, track);
        std::this_thread::sleep_for(std::chrono::milliseconds(30 * round));
        // A clip replaced while it plays goes too.
        r->createAudio(wav, "streamed", true);
        r.reset();
        EXPECT_EQ(audio::AudioReader::sm_refCount.load(), 0);
    }
}

}  // namespace
}  // namespace game
