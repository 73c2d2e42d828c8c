/*
 * Builds an input that captures nothing. It keeps its configuration only once checkConfiguration
 * accepts it, so a rejected configuration throws from the constructor.
 */
#include "AudioInputImpl_DUMMY.h"

#include "../checkConfiguration.h"

namespace audio {

AudioInputImpl::AudioInputImpl(const AudioConfiguration& config) : m_config(config) {
    checkConfiguration(config, "Unsupported count of channels while creating AudioInput",
                       "Unsupported bits per sample while creating AudioInput",
                       "Unsupported samples per second while creating AudioInput");
}

AudioInputImpl::~AudioInputImpl() = default;

}  // namespace audio
