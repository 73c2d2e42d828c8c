#pragma once

// The benchmarks' pyramid of 1 x 1 blocks on a floor at y = 10, and the same
// as a bare physics world under the game's gravity.

#include <box2d/box2d.h>

#include <memory>
#include <vector>

// The centres of the blocks, bottom row first.
std::vector<b2Vec2> pyramidCentres(int blocks);

// On the heap, as the game keeps its world: the solver's scratch memory lies
// inside the world object.
std::unique_ptr<b2World> barePyramidWorld(int blocks);
