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
// the sample's theme, three shots, its sling (OWN_SLING), view and ground,
// and the blocks given (entries of the world table, one a line).
std::string levelWith(const std::string& blocks);
// Where the character waits on that level's sling, in pixels of the view.
const int OWN_SLING_X = 80, OWN_SLING_Y = 200;

// The sample's tower as a level of a test's own holds it, for levelWith: two
// storeys of posts and beams about its middle, a crate inside and a barrel
// on the roof, both at the middle unless given elsewhere (in physics units).
const double TOWER_MIDDLE = 16.5;
std::string towerBlocks(double crateX = TOWER_MIDDLE, double barrelX = TOWER_MIDDLE);
// The wooden blocks' definitions (scripts/blocks_wood.lua) that tower was
// built for, its posts of the strength given, so that a change to the
// sample's own changes no test's level.
std::string woodBlocks(double postStrength = 5);

}  // namespace e2e
