// The registry's sound: the audio output and input, the clips by name, and
// the play, stop and volume calls that go through the output to its mixer.

#include <audio/AudioReader.h>
#include <audio/CompositeAudioClip.h>
#include <game/Resources.h>
#include <io/BundleInputStream.h>
#include <io/FileFormat.h>
#include <io/IOException.h>
#include <lang/Exception.h>
#include <lang/Format.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace game {

namespace {

// Bytes asked for per read, and the least the buffer grows by, when the reader cannot tell the
// sound's size.
const int READ_STEP = 4096;

// A sound decoded into memory holds at most this many samples (32 MiB of
// 16-bit samples, over 3 minutes of 44.1 kHz stereo): a longer one is for
// streaming.
const int64_t MAX_DECODED_SAMPLES = 1 << 24;

[[noreturn]] void tooLong(const std::string& file) {
    throw io::IOException(lang::Format(
        "Sound {0} holds more than {1} samples, too many to be decoded into memory: stream it",
        file, MAX_DECODED_SAMPLES));
}

// The whole sound, decoded now, refused once it passes the cap. A size the
// reader tells is already bounded by what its file holds, and the bytes kept
// are the bytes read; a reader that cannot tell is read in steps until one
// comes back short.
io::ByteBuffer decodeAll(audio::AudioReader& reader, const std::string& file) {
    // The cap is in bytes: at 16 bits per sample it is 2^24 × 2, 32 MiB; a format under 8 bits
    // still counts one byte per sample.
    const int64_t cap = MAX_DECODED_SAMPLES * std::max(1, reader.bitsPerSample() / 8);
    io::ByteBuffer data;
    int64_t count = 0;
    // A negative size means the reader cannot tell it, which picks the stepped branch.
    const int size = reader.dataSize();
    if (size >= 0) {
        if (size > cap) tooLong(file);
        data.resize(size);
        while (count < size) {
            const int n = reader.readData(data.data() + count, static_cast<int>(count),
                                          static_cast<int>(size - count));
            // A read of zero or less ends the loop early; the resize at the end then keeps only
            // the bytes read.
            if (n <= 0) break;
            count += n;
        }
    } else {
        for (;;) {
            // At exactly the cap, a probe of a few bytes tells a sound that ends there from one
            // that goes on: only the latter is refused.
            if (count == cap) {
                uint8_t more[8];
                if (reader.readData(more, static_cast<int>(count), sizeof more) > 0) tooLong(file);
                break;
            }
            // Grows when fewer than READ_STEP bytes are free: by at least one step, to at most
            // double, never past the cap. From empty the sizes run 4096, 8192, 16384 and so on.
            if (static_cast<int64_t>(data.size()) - count < READ_STEP) {
                // Moved by hand: the buffer's allocator would move byte by byte.
                io::ByteBuffer larger(std::min<int64_t>(
                    std::max<int64_t>(data.size() + READ_STEP, data.size() * 2), cap));
                if (count > 0) std::memcpy(larger.data(), data.data(), count);
                data.swap(larger);
            }
            // The last step before the cap may be shorter than READ_STEP, so the count lands on
            // the cap exactly and the probe above runs.
            const int step = static_cast<int>(std::min<int64_t>(READ_STEP, data.size() - count));
            const int n = reader.readData(data.data() + count, static_cast<int>(count), step);
            if (n > 0) count += n;
            // A read shorter than asked ends the sound.
            if (n < step) break;
        }
    }
    data.resize(count);
    return data;
}

}  // namespace

void Resources::requireAudioOutput(const char* what) const {
    if (!m_audioOutput) throw lang::Exception(lang::Format(what));
}

audio::AudioOutput* Resources::createAudioOutput(const audio::AudioConfiguration& config) {
    // The old output is released before the new one is built, so two never exist at once.
    m_audioOutput.reset();
    m_audioOutput = new audio::AudioOutput(config);
    return m_audioOutput.ptr();
}

audio::AudioInput* Resources::createAudioInput(const audio::AudioConfiguration& config) {
    m_audioInput.reset();
    m_audioInput = new audio::AudioInput(config);
    return m_audioInput.ptr();
}

void Resources::storeAudioClip(const std::string& name, audio::AudioClip* clip) {
    lang::Ptr<audio::AudioClip> held = clip;
    auto it = m_audioClips.find(name);
    // Replacing a clip under a name first stops the old clip on the output, if there is one, so it
    // does not keep playing unnamed.
    if (it != m_audioClips.end() && m_audioOutput) m_audioOutput->stopClip(it->second.ptr());
    m_audioClips[name] = held;
}

audio::AudioClip* Resources::createAudio(const std::string& file, const std::string& name,
                                         bool stream) {
    requireAudioOutput("Trying to create audio but no audio output has been created");
    lang::Ptr<io::InputStream> in = new io::BundleInputStream(fileOf(file));
    const io::FileFormat kind = io::guessFileFormat(file);
    lang::Ptr<audio::AudioClip> clip;
    // A streamed clip is given the stream itself; otherwise the reader decodes the whole sound now
    // and the clip gets the bytes with the format the reader found.
    if (stream) {
        clip = new audio::AudioClip(m_audioOutput.ptr(), in, kind);
    } else {
        lang::Ptr<audio::AudioReader> reader = new audio::AudioReader(in, kind);
        const audio::AudioConfiguration config{reader->channels(), reader->bitsPerSample(),
                                               reader->sampleRate()};
        clip =
            new audio::AudioClip(m_audioOutput.ptr(), decodeAll(*reader, in->toString()), config);
    }
    storeAudioClip(name, clip.ptr());
    return clip.ptr();
}

audio::AudioClip* Resources::createCompositeAudio(
    const std::string& name, const std::vector<lang::Ptr<audio::AudioClip>>& clips) {
    // The composite is built from the given clips and stored under name like any other clip.
    lang::Ptr<audio::AudioClip> clip = new audio::CompositeAudioClip(m_audioOutput.ptr(), clips);
    storeAudioClip(name, clip.ptr());
    return clip.ptr();
}

audio::AudioClip* Resources::getAudioClip(const std::string& name) const {
    auto it = m_audioClips.find(name);
    return it == m_audioClips.end() ? nullptr : it->second.ptr();
}

int Resources::playAudio(const std::string& name, float volume, bool loop, int track) {
    requireAudioOutput("Trying to play audio clip but no audio output has been created");
    audio::AudioClip* clip = getAudioClip(name);
    // An unknown name gives -1; otherwise the value from playClip, which isAudioPlaying(int)
    // takes.
    if (!clip) return -1;
    return m_audioOutput->playClip(clip, volume, loop, track);
}

void Resources::stopAudio(const std::string& name) {
    requireAudioOutput("Trying to stop audio clip but no audio output has been created");
    if (audio::AudioClip* clip = getAudioClip(name)) m_audioOutput->stopClip(clip);
}

void Resources::stopAllAudio() {
    requireAudioOutput("Trying to stop all audio clips but no audio output has been created");
    m_audioOutput->stopClips();
}

bool Resources::isAudioPlaying(const std::string& name) {
    // Queries and volume calls answer false or 0 without an output rather than throwing, unlike
    // play and stop.
    if (!m_audioOutput) return false;
    audio::AudioClip* clip = getAudioClip(name);
    return clip && m_audioOutput->isClipPlaying(clip);
}

bool Resources::isAudioPlaying(int playId) {
    return m_audioOutput && m_audioOutput->isClipPlaying(playId);
}

float Resources::getMasterVolume() {
    return m_audioOutput ? m_audioOutput->getMasterVolume() : 0.f;
}

void Resources::setMasterVolume(float volume) {
    if (m_audioOutput) m_audioOutput->setMasterVolume(volume);
}

void Resources::startAudioOutput() {
    requireAudioOutput("Trying to start audio output but no audio output has been created");
    m_audioOutput->startOutput();
}

void Resources::stopAudioOutput() {
    // Stopping without an output does nothing, while starting one throws.
    if (m_audioOutput) m_audioOutput->stopOutput();
}

void Resources::startAudioInput() {
    if (!m_audioInput)
        throw lang::Exception(
            lang::Format("Trying to start audio input but no audio input has been created"));
    m_audioInput->startInput();
}

void Resources::stopAudioInput() {
    if (m_audioInput) m_audioInput->stopInput();
}

}  // namespace game
