/*
 * Input backed by a dummy implementation: starting always reports success and stopping does
 * nothing.
 */
#include <audio/AudioInput.h>

#include "dummy/AudioInputImpl_DUMMY.h"

namespace audio {

AudioInput::AudioInput(const AudioConfiguration& config) : m_impl(new AudioInputImpl(config)) {}

AudioInput::~AudioInput() = default;

bool AudioInput::startInput() {
    return true;
}

void AudioInput::stopInput() {}

}  // namespace audio
