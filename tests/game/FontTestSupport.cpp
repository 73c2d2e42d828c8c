#include "FontTestSupport.h"

#include <algorithm>

namespace game {
namespace test {

std::vector<Quad> drawnQuads(gr::RecordingContext& context) {
    context.flush();
    const float halfWidth = context.width() * 0.5f, halfHeight = context.height() * 0.5f;
    std::vector<Quad> quads;
    for (const gr::RecordingContext::Draw& draw : context.draws()) {
        // Two triangles of three vertices each.
        for (size_t at = 0; at + 6 <= draw.positions.size(); at += 6) {
            Quad q{1e9f, 1e9f, -1e9f, -1e9f, draw.texture.ptr()};
            for (size_t i = at; i < at + 6; ++i) {
                const float x = (draw.positions[i].x + 1) * halfWidth;
                const float y = (1 - draw.positions[i].y) * halfHeight;
                q.left = std::min(q.left, x);
                q.right = std::max(q.right, x);
                q.top = std::min(q.top, y);
                q.bottom = std::max(q.bottom, y);
            }
            quads.push_back(q);
        }
    }
    return quads;
}

}  // namespace test
}  // namespace game
