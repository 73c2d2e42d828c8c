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

// A level of a test's own, so that no change to the sample level changes it:
// the sample's theme, three shots, its sling (at (80, 200) in the view's
// pixels), view and ground, and the blocks given (entries of the world table,
// one a line).
std::string levelWith(const std::string& blocks);

}  // namespace e2e
