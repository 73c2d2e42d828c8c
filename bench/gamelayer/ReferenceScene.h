#pragma once

// The reference pyramid of the comparison with stock Box2D: 1 x 1 boxes of
// density 1 and friction 0.2 in rows = floor((sqrt(8n + 1) - 1) / 2), row r
// holding rows - r boxes at x = (i - (rows - r) / 2) 1.05, y = -0.5 - r, on a
// static edge from x -500 to 500 at y 0, under gravity 20 towards +y; 300
// steps of 1/30 s with 10 velocity and 10 position iterations. Shared by the
// builds of Box2D that cannot meet in one file, so it names no Box2D type.

#include <vector>

namespace reference {

const int FRAMES = 300;
const float STEP = 1.f / 30.f;
const int VELOCITY_ITERATIONS = 10;
const int POSITION_ITERATIONS = 10;
const float GRAVITY = 20.f;
const float SIZE = 1.f;
const float DENSITY = 1.f;
const float FRICTION = 0.2f;
const float GROUND_HALF_WIDTH = 500.f;

struct Point {
    float x, y;
};

std::vector<Point> pyramid(int bodies);

}  // namespace reference
