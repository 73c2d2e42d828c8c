#include <framework/linux/AudioRecorder.h>

#include <audio/OpenAL/AudioDeviceFactory.h>
#include <audio/OpenAL/AudioOutputImpl.h>
#include <lang/Exception.h>
#include <lang/Format.h>

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace framework {

namespace {

// The recording's own format: outputs of other formats are converted to it.
const int CHANNELS = 2;
const int RATE = 44100;
// Less than one of the output's blocks a call, so that its queue never runs
// dry between two refills.
const int CHUNK_FRAMES = 1024;
const int MAX_FEEDER_WAIT_SECONDS = 10;

// The output's one source, in its context while it plays.
ALuint outputSource() {
    for (ALuint name = 1; name < 256; ++name)
        if (alIsSource(name)) return name;
    return 0;
}

void putLittleEndian(std::vector<unsigned char>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

}  // namespace

struct AudioRecorder::Device {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
};

AudioRecorder::AudioRecorder() : m_device(new Device()) {
    audio::setAudioDeviceFactory([device = m_device](const audio::AudioConfiguration&) {
        audio::AudioDevice opened;
        opened.device = alcLoopbackOpenDeviceSOFT(nullptr);
        // Mixed as floats and rounded here: OpenAL dithers the samples of
        // 16-bit devices, which would leave no silence exactly silent.
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                     ALC_STEREO_SOFT,
                                     ALC_FORMAT_TYPE_SOFT,
                                     ALC_FLOAT_SOFT,
                                     ALC_FREQUENCY,
                                     RATE,
                                     0};
        if (opened.device) opened.context = alcCreateContext(opened.device, attributes);
        // The output closes both when it goes; a later output opens anew.
        device->device = opened.context ? opened.device : nullptr;
        device->context = opened.context;
        return opened;
    });
}

AudioRecorder::~AudioRecorder() {
    audio::setAudioDeviceFactory({});
    delete m_device;
}

void AudioRecorder::advanceTo(std::int64_t micros) {
    const std::int64_t target = micros * RATE / 1000000;
    while (m_rendered < target) {
        const int frames = int(std::min<std::int64_t>(target - m_rendered, CHUNK_FRAMES));
        render(frames);
        m_rendered += frames;
    }
}

void AudioRecorder::render(int frames) {
    const size_t start = m_samples.size();
    m_samples.resize(start + size_t(frames) * CHANNELS, 0);
    if (!m_device->device) return;
    float mixed[CHUNK_FRAMES * CHANNELS];
    alcRenderSamplesSOFT(m_device->device, mixed, frames);
    for (size_t i = 0; i < size_t(frames) * CHANNELS; ++i)
        m_samples[start + i] =
            std::int16_t(std::lrint(std::max(-1.f, std::min(1.f, mixed[i])) * 32767.f));
    // Only a started output has its context current and a source queued.
    if (alcGetCurrentContext() != m_device->context) return;
    const ALuint source = outputSource();
    if (!source) return;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(MAX_FEEDER_WAIT_SECONDS);
    for (;;) {
        ALint queued = 0, processed = 0;
        alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
        alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
        // The feeder refills from two played buffers on: until it has, the
        // game must not go on, or its next sounds would race the mixing.
        if (processed < 2 && queued == audio::AudioOutputImpl::BUFFER_COUNT) return;
        if (std::chrono::steady_clock::now() > deadline)
            throw lang::Exception(lang::Format(
                "The sound recording stopped: the audio output did not refill its queue "
                "within {0} s",
                MAX_FEEDER_WAIT_SECONDS));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

std::vector<unsigned char> AudioRecorder::wavFile() const {
    const std::uint32_t dataBytes = std::uint32_t(m_samples.size() * 2);
    std::vector<unsigned char> out;
    out.reserve(44 + dataBytes);
    auto text = [&out](const char* four) { out.insert(out.end(), four, four + 4); };
    text("RIFF");
    putLittleEndian(out, 36 + dataBytes, 4);
    text("WAVE");
    text("fmt ");
    putLittleEndian(out, 16, 4);
    putLittleEndian(out, 1, 2);  // PCM
    putLittleEndian(out, CHANNELS, 2);
    putLittleEndian(out, RATE, 4);
    putLittleEndian(out, RATE * CHANNELS * 2, 4);
    putLittleEndian(out, CHANNELS * 2, 2);
    putLittleEndian(out, 16, 2);
    text("data");
    putLittleEndian(out, dataBytes, 4);
    for (std::int16_t sample : m_samples) putLittleEndian(out, std::uint16_t(sample), 2);
    return out;
}

}  // namespace framework
