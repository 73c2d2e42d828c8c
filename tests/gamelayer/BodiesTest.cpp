// Bodies and blocks: creation, the world table, the per-object natives,
// removal and the checks of script values.

#include "GameTest.h"

#include <cmath>

namespace {

class BodiesTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        start();
    }

    // A block definition with one square shape and the given extra shapes.
    void defineBlock() {
        run(R"(
            square = {{x = -0.5, y = -0.5}, {x = 0.5, y = -0.5}, {x = 0.5, y = 0.5},
                      {x = -0.5, y = 0.5}}
            blockDef = {
                materials = {stone = {density = 2, restitution = 0.1, friction = 0.7}},
                shapes = {square = square,
                          left = {{x = -0.5, y = -0.5}, {x = 0, y = -0.5}, {x = 0, y = 0.5}},
                          nine = {{x = 0, y = 0}, {x = 1, y = 0}, {x = 2, y = 0.1},
                                  {x = 3, y = 0.3}, {x = 4, y = 0.6}, {x = 5, y = 1},
                                  {x = 6, y = 2}, {x = 7, y = 3}, {x = 8, y = 5}}},
                fixtures = {{shape = "square", material = "stone"},
                            {shape = "left", material = "stone"},
                            {shape = "square", material = "stone"}}}
        )");
    }
};

TEST_F(BodiesTest, DensityDecidesTheBodyType) {
    struct Case {
        const char* create;
        b2BodyType type;
    } cases[] = {
        {"createBox('o', '', 0, 0, 1, 1, 100, 0, 0, true, false, 0)", b2_staticBody},
        {"createBox('o', '', 0, 0, 1, 1, 50, 0, 0, true, false, 0)", b2_dynamicBody},
        {"createBox('o', '', 0, 0, 1, 1, 0, 0, 0, true, false, 0)", b2_staticBody},
        {"createCircle('o', '', 0, 0, 1, 100, 0, 0, true, false, 0)", b2_dynamicBody},
        {"createCircle('o', '', 0, 0, 1, 0, 0, 0, true, false, 0)", b2_staticBody},
        {"clearVertices(); addVertex(0, 0); addVertex(1, 0); addVertex(0, 1);"
         "createPolygon('o', '', 0, 0, 1, 1, 0, 0, 0, true, false, 0)",
         b2_staticBody},
    };
    for (const Case& c : cases) {
        run(c.create);
        EXPECT_EQ(body("o")->GetType(), c.type) << c.create;
        // One body per name: the earlier object of the name is gone.
        EXPECT_EQ(game->world()->GetBodyCount(), 1) << c.create;
    }
}

TEST_F(BodiesTest, CreatedObjectsMirrorTheirTable) {
    run("createBox('box', 'crate', 1, 2, 3, 4, 1, 0.5, 0.25, true, false, 7.5)");
    EXPECT_EQ(text("objects.world.box.type"), "box");
    EXPECT_EQ(text("objects.world.box.sprite"), "crate");
    EXPECT_EQ(number("objects.world.box.width"), 3);
    EXPECT_EQ(number("objects.world.box.restitution"), 0.25);
    EXPECT_FLOAT_EQ(number("objects.world.box.mass"), 12.f);
    EXPECT_EQ(number("objects.world.box.z_order"), 7.5);
    EXPECT_EQ(number("objects.world.box.animFrame"), 1);
    EXPECT_EQ(number("objects.world.box.collisionEnabled"), 1);
    EXPECT_FLOAT_EQ(body("box")->GetAngularDamping(), 1.f);
    EXPECT_FLOAT_EQ(object("box")->radius, -1.f);

    run("createCircle('ball', '', 0, 0, 0.5, 1, 0, 0, false, true, 1)");
    EXPECT_EQ(text("objects.world.ball.type"), "circle");
    EXPECT_EQ(number("objects.world.ball.radius"), 0.5);
    EXPECT_TRUE(boolean("objects.world.ball.width == nil"));
    EXPECT_EQ(number("objects.world.ball.collisionEnabled"), 0);
    EXPECT_TRUE(object("ball")->rollingSound);
    EXPECT_FLOAT_EQ(body("ball")->GetAngularDamping(), 2.f);
    EXPECT_EQ(game->controllableCircles().count("ball"), 1u);

    // The ground stays out of the drawing order.
    createGround();
    EXPECT_EQ(game->zOrderIndex().at(7), std::vector<std::string>{"box"});
    EXPECT_EQ(game->zOrderIndex().at(1), std::vector<std::string>{"ball"});
    EXPECT_TRUE(game->zOrderIndex().count(0) == 0 || game->zOrderIndex().at(0).empty());
}

TEST_F(BodiesTest, BlocksScaleTheirShapesAndFlipY) {
    defineBlock();
    run("createBlock({name = 'wall', sprite = '', block = blockDef, x = 3, y = 4, w = 2, h = 4,"
        "collision = true, controllable = false, z_order = 2.7})");
    b2Body* wall = body("wall");
    EXPECT_EQ(wall->GetType(), b2_dynamicBody);
    int fixtures = 0;
    bool found = false;
    for (b2Fixture* f = wall->GetFixtureList(); f; f = f->GetNext(), ++fixtures) {
        auto* shape = static_cast<b2PolygonShape*>(f->GetShape());
        EXPECT_FLOAT_EQ(shape->m_radius, 0.1f);
        EXPECT_FLOAT_EQ(f->GetDensity(), 2.f);
        for (int i = 0; i < shape->m_count; ++i)
            if (b2DistanceSquared(shape->m_vertices[i], b2Vec2(1, -2)) < 1e-8f) found = true;
    }
    EXPECT_EQ(fixtures, 3);
    EXPECT_TRUE(found);
    EXPECT_EQ(text("objects.world.wall.type"), "box");
    EXPECT_EQ(number("objects.world.wall.height"), 4);
    EXPECT_TRUE(boolean("objects.world.wall.density == nil"));
    EXPECT_EQ(game->zOrderIndex().at(2), std::vector<std::string>{"wall"});
}

TEST_F(BodiesTest, BlockDefinitionsJoinTheBlocksTable) {
    run("groups = {wood = {{definition = 'plank'}, {definition = 'beam'}}, stray = 5}");
    game->addToBlocksTable(game->getTable("groups"));
    lua::LuaTable blocks = game->blockTable().getTable("blocks");
    EXPECT_EQ(blocks.getTable("beam").getNumber("index"), 2);
    EXPECT_EQ(blocks.getTable("plank").getString("group"), "wood");
}

TEST_F(BodiesTest, PoseNatives) {
    run("createBox('b', '', 2, 3, 1, 1, 1, 0, 0, true, false, 0)");
    run("setRotation('b', 7.0)");
    EXPECT_NEAR(number("getAngle('b')"), std::fmod(7.0, 2 * M_PI) + 2 * M_PI, 1e-5);
    run("setRotation('b', -1.0)");
    EXPECT_NEAR(number("objects.world.b.angle"), 5.2831853, 1e-5);
    EXPECT_NEAR(body("b")->GetAngle(), 5.2831853, 1e-5);

    run("setPosition('b', 5, 6)");
    EXPECT_EQ(body("b")->GetPosition(), b2Vec2(5, 6));
    EXPECT_EQ(object("b")->states[0].x, 5.f);
    EXPECT_EQ(object("b")->states[1].y, 6.f);
    EXPECT_EQ(number("objects.world.b.x"), 5);

    run("setVelocity('b', 3, 4); setAngularVelocity('b', 2)");
    EXPECT_FLOAT_EQ(number("getVelocity('b')"), 5.f);
    EXPECT_FLOAT_EQ(number("getAngularVelocity('b')"), 2.f);
    run("vx, vy = getLinearVelocity('b')");
    EXPECT_EQ(number("vy"), 4);

    run("setSleeping('b', true)");
    EXPECT_FALSE(body("b")->IsAwake());
    EXPECT_EQ(body("b")->GetLinearVelocity(), b2Vec2(0, 0));
    run("setSleeping('b', false)");
    EXPECT_TRUE(body("b")->IsAwake());

    // An impulse at the centre changes the velocity by impulse / mass.
    run("applyImpulse('b', 2, 0, 5, 6)");
    EXPECT_FLOAT_EQ(body("b")->GetLinearVelocity().x, 2.f);
    run("setStatic('b', true); applyImpulse('b', 2, 0, 5, 6); setStatic('nobody', true)");
    EXPECT_EQ(body("b")->GetLinearVelocity().x, 0.f);
}

TEST_F(BodiesTest, Materials) {
    run("createBox('s', '', 0, 0, 1, 1, 0, 0, 0, true, false, 0)");
    run("createBox('d', '', 0, 5, 1, 1, 1, 0, 0, true, false, 0)");
    run("objects.world.s.defence = 1500; objects.world.d.defence = 1500");
    run("setMaterial('s', 'wood'); setMaterial('d', 'wood')");
    EXPECT_EQ(object("s")->material, 5);
    EXPECT_EQ(object("d")->material, 1);
    run("setMaterial('d', 'kovachar_tev')");
    EXPECT_EQ(object("d")->material, 6);
    run("setMaterial('d', 'cheese')");
    EXPECT_EQ(object("d")->material, 6);
}

TEST_F(BodiesTest, ObjectParameters) {
    run("createCircle('c', '', 0, 0, 1, 1, 0, 0, true, true, 0)");
    run("setObjectParameter('c', 8, 1.7)");
    EXPECT_TRUE(object("c")->flipped);
    run("setObjectParameter('c', 8, 2)");
    EXPECT_FALSE(object("c")->flipped);
    run("setObjectParameter('c', 5, 1.5); setObjectParameter('c', 6, 0.7)");
    EXPECT_EQ(object("c")->baseScaleY, 1.5f);
    EXPECT_EQ(object("c")->wobbleGain, 0.7f);
    run("setObjectParameter('c', 2, 0)");
    EXPECT_EQ(body("c")->GetType(), b2_staticBody);
    run("setObjectParameter('c', 2, 3)");
    EXPECT_EQ(body("c")->GetType(), b2_dynamicBody);
    run("setObjectParameter('c', 17, 1); setObjectParameter('c', 0, 1)");

    run("setObjectParameter('c', 1, 1)");
    EXPECT_EQ(game->animatedObjects().count("c"), 1u);
    run("setObjectParameter('c', 1, 0)");
    EXPECT_EQ(game->animatedObjects().count("c"), 0u);

    // Removing an animated controllable circle leaves neither index pointing
    // at it.
    run("setObjectParameter('c', 1, 1); removeObject('c')");
    EXPECT_TRUE(game->animatedObjects().empty());
    EXPECT_TRUE(game->controllableCircles().empty());
    EXPECT_EQ(game->world()->GetBodyCount(), 0);
}

TEST_F(BodiesTest, RemovingALinkedObjectStartsTheOtherEndsTimer) {
    createGround();
    run("setLevelLimits(-100, -100, 100, 0)");
    run("createBox('a', '', 0, 9, 1, 1, 1, 0, 0, true, false, 0)");
    run("createBox('b', '', 3, 9, 1, 1, 1, 0, 0, true, false, 0)");
    run("createJoint({type = 5, name = 'rope', end1 = 'a', end2 = 'b', x1 = 0, y1 = 0, x2 = 0,"
        "y2 = 0, destroyTimer = 0.5})");
    EXPECT_TRUE(boolean("objects.joints.rope ~= nil"));
    run("removeObject('a')");
    EXPECT_TRUE(object("b")->destroyTimerActive);
    EXPECT_FLOAT_EQ(object("b")->destroyTimer, 0.5f);
    EXPECT_TRUE(game->links().empty());
    EXPECT_TRUE(boolean("objects.joints.rope == nil"));

    run("setPhysicsEnabled(true)");
    for (int i = 0; i < 14; ++i) frame();
    EXPECT_NE(object("b"), nullptr);
    frame(0.1f);
    frame();
    EXPECT_EQ(object("b"), nullptr);
    EXPECT_EQ(text("removed[1]"), "b");
}

TEST_F(BodiesTest, BadValuesAreRefusedByName) {
    defineBlock();
    struct Case {
        const char* call;
        const char* message;
    } cases[] = {
        {"createBox('x', '', 0/0, 0, 1, 1, 1, 0, 0, true, false, 0)",
         "createBox: x must be a finite number, not nan"},
        {"createBox('x', '', 0, 0, 1/0, 1, 1, 0, 0, true, false, 0)",
         "createBox: width must be a finite number, not inf"},
        {"createBox('x', '', 0, 0, 0, 1, 1, 0, 0, true, false, 0)",
         "createBox: width must be above 0, not 0"},
        {"createCircle('x', '', 0, 0, -1, 1, 0, 0, true, false, 0)",
         "createCircle: radius must be above 0, not -1"},
        {"createCircle('x', '', 0, 0, 1, 0/0, 0, 0, true, false, 0)",
         "createCircle: density must be a finite number"},
        {"clearVertices(); addVertex(0, 0); addVertex(1, 0)"
         "createPolygon('x', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)",
         "createPolygon: the polygon has 2 vertices; a polygon has 3 to 8"},
        {"clearVertices(); for i = 1, 9 do addVertex(_G.math.cos(i), _G.math.sin(i)) end "
         "createPolygon('x', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)",
         "createPolygon: the polygon has 9 vertices"},
        {"clearVertices(); addVertex(0, 0); addVertex(1, 1); addVertex(2, 2)"
         "createPolygon('x', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)",
         "createPolygon: the polygon has no area"},
        {"clearVertices(); addVertex(0, 0); addVertex(0.01, 0); addVertex(0, 0.01)"
         "createPolygon('x', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)",
         "createPolygon: the polygon has no area"},
        {"addVertex(1, 0/0)", "addVertex: y must be a finite number"},
        {"blockDef.fixtures[2].shape = 'nine'; createBlock({name = 'x', block = blockDef, "
         "x = 0, y = 0, w = 1, h = 1})",
         "createBlock: the shape \"nine\" has 9 vertices"},
        {"createBlock({name = 'x', block = blockDef, x = 0, y = 0, w = 0, h = 1})",
         "createBlock: the shape \"square\" has no area"},
        {"createBlock({name = 'x', block = {}, x = 0, y = 0, w = 1, h = 1})",
         "Tried to get value materials from table"},
        {"setVelocity('nobody', 1, 1)", "setVelocity: there is no object named \"nobody\""},
        {"setTexture('real', 'nosheet')", "setTexture: there is no sprite sheet named"},
        {"setVelocity('real', 0/0, 1)", "setVelocity: vx must be a finite number"},
        {"setPosition('real', 1, 1/0)", "setPosition: y must be a finite number"},
        {"setRotation('real', 0/0)", "setRotation: angle must be a finite number"},
        {"applyImpulse('real', 1, 1, -1/0, 0)", "applyImpulse: the point's x must be"},
        {"applyForce('real', 0/0, 1, 0, 0)", "applyForce: the force's x must be"},
        {"setAngularVelocity('real', 1/0)", "setAngularVelocity: the angular velocity must"},
        {"setObjectParameter('real', 5, 0/0)", "setObjectParameter: the value must be"},
    };
    run("createBox('real', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)");
    for (const Case& c : cases) {
        EXPECT_NE(error(c.call).find(c.message), std::string::npos)
            << c.call << "\n  gave: " << error(c.call);
        EXPECT_EQ(object("x"), nullptr) << c.call;
        EXPECT_EQ(game->world()->GetBodyCount(), 1) << c.call;
    }
    // The world goes on.
    run("setPhysicsEnabled(true)");
    frame();
    EXPECT_GT(body("real")->GetPosition().y, 0.f);
}

}  // namespace
