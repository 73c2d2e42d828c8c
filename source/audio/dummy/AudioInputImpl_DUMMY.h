#pragma once

#include <audio/AudioConfiguration.h>
#include <lang/Object.h>

namespace audio {

// Nothing is captured: the input only checks its configuration.
class AudioInputImpl : public lang::Object {
public:
    explicit AudioInputImpl(const AudioConfiguration& config);
    ~AudioInputImpl() override;

    const AudioConfiguration& configuration() const { return m_config; }

private:
    AudioConfiguration m_config;
};

}  // namespace audio
