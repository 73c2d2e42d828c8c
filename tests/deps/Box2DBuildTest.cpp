// The Box2D library carries the game's settings and reads the translation cap
// at run time.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

namespace {

struct CapGuard {
    ~CapGuard() {
        b2_maxTranslation = 2.0f;
        b2_maxTranslationSquared = 4.0f;
    }
};

b2Body* movingBall(b2World& world, b2Vec2 velocity) {
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.linearVelocity = velocity;
    b2Body* body = world.CreateBody(&def);
    b2CircleShape shape;
    shape.m_radius = 0.5f;
    body->CreateFixture(&shape, 1.0f);
    return body;
}

TEST(Box2DBuild, CompiledSettings) {
    EXPECT_FLOAT_EQ(b2_linearSlop, 0.05f);
    EXPECT_FLOAT_EQ(b2_polygonRadius, 0.1f);
    EXPECT_FLOAT_EQ(b2_linearSleepTolerance, 0.1f);
    EXPECT_FLOAT_EQ(b2_timeToSleep, 0.25f);

    // The library's own code clamps a distance joint's length to the slop.
    b2World world(b2Vec2(0, 0));
    b2Body* a = movingBall(world, b2Vec2(0, 0));
    b2Body* b = movingBall(world, b2Vec2(0, 0));
    b2DistanceJointDef def;
    def.bodyA = a;
    def.bodyB = b;
    def.length = 0.001f;
    auto* joint = static_cast<b2DistanceJoint*>(world.CreateJoint(&def));
    EXPECT_FLOAT_EQ(joint->GetLength(), 0.05f);
}

TEST(Box2DBuild, TranslationCapIsReadAtRunTime) {
    CapGuard restore;
    EXPECT_FLOAT_EQ(b2_maxTranslation, 2.0f);
    EXPECT_FLOAT_EQ(b2_maxTranslationSquared, 4.0f);

    b2World world(b2Vec2(0, 0));
    b2Body* body = movingBall(world, b2Vec2(90, 0));
    float x = body->GetPosition().x;
    world.Step(1.0f / 30.0f, 10, 10);
    EXPECT_NEAR(body->GetPosition().x - x, 2.0f, 1e-4f);

    b2_maxTranslation = 4.0f;
    b2_maxTranslationSquared = 16.0f;
    body->SetLinearVelocity(b2Vec2(90, 0));
    x = body->GetPosition().x;
    world.Step(1.0f / 30.0f, 10, 10);
    EXPECT_NEAR(body->GetPosition().x - x, 3.0f, 1e-4f);
}

// A slow body (below the 0.1 sleep tolerance) sleeps once 0.25 s have passed:
// after the eighth step of 1/30 s, not the seventh.
TEST(Box2DBuild, SleepsAfterAQuarterSecond) {
    b2World world(b2Vec2(0, 0));
    b2Body* body = movingBall(world, b2Vec2(0.05f, 0));
    for (int i = 0; i < 7; ++i) world.Step(1.0f / 30.0f, 10, 10);
    EXPECT_TRUE(body->IsAwake());
    world.Step(1.0f / 30.0f, 10, 10);
    EXPECT_FALSE(body->IsAwake());
}

}  // namespace
