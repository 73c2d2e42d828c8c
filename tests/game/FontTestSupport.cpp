/*
 * Turns the recording context's draws back into screen rectangles. After a flush, every run of six
 * vertex positions is read as one quad. Its clip-space corners are mapped to pixels with y
 * pointing down, and its bounding box is kept with the draw's texture.
 */
#include "FontTestSupport.h"

#include <algorithm>
#include <cmath>

namespace game {
namespace test {

std::vector<Quad> drawnQuads(gr::RecordingContext& context) {
    context.flush();
    const float halfWidth = context.width() * 0.5f, halfHeight = context.height() * 0.5f;
    std::vector<Quad> quads;
    for (const gr::RecordingContext::Draw& draw : context.draws()) {
        // Two triangles of three vertices each.
        for (size_t at = 0; at + 6 <= draw.positions.size(); at += 6) {
            // The edges start inverted, so the first vertex sets all four.
            Quad q{1e9f, 1e9f, -1e9f, -1e9f, draw.texture.ptr()};
            for (size_t i = at; i < at + 6; ++i) {
                // For example, x = -1 maps to 0 and x = 1 to the full width; y = 1 maps to row 0.
                const float x = (draw.positions[i].x + 1) * halfWidth;
                const float y = (1 - draw.positions[i].y) * halfHeight;
                q.left = std::min(q.left, x);
                q.right = std::max(q.right, x);
                q.top = std::min(q.top, y);
                q.bottom = std::max(q.bottom, y);
            }
            // Clip space and back leaves float noise on whole pixels.
            for (float* v : {&q.left, &q.top, &q.right, &q.bottom}) *v = std::round(*v * 64) / 64;
            quads.push_back(q);
        }
    }
    return quads;
}

}  // namespace test
}  // namespace game
