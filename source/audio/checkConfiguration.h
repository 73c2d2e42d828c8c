#pragma once

#include <audio/AudioConfiguration.h>

namespace audio {

// Throws lang::Exception with the first text that applies: channels, then
// bits per sample, then the sample rate.
void checkConfiguration(const AudioConfiguration& config, const char* channelsText,
                        const char* bitsText, const char* rateText);

}  // namespace audio
