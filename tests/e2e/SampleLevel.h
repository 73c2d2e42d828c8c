#pragma once

// The sample level as the data folder (DATA) holds it, whatever it was
// changed to: what tests that must pass on any level need of it.

#include <string>

namespace e2e {

struct SampleLevel {
    // Where the character waits on the sling, in pixels of the 480 x 320 view.
    int slingX = 0;
    int slingY = 0;
    int shots = 0;
    // Empty when the level was read; else why not.
    std::string problem;
};

SampleLevel readSampleLevel();

}  // namespace e2e
