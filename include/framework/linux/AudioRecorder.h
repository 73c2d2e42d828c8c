#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace framework {

// Records what the game's audio output mixes, in step with the headless
// clock: while it lives, outputs open a loopback device in place of the sound
// card, and each frame renders exactly the samples of the time that passed.
// The output's feeder refills its queue before the next frame runs, so a
// sound started in a frame lands at the same sample on every run.
class AudioRecorder {
public:
    AudioRecorder();
    ~AudioRecorder();
    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;

    // Renders the output up to the given time since the start; silence while
    // the game has no output. Throws lang::Exception when the output's feeder
    // does not keep up.
    void advanceTo(std::int64_t micros);
    // What was rendered as a WAV file: 16-bit stereo PCM at 44100 Hz, into
    // which outputs of other formats are converted.
    std::vector<unsigned char> wavFile() const;

private:
    struct Device;
    void render(int frames);

    Device* m_device;
    std::vector<std::int16_t> m_samples;
    std::int64_t m_rendered = 0;
};

}  // namespace framework
