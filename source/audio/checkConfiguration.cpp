/*
 * Rejects an audio configuration with an unsupported channel count, sample size or sample rate. It
 * throws with the caller's own message for the first field that fails.
 */
#include "checkConfiguration.h"

#include <lang/Exception.h>
#include <lang/Format.h>

#include <algorithm>
#include <iterator>

namespace audio {

namespace {

// Rates are matched exactly: 44100 passes, while 44000 or 0 throws.
const int RATES[] = {8000,  11025, 12000, 16000, 22050, 24000,
                     32000, 44100, 48000, 64000, 88200, 96000};

}  // namespace

void checkConfiguration(const AudioConfiguration& config, const char* channelsText,
                        const char* bitsText, const char* rateText) {
    if (config.channels != 1 && config.channels != 2)
        throw lang::Exception(lang::Format(channelsText));
    if (config.bitsPerSample != 8 && config.bitsPerSample != 16)
        throw lang::Exception(lang::Format(bitsText));
    if (std::find(std::begin(RATES), std::end(RATES), config.samplesPerSecond) == std::end(RATES))
        throw lang::Exception(lang::Format(rateText));
}

}  // namespace audio
