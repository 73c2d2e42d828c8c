/*
 * Builds a pyramid of unit boxes row by row and a Box2D world that holds it on a wide static
 * floor. pyramidCentres gives the positions and barePyramidWorld turns each one into a dynamic
 * body.
 */
#include "BarePyramid.h"

namespace {

// Centre spacing of the 1-wide blocks, which leaves a 0.2 gap between neighbours and between rows.
const float GAP = 1.2f;

}  // namespace

std::vector<b2Vec2> pyramidCentres(int blocks) {
    int base = 1;
    while (base * (base + 1) / 2 < blocks) ++base;
    std::vector<b2Vec2> centres;
    for (int row = 0; static_cast<int>(centres.size()) < blocks; ++row) {
        const int width = base - row;
        for (int i = 0; i < width && static_cast<int>(centres.size()) < blocks; ++i)
            centres.emplace_back((i - width / 2.f) * GAP, 10.f - 0.6f - row * GAP);
    }
    return centres;
}

std::unique_ptr<b2World> barePyramidWorld(int blocks) {
    auto world = std::make_unique<b2World>(b2Vec2(0.f, 20.f));
    // Box2D then keeps forces after each Step, so whoever steps this world must call ClearForces.
    world->SetAutoClearForces(false);
    auto box = [&](float x, float y, float w, float h, bool dynamic) {
        b2BodyDef def;
        def.type = dynamic ? b2_dynamicBody : b2_staticBody;
        def.position.Set(x, y);
        def.angularDamping = 1.f;
        b2Body* body = world->CreateBody(&def);
        b2PolygonShape shape;
        shape.SetAsBox(w / 2.f, h / 2.f);
        b2FixtureDef fixture;
        fixture.shape = &shape;
        fixture.density = dynamic ? 1.f : 0.f;
        fixture.friction = 0.5f;
        body->CreateFixture(&fixture);
    };
    box(0.f, 10.5f, 400.f, 1.f, false);
    for (const b2Vec2& c : pyramidCentres(blocks)) box(c.x, c.y, 1.f, 1.f, true);
    return world;
}
