#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sampledata {

// How a sound is made: its kind picks the recipe, the numbers tune it.
struct SoundRecipe {
    std::string name;
    std::string kind;  // knock, crack, whoosh, creak, melody or rumble
    int milliseconds = 200;
    int pitch = 200;         // Hz
    std::vector<int> notes;  // Hz, for melody; each note lasts milliseconds
    int volume = 80;         // percent of full scale
};

// Mono samples from -1 to 1 at the rate. Throws std::runtime_error for an
// unknown kind. Rumbles loop without a click: their end runs into their start.
std::vector<float> synthesize(const SoundRecipe& recipe, int rate);

// A PCM WAV file of the samples, the same on every channel.
std::vector<uint8_t> wavFile(const std::vector<float>& samples, int channels, int bits, int rate);

// The command line: the sounds' JSON description in, one WAV file a sound out.
int soundsMain(int argc, const char* const* argv);

}  // namespace sampledata
