#pragma once

#include <audio/AudioConfiguration.h>
#include <lang/Object.h>
#include <lang/Ptr.h>

namespace audio {

class AudioInputImpl;

// The sound input. It captures nothing: it checks its configuration, and
// starting and stopping it have no effect.
class AudioInput : public lang::Object {
public:
    // Throws lang::Exception for a configuration it cannot take.
    explicit AudioInput(const AudioConfiguration& config);
    ~AudioInput() override;

    AudioInput(const AudioInput&) = delete;
    AudioInput& operator=(const AudioInput&) = delete;

    bool startInput();
    void stopInput();

private:
    lang::Ptr<AudioInputImpl> m_impl;
};

}  // namespace audio
