// Writes the rolling sounds of the game layer tests' bundle into the folder
// given: 0.1 s of 16-bit stereo at 44100 Hz, each at a level of its own, so
// that what the output plays tells which sound it is and how loud.

#include "Fixtures.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const struct {
        const char* name;
        int16_t level;
    } sounds[] = {{"wood_rolling", 8000}, {"rock_rolling", 4000}, {"light_rolling", 2000}};
    for (const auto& sound : sounds) {
        const std::vector<int16_t> samples(4410 * 2, sound.level);
        audiotest::writeFile(std::string(argv[1]) + "/" + sound.name + ".wav",
                             audiotest::pcmWav(2, 16, 44100, audiotest::samples16(samples)));
    }
    return 0;
}
