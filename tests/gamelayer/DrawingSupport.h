#pragma once

// The drawing tests' resources (written at build time into the test bundle's
// "drawing" folder) and the quads a recording context received, in pixels.
//
// drawing.spr: box_red and box_green (16 x 16, pivot at the centre), arrow
// (16 x 8, yellow left half, blue right half, pivot 8, 4), mask (16 x 16,
// opaque left half), TRAIL_WHITE_1..3, CHARACTER_SPECIAL, SIGHTLANCE_DOT and
// spark (4 x 4, pivot 2, 2), deco (8 x 8), tile_bg (32 x 16, blue then
// yellow, pivot 0, 16) and tile_fg (32 x 8, green then white, pivot 0, 0).
// drawing.cmp: pair2, box_red at the origin and box_green at (20, 0).
// texture.spr: a 32 x 32 image, green columns 0 to 15, blue 16 to 31.
// font.fnt: every letter, space and "-" 10 pixels wide, no tracking.

#include "GameTest.h"

#include <algorithm>
#include <string>
#include <vector>

const char* const LOAD_DRAWING_RESOURCES =
    "res.createSpriteSheet('drawing/drawing.spr'); res.createSpriteSheet('drawing/texture.spr');"
    "res.createCompoSpriteSet('drawing/drawing.cmp'); res.createBitmapFont('drawing/font.fnt');"
    "res.useFont('font')";

struct Quad {
    float left, top, right, bottom;
    std::string shader;
    const gr::Texture* texture;
    // The smallest texture coordinates, which tell sprites of a sheet apart.
    float u, v;

    float centreX() const { return (left + right) / 2.f; }
    float centreY() const { return (top + bottom) / 2.f; }
    float width() const { return right - left; }
    float height() const { return bottom - top; }
};

// Every quad of every draw so far, in drawing order.
inline std::vector<Quad> drawnQuads(const gr::RecordingContext& context) {
    const float w = static_cast<float>(context.width());
    const float h = static_cast<float>(context.height());
    std::vector<Quad> quads;
    for (const gr::RecordingContext::Draw& draw : context.draws()) {
        if (draw.type != gr::Primitive::PRIM_TRI) continue;
        for (size_t i = 0; i + 6 <= draw.positions.size(); i += 6) {
            Quad q{1e9f, 1e9f, -1e9f, -1e9f, draw.shader, draw.texture.ptr(), 1e9f, 1e9f};
            for (size_t k = i; k < i + 6; ++k) {
                if (k < draw.texCoords.size()) {
                    q.u = std::min(q.u, draw.texCoords[k].x);
                    q.v = std::min(q.v, draw.texCoords[k].y);
                }
                const float x = (draw.positions[k].x + 1.f) / 2.f * w;
                const float y = (1.f - draw.positions[k].y) / 2.f * h;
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

// A started game with the drawing resources loaded, over the recording
// context.
class DrawingTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        start();
        run(LOAD_DRAWING_RESOURCES);
    }

    // The quads the natives drew, after the batch is flushed.
    std::vector<Quad> quads() {
        context->flush();
        return drawnQuads(*context);
    }
};
