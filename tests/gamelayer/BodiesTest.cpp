// Bodies and blocks: creation, the world table, the per-object natives,
// removal and the checks of script values.

#include "GameTest.h"

#include <cmath>

namespace {

class BodiesTest : public GameTest {
protected:
    // Every test here needs the game started before any script runs.
    void SetUp() override {
        GameTest::SetUp();
        start();
    }

    // A block definition with one square shape and the given extra shapes.
    void defineBlock() {
        // Stone's density of 2 is what each fixture carries. The nine-vertex shape is defined, but
        // no fixture uses it until a case swaps it in.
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

// For a box, density 100 gives a static body just as 0 does, while 50 gives a dynamic one. For a
// circle, 100 is dynamic, and a polygon of density 0 is static.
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

// Mass 12 is the box's area times its density, 3 × 4 × 1. A z_order of 7.5 is filed under 7 in the
// index. Boxes get angular damping 1 and a radius of -1.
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

    // For this circle the ninth argument, false, turns collision off, and the tenth, true, makes
    // it controllable. That puts it among controllableCircles and gives it a rolling sound;
    // circles get angular damping 2.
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

// Shapes are scaled by w and h, so a square corner at (0.5, ±0.5) becomes (1, ∓2) with w 2 and h
// 4. Every fixture keeps a radius of 0.1 and stone's density of 2. The block's table holds no
// density of its own, and a z_order of 2.7 files under 2.
TEST_F(BodiesTest, BlocksScaleTheirShapesAndFlipY) {
    defineBlock();
    run("createBlock({name = 'wall', sprite = '', block = blockDef, x = 3, y = 4, w = 2, h = 4,"
        "collision = true, controllable = false, z_order = 2.7})");
    b2Body* wall = body("wall");
    EXPECT_EQ(wall->GetType(), b2_dynamicBody);
    int fixtures = 0;
    bool found = false;
    // Counts the fixtures and searches every vertex for the scaled corner, within 1e-8 on the
    // squared distance.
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

// Each group is a list of definitions. A definition's index is its place in the list, 2 for the
// second, and its group is the key it sits under. The stray entry, which is not a table, must not
// stop the others from being added.
TEST_F(BodiesTest, BlockDefinitionsJoinTheBlocksTable) {
    run("groups = {wood = {{definition = 'plank'}, {definition = 'beam'}}, stray = 5}");
    game->addToBlocksTable(game->getTable("groups"));
    lua::LuaTable blocks = game->blockTable().getTable("blocks");
    EXPECT_EQ(blocks.getTable("beam").getNumber("index"), 2);
    EXPECT_EQ(blocks.getTable("plank").getString("group"), "wood");
}

// Both angle checks follow fmod(angle, 2π) + 2π: 7 gives 0.7168 + 6.2832 = 7.0, and -1 gives
// 5.2832. The table and the body hold the same value.
TEST_F(BodiesTest, PoseNatives) {
    run("createBox('b', '', 2, 3, 1, 1, 1, 0, 0, true, false, 0)");
    run("setRotation('b', 7.0)");
    EXPECT_NEAR(number("getAngle('b')"), std::fmod(7.0, 2 * M_PI) + 2 * M_PI, 1e-5);
    run("setRotation('b', -1.0)");
    EXPECT_NEAR(number("objects.world.b.angle"), 5.2831853, 1e-5);
    EXPECT_NEAR(body("b")->GetAngle(), 5.2831853, 1e-5);

    // setPosition updates the body, the table and both stored states, the one at [0] and the one
    // at [1].
    run("setPosition('b', 5, 6)");
    EXPECT_EQ(body("b")->GetPosition(), b2Vec2(5, 6));
    EXPECT_EQ(object("b")->states[0].x, 5.f);
    EXPECT_EQ(object("b")->states[1].y, 6.f);
    EXPECT_EQ(number("objects.world.b.x"), 5);

    // getVelocity gives the speed, √(3² + 4²) = 5, while getLinearVelocity returns both
    // components.
    run("setVelocity('b', 3, 4); setAngularVelocity('b', 2)");
    EXPECT_FLOAT_EQ(number("getVelocity('b')"), 5.f);
    EXPECT_FLOAT_EQ(number("getAngularVelocity('b')"), 2.f);
    run("vx, vy = getLinearVelocity('b')");
    EXPECT_EQ(number("vy"), 4);

    // Putting the body to sleep zeroes its velocity, so the impulse below starts from rest.
    run("setSleeping('b', true)");
    EXPECT_FALSE(body("b")->IsAwake());
    EXPECT_EQ(body("b")->GetLinearVelocity(), b2Vec2(0, 0));
    run("setSleeping('b', false)");
    EXPECT_TRUE(body("b")->IsAwake());

    // An impulse at the centre changes the velocity by impulse / mass.
    run("applyImpulse('b', 2, 0, 5, 6)");
    // The 1 × 1 box of density 1 has mass 1, so an impulse of 2 gives a velocity of 2 / 1 = 2.
    EXPECT_FLOAT_EQ(body("b")->GetLinearVelocity().x, 2.f);
    // A static body ignores the impulse and keeps a velocity of 0, and setStatic on a name with no
    // object raises no error.
    run("setStatic('b', true); applyImpulse('b', 2, 0, 5, 6); setStatic('nobody', true)");
    EXPECT_EQ(body("b")->GetLinearVelocity().x, 0.f);
}

// Box s has density 0 and is static; box d has density 1 and is dynamic. The same material name
// gives a different number by body type: wood is 5 for s and 1 for d. An unknown name leaves the
// last material, 6, in place.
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

// Parameter 8 sets flipped, true for 1.7 and false for 2. Parameters 5 and 6 set baseScaleY and
// wobbleGain, and parameter 2 makes the body static on 0 and dynamic on 3.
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

    // Ids outside 1 to 16 change nothing, whatever the value would set.
    const auto state = [this] {
        // Takes a snapshot of every field a parameter id could touch, plus the body type and
        // membership in animatedObjects, so the state before and after can be compared.
        const GameLua::RenderObjectData* c = object("c");
        return std::vector<float>{float(c->animated),
                                  float(body("c")->GetType()),
                                  c->scaleX,
                                  c->scaleY,
                                  c->baseScaleX,
                                  c->baseScaleY,
                                  c->wobbleGain,
                                  c->wobbleSpeed,
                                  float(c->flipped),
                                  float(c->canFlip),
                                  float(c->uprightDrawing),
                                  float(c->noWobble),
                                  float(c->ignoreWhenMoving),
                                  float(c->selectsAnimation),
                                  float(c->canStandUp),
                                  float(c->passThroughImmovable),
                                  float(c->passThroughControllable),
                                  float(game->animatedObjects().count("c"))};
    };
    const std::vector<float> before = state();
    // The ids 0, -1, 17 and 1e9 lie outside 1 to 16, and each must leave the snapshot unchanged
    // whether the value is 0 or 1.
    for (const char* call : {"setObjectParameter('c', 17, 1)", "setObjectParameter('c', 0, 1)",
                             "setObjectParameter('c', -1, 1)", "setObjectParameter('c', 17, 0)",
                             "setObjectParameter('c', 0, 0)", "setObjectParameter('c', 1e9, 1)"}) {
        run(call);
        EXPECT_EQ(state(), before) << call;
    }

    // Parameter 1 adds the object to animatedObjects on 1 and takes it out on 0.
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

// Joint type 5 with destroyTimer 0.5 links a and b. Removing one end starts the other's timer at
// 0.5 and takes the joint out of links and out of objects.joints. Fourteen default frames leave b
// in place; after a 0.1 s frame and one more frame, b is gone and listed first in removed.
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

// Each bad call must fail with its message, create no object x, and leave the body count at 1, the
// real box alone. The tiny triangle's area of 0.00005 still counts as none. The second error()
// call runs only when the check fails, to print what came back.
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
         "createBox: width must be from 0.001 to 10000, not 0"},
        {"createCircle('x', '', 0, 0, -1, 1, 0, 0, true, false, 0)",
         "createCircle: radius must be from 0.001 to 10000, not -1"},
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
    // The real box is made before the cases run, so calls such as setVelocity('real', ...) have a
    // target.
    run("createBox('real', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)");
    for (const Case& c : cases) {
        EXPECT_NE(error(c.call).find(c.message), std::string::npos)
            << c.call << "\n  gave: " << error(c.call);
        EXPECT_EQ(object("x"), nullptr) << c.call;
        EXPECT_EQ(game->world()->GetBodyCount(), 1) << c.call;
    }
    // The world goes on.
    run("setPhysicsEnabled(true)");
    // One stepped frame must move real to a positive y, which shows the refused calls left the
    // world running.
    frame();
    EXPECT_GT(body("real")->GetPosition().y, 0.f);
}

// Every body's pose and motion, finite or not.
bool allFinite(b2World* world) {
    // Walks every body and returns false at the first non-finite position, angle, linear velocity
    // or angular velocity.
    for (b2Body* b = world->GetBodyList(); b; b = b->GetNext()) {
        const b2Vec2 p = b->GetPosition();
        const b2Vec2 v = b->GetLinearVelocity();
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(b->GetAngle()) ||
            !std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(b->GetAngularVelocity()))
            return false;
    }
    return true;
}

// The accepted ranges are: sizes 0.001 to 10000; positions within ±1000000; density 0 or 0.001 to
// 10000; friction and restitution 0 to 10000; vertex coordinates and scales within ±10000;
// impulses and their points within ±1000000; forces within ±100000000; linear and angular speeds
// within ±10000.
TEST_F(BodiesTest, NumbersThePhysicsCannotHoldAreRefusedByName) {
    // Each of these, finite as it is, turned the world to NaN within a few
    // steps, or broke its own body.
    defineBlock();
    // The cases share blockDef, and a change one case makes carries into the next. The density
    // case therefore first sets square[2].x back to 0.5, undoing the 3e37 of the case before it,
    // so that only the density is out of range.
    const struct {
        const char* call;
        const char* message;
    } cases[] = {
        {"createBox('x', '', 0, 0, 1e30, 1, 1, 0, 0, true, false, 0)",
         "createBox: width must be from 0.001 to 10000, not 1e+30"},
        {"createBox('x', '', 0, 0, 1, 1e-30, 1, 0, 0, true, false, 0)",
         "createBox: height must be from 0.001 to 10000, not 1e-30"},
        {"createBox('x', '', 3e38, 0, 1, 1, 1, 0, 0, true, false, 0)",
         "createBox: x must be from -1000000 to 1000000, not 3e+38"},
        {"createBox('x', '', 0, 0, 1, 1, 1e-30, 0, 0, true, false, 0)",
         "createBox: density must be 0 or from 0.001 to 10000, not 1e-30"},
        {"createBox('x', '', 0, 0, 1, 1, -1, 0, 0, true, false, 0)",
         "createBox: density must be 0 or from 0.001 to 10000, not -1"},
        {"createBox('x', '', 0, 0, 1, 1, 1, -1, 0, true, false, 0)",
         "createBox: friction must be from 0 to 10000, not -1"},
        {"createCircle('x', '', 0, 0, 1e30, 1, 0, 0, true, false, 0)",
         "createCircle: radius must be from 0.001 to 10000, not 1e+30"},
        {"createCircle('x', '', 0, -2e6, 1, 1, 0, 0, true, false, 0)",
         "createCircle: y must be from -1000000 to 1000000, not -2e+06"},
        {"createCircle('x', '', 0, 0, 1, 1, 0, 1e30, true, false, 0)",
         "createCircle: restitution must be from 0 to 10000, not 1e+30"},
        {"addVertex(3e38, 0)", "addVertex: x must be from -10000 to 10000, not 3e+38"},
        {"createPolygon('x', '', 0, 0, 1e30, 1, 1, 0, 0, true, false, 0)",
         "createPolygon: width must be from -10000 to 10000, not 1e+30"},
        {"createBlock({name = 'x', block = blockDef, x = 0, y = 0, w = 1e30, h = 1})",
         "createBlock: w must be from -10000 to 10000, not 1e+30"},
        {"createBlock({name = 'x', block = blockDef, x = 0, y = 3e38, w = 1, h = 1})",
         "createBlock: y must be from -1000000 to 1000000, not 3e+38"},
        {"blockDef.shapes.square[2].x = 3e37; createBlock({name = 'x', block = blockDef, "
         "x = 0, y = 0, w = 1, h = 1})",
         "createBlock: a vertex's x times w must be from -10000 to 10000, not 3e+37"},
        {"blockDef.shapes.square[2].x = 0.5; blockDef.materials.stone.density = 1e30; "
         "createBlock({name = 'x', block = blockDef, x = 0, y = 0, w = 1, h = 1})",
         "createBlock: density must be 0 or from 0.001 to 10000, not 1e+30"},
        {"applyImpulse('real', 3e38, 0, 0, 0)",
         "applyImpulse: the impulse's x must be from -1000000 to 1000000, not 3e+38"},
        {"applyImpulse('real', 1, 0, 0, 3e38)",
         "applyImpulse: the point's y must be from -1000000 to 1000000, not 3e+38"},
        {"applyForce('real', 0, -3e38, 0, 0)",
         "applyForce: the force's y must be from -100000000 to 100000000, not -3e+38"},
        {"setVelocity('real', 3e38, 0)", "setVelocity: vx must be from -10000 to 10000, not 3e+38"},
        {"setAngularVelocity('real', 3e38)",
         "setAngularVelocity: the angular velocity must be from -10000 to 10000, not 3e+38"},
        {"setPosition('real', 0, 1e7)",
         "setPosition: y must be from -1000000 to 1000000, not 1e+07"},
    };
    // The ground plus real make the two bodies that each refused call must leave in place.
    createGround();
    run("setLevelLimits(-100, -100, 100, 0)");
    run("createBox('real', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        // error() returns the message the failing call raised.
        const std::string message = error(c.call);
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_EQ(object("x"), nullptr);
        EXPECT_EQ(game->world()->GetBodyCount(), 2);
    }
    // Thirty stepped frames must keep every body finite and let real fall to a positive y.
    run("setPhysicsEnabled(true)");
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_TRUE(allFinite(game->world()));
    EXPECT_GT(body("real")->GetPosition().y, 0.f);
}

TEST_F(BodiesTest, TheEdgesOfTheRangesKeepTheWorldFinite) {
    // The smallest and the largest of everything, meeting: a speck and a
    // giant on the ground, pushed as hard as a script may, far off the
    // centre.
    run("setLevelLimits(-2000000, -2000000, 2000000, 0)");
    // The level limits are widened to ±2000000 so the body at ±1000000 lies inside them. The floor
    // has density 0, so it is static, and its friction and restitution sit at their maximum of
    // 10000.
    run("createBox('floor', '', 0, 20000, 10000, 10000, 0, 10000, 10000, true, false, 0)");
    run("createBox('speck', '', 0, 14999, 0.001, 0.001, 0.001, 10000, 10000, true, false, 0)");
    run("createCircle('dot', '', 0.002, 14999, 0.001, 0.001, 0, 10000, true, false, 0)");
    run("createBox('giant', '', 0, 5000, 10000, 10000, 10000, 0, 0, true, false, 0)");
    run("createBox('far', '', 1000000, -1000000, 1, 1, 1, 0, 0, true, false, 0)");
    // Vertices at ±10000 with a height of 0.001 make the thinnest sliver allowed, and
    // createPolygon then takes a negative height of -10000.
    run("clearVertices(); addVertex(-10000, 0); addVertex(10000, 0); addVertex(0, 0.001)");
    run("createPolygon('sliver', '', 0, 14999, 10000, -10000, 0.001, 0, 10000, true, false, 0)");
    run("setPhysicsEnabled(true)");
    // Each frame pushes every body with the largest impulse or force allowed, at points a million
    // away, and sets far moving at the top linear and angular speeds. The ASSERT stops at the
    // first frame that goes non-finite and names it.
    for (int i = 0; i < 60; ++i) {
        run("applyImpulse('speck', 1000000, -1000000, -1000000, 1000000)");
        run("applyForce('dot', -100000000, 100000000, 1000000, -1000000)");
        run("applyImpulse('giant', -1000000, 1000000, 1000000, 1000000)");
        run("applyForce('sliver', 100000000, 100000000, -1000000, -1000000)");
        run("setAngularVelocity('far', 10000); setVelocity('far', -10000, 10000)");
        frame();
        ASSERT_TRUE(allFinite(game->world())) << "frame " << i;
    }
    // No body is lost over the sixty frames.
    EXPECT_EQ(game->world()->GetBodyCount(), 6);
}

}  // namespace
