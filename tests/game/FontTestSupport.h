#pragma once

// What the font tests read back from a recording context.

#include "RecordingContext.h"

#include <vector>

namespace game {
namespace test {

// One drawn quad in pixels of the surface, and its texture.
struct Quad {
    float left, top, right, bottom;
    gr::Texture* texture;
};

// Every quad drawn since the draws were last cleared, in order (the batch is
// flushed first).
std::vector<Quad> drawnQuads(gr::RecordingContext& context);

}  // namespace test
}  // namespace game
