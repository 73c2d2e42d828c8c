// Joints: the five kinds, their defaults and records, motors and limits,
// parameters, removal and the checks of their descriptions.

#include "GameTest.h"

#include <algorithm>
#include <cmath>

namespace {

// Every test starts with physics on, an anchor box at the origin with density 0, and an arm box of
// density 1 at (3, 4). The two are five units apart, so joints between them have a known length.
class JointsTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        start();
        run("setLevelLimits(-100, -100, 100, 0); setPhysicsEnabled(true)");
        run("createBox('anchor', '', 0, 0, 1, 1, 0, 0, 0, true, false, 0)");
        run("createBox('arm', '', 3, 4, 1, 1, 1, 0, 0, true, false, 0)");
    }

    // Creates joint 'j' from the anchor to the arm with all four anchor coordinates zero. The
    // fields a test passes are appended last and choose the type and everything else.
    void joint(const std::string& fields) {
        run("createJoint({name = 'j', end1 = 'anchor', end2 = 'arm', x1 = 0, y1 = 0, x2 = 0,"
            "y2 = 0, " +
            fields + "})");
    }
};

TEST_F(JointsTest, RevoluteDefaults) {
    // Type 3 is a hinge. With nothing else given, its record holds an upper limit of pi, a lower
    // limit of 0, a max torque of 10000 and every flag false.
    joint("type = 3");
    EXPECT_NEAR(number("objects.joints.j.upperLimit"), M_PI, 1e-6);
    EXPECT_EQ(number("objects.joints.j.lowerLimit"), 0);
    EXPECT_EQ(number("objects.joints.j.maxTorque"), 10000);
    EXPECT_FALSE(boolean("objects.joints.j.motor"));
    EXPECT_FALSE(boolean("objects.joints.j.limit"));
    EXPECT_FALSE(boolean("objects.joints.j.backAndForth"));
    EXPECT_FALSE(boolean("objects.joints.j.collideConnected"));
    // joints() holds the records in creation order, so index 0 is 'j'. The pointer is used only
    // after the type assertion below.
    auto* hinge = static_cast<b2RevoluteJoint*>(game->joints().at(0).joint);
    ASSERT_EQ(hinge->GetType(), e_revoluteJoint);
    EXPECT_FALSE(hinge->IsMotorEnabled());
    EXPECT_FLOAT_EQ(hinge->GetUpperLimit(), 3.1415927f);
    // Anchor A is the anchor body's point at zero offset, which is the origin.
    EXPECT_EQ(hinge->GetAnchorA(), b2Vec2(0, 0));
}

TEST_F(JointsTest, PrismaticDefaults) {
    // Type 4 is a slider along the axis given by worldAxisX. Unlike the hinge, it defaults to
    // limit and motor on, an upper limit of 5, and backAndForth.
    joint("type = 4, worldAxisX = 1");
    EXPECT_TRUE(boolean("objects.joints.j.limit and objects.joints.j.motor"));
    EXPECT_EQ(number("objects.joints.j.upperLimit"), 5);
    EXPECT_TRUE(boolean("objects.joints.j.backAndForth"));
    EXPECT_EQ(number("objects.joints.j.worldAxisX"), 1);
    auto* slider = static_cast<b2PrismaticJoint*>(game->joints().at(0).joint);
    EXPECT_TRUE(slider->IsLimitEnabled());
    EXPECT_TRUE(slider->IsMotorEnabled());
    // The record's maxTorque reaches the slider as its max motor force.
    EXPECT_FLOAT_EQ(slider->GetMaxMotorForce(), 10000.f);
}

TEST_F(JointsTest, DistanceJointsAreSprings) {
    // Type 1 is a distance joint. coordType 0.4 rounds to 0, where the anchors are the bodies'
    // centres. The record's x2 therefore becomes the arm's x of 3, and the length is the distance
    // between centres, 5.
    joint("type = 1, coordType = 0.4");
    EXPECT_EQ(number("objects.joints.j.frequency"), 4);
    EXPECT_EQ(number("objects.joints.j.dampingRatio"), 0.5);
    EXPECT_EQ(number("objects.joints.j.collideConnected"), 0);
    EXPECT_EQ(number("objects.joints.j.x2"), 3);
    auto* spring = static_cast<b2DistanceJoint*>(game->joints().at(0).joint);
    EXPECT_FLOAT_EQ(spring->GetLength(), 5.f);
    EXPECT_GT(spring->GetStiffness(), 0.f);
    // A soft spring of 1 Hz: the arm's weight stretches it by about m g / k.
    run("setJointParameters({name = 'j', frequency = 1})");
    EXPECT_EQ(number("objects.joints.j.frequency"), 1);
    // Hanging from the anchor, the arm stretches the spring past its rest
    // length and swings back: it is no rod.
    float longest = 0.f;
    float shortest = 100.f;
    for (int i = 0; i < 60; ++i) {
        frame();
        const float length = (body("arm")->GetPosition() - body("anchor")->GetPosition()).Length();
        longest = std::max(longest, length);
        if (i > 5) shortest = std::min(shortest, length);
    }
    // A peak above 5.3 shows the spring stretched past its rest length of 5. A later minimum at
    // least 0.2 below the peak shows it swung back.
    EXPECT_GT(longest, 5.3f);
    EXPECT_LT(shortest, longest - 0.2f);

    // Frequency 0 is a rod.
    run("setJointParameters({name = 'j', frequency = 0})");
    EXPECT_EQ(number("objects.joints.j.frequency"), 0);
    // A rod shows as equal minimum and maximum lengths.
    EXPECT_EQ(spring->GetMinLength(), spring->GetMaxLength());
}

TEST_F(JointsTest, DistanceAnchorsByCoordType) {
    // Turning the arm a quarter turn makes coordTypes 1 and 2 give different anchors for the same
    // numbers.
    run("setRotation('arm', _G.math.pi / 2)");
    // World points, taken without the bodies' rotation.
    joint("type = 1, coordType = 1, x1 = 1, y1 = 0, x2 = 3, y2 = 5");
    auto* one = static_cast<b2DistanceJoint*>(game->joints().at(0).joint);
    // Without rotation, the local anchor is just (3, 5) minus the arm's position (3, 4), so its y
    // is 1. The length from (1, 0) on the anchor to (3, 5) is sqrt(4 + 25).
    EXPECT_NEAR(one->GetLocalAnchorB().y, 1.f, 1e-5f);
    EXPECT_NEAR(one->GetLength(), std::sqrt(4.f + 25.f), 1e-4f);
    run("destroyJoint('j')");
    // 1.6 rounds to 2: points of each body.
    joint("type = 1, coordType = 1.6, x1 = 0, y1 = 0, x2 = 1, y2 = 0");
    // The record keeps the rounded coordType. The anchor's own (0, 0) is the origin, so the length
    // runs from there to the arm's turned point.
    EXPECT_EQ(game->joints().at(0).coordType, 2);
    auto* two = static_cast<b2DistanceJoint*>(game->joints().at(0).joint);
    // The arm's point (1, 0) turned by 90 degrees is (3, 5) in the world.
    EXPECT_NEAR(two->GetLength(), std::sqrt(9.f + 25.f), 1e-4f);
    // destroyJoint runs first in the same chunk, so 'k' is the only joint being created. Its
    // coordType 3 is refused with a message naming it.
    EXPECT_NE(error("destroyJoint('j'); createJoint({type = 1, coordType = 3, name = 'k', end1 = "
                    "'anchor', end2 = 'arm', x1 = 0, y1 = 0, x2 = 0, y2 = 0})")
                  .find("createJoint: joint \"k\" has coordType 3"),
              std::string::npos);
}

TEST_F(JointsTest, JointedBlocksNeverCountAsMoving) {
    // Type 0 welds the two boxes. Both objects get ignoreWhenMoving, and checkJointsForObject
    // finds the arm's joint.
    joint("type = 0");
    EXPECT_TRUE(object("anchor")->ignoreWhenMoving);
    EXPECT_TRUE(object("arm")->ignoreWhenMoving);
    EXPECT_TRUE(game->checkJointsForObject("arm"));
    // The hero differs from the boxes in its tenth argument, which is true where theirs is false.
    // Joining it to the anchor leaves its ignoreWhenMoving false.
    run("createCircle('hero', '', 9, 9, 1, 1, 0, 0, true, true, 0)");
    run("createJoint({type = 0, name = 'h', end1 = 'hero', end2 = 'anchor', x1 = 0, y1 = 0,"
        "x2 = 0, y2 = 0})");
    EXPECT_FALSE(object("hero")->ignoreWhenMoving);
}

// The scripts check the limits every frame; the motor then swings the joint
// from one limit to the other and back.
TEST_F(JointsTest, AMotorTurnsBetweenItsLimits) {
    // A hinge through the arm's centre: the motor alone turns it.
    joint(
        "type = 3, x1 = 3, y1 = 4, motor = true, motorSpeed = 2, maxTorque = 100,"
        "limit = true, lowerLimit = 0, upperLimit = 1");
    auto* hinge = static_cast<b2RevoluteJoint*>(game->joints().at(0).joint);
    float highest = 0.f;
    // lowestAfterHigh only tracks angles once the hinge has neared its upper limit of 1. A value
    // under 0.05 then proves the motor carried it back to the lower limit of 0.
    float lowestAfterHigh = 1.f;
    for (int i = 0; i < 45; ++i) {
        frame();
        run("checkJointLimits('j')");
        const float a = hinge->GetJointAngle();
        highest = std::max(highest, a);
        if (highest > 0.95f) lowestAfterHigh = std::min(lowestAfterHigh, a);
        // In every frame the angle stays within 0.05 of the range 0 to 1.
        EXPECT_LT(a, 1.05f);
        EXPECT_GT(a, -0.05f);
    }
    EXPECT_GT(highest, 0.95f);
    EXPECT_LT(lowestAfterHigh, 0.05f);
}

TEST_F(JointsTest, ASliderReversesOncePastItsLimit) {
    joint(
        "type = 4, x1 = 3, y1 = 4, worldAxisX = 1, motorSpeed = 3, maxTorque = 100,"
        "lowerLimit = 0, upperLimit = 2");
    auto* slider = static_cast<b2PrismaticJoint*>(game->joints().at(0).joint);
    // The loop allows at most 30 frames, one second at STEP, and stops as soon as the translation
    // reaches the upper limit of 2. At speed 3 that takes about 20 frames.
    for (int i = 0; i < 30 && slider->GetJointTranslation() < 2.f; ++i) frame();
    EXPECT_NEAR(slider->GetJointTranslation(), 2.f, 0.05f);
    run("checkJointLimits('j')");
    // Past the upper limit with a positive speed, checkJointLimits negates the speed.
    EXPECT_FLOAT_EQ(slider->GetMotorSpeed(), -3.f);
    // Still past the upper limit with the speed now negative: nothing changes.
    run("checkJointLimits('j')");
    EXPECT_FLOAT_EQ(slider->GetMotorSpeed(), -3.f);
    // The slider runs back down to the lower limit of 0, where the check makes the speed positive
    // again.
    for (int i = 0; i < 30 && slider->GetJointTranslation() > 0.f; ++i) frame();
    run("checkJointLimits('j')");
    EXPECT_FLOAT_EQ(slider->GetMotorSpeed(), 3.f);
}

TEST_F(JointsTest, Parameters) {
    joint("type = 3, limit = true, lowerLimit = 0, upperLimit = 1");
    auto* hinge = static_cast<b2RevoluteJoint*>(game->joints().at(0).joint);
    run("setJointParameters({name = 'j', motor = true, motorSpeed = 4, maxTorque = 5})");
    EXPECT_TRUE(hinge->IsMotorEnabled());
    EXPECT_FLOAT_EQ(hinge->GetMotorSpeed(), 4.f);
    EXPECT_FLOAT_EQ(hinge->GetMaxMotorTorque(), 5.f);
    EXPECT_EQ(number("objects.joints.j.motorSpeed"), 4);
    // A range moved past its old other end in one call is fine.
    run("setJointParameters({name = 'j', lowerLimit = 2, upperLimit = 3})");
    EXPECT_FLOAT_EQ(hinge->GetLowerLimit(), 2.f);
    EXPECT_FLOAT_EQ(hinge->GetUpperLimit(), 3.f);
    // A lower limit alone above the current upper limit of 3 is refused, and the message shows
    // both numbers. The hinge keeps its lower limit of 2.
    EXPECT_NE(error("setJointParameters({name = 'j', lowerLimit = 4})")
                  .find("setJointParameters: joint \"j\" has the lower limit 4 above the upper "
                        "limit 3"),
              std::string::npos);
    EXPECT_FLOAT_EQ(hinge->GetLowerLimit(), 2.f);
    // An unknown name is ignored by both functions. A Lua error here would make run throw and fail
    // the test.
    run("setJointParameters({name = 'nothing', lowerLimit = 4}); checkJointLimits('nothing')");
    // Numbers the physics cannot hold change nothing.
    for (const char* change : {"motorSpeed = 3e38", "maxTorque = -3e38", "upperLimit = 1e30"}) {
        const std::string message =
            error(std::string("setJointParameters({name = 'j', ") + change + "})");
        EXPECT_NE(message.find("setJointParameters: "), std::string::npos) << message;
        EXPECT_NE(message.find(" must be from "), std::string::npos) << message;
    }
    EXPECT_FLOAT_EQ(hinge->GetMotorSpeed(), 4.f);
    EXPECT_FLOAT_EQ(hinge->GetMaxMotorTorque(), 5.f);
    EXPECT_FLOAT_EQ(hinge->GetUpperLimit(), 3.f);
    run("createJoint({type = 1, name = 'spring', end1 = 'anchor', end2 = 'arm', x1 = 0, y1 = 0,"
        "x2 = 0, y2 = 0})");
    // A distance joint's frequency gets the same range check here as at creation.
    EXPECT_NE(error("setJointParameters({name = 'spring', frequency = 1e30})")
                  .find("setJointParameters: frequency must be from -10000 to 10000, not 1e+30"),
              std::string::npos);
}

TEST_F(JointsTest, BadDescriptionsAreRefused) {
    // Each case's fields follow the shared description. A case such as end2 = 'anchor' therefore
    // replaces the arm, and each message is the part of the error text that must appear.
    const struct {
        const char* description;
        const char* message;
    } cases[] = {
        {"type = 0, end2 = 'anchor'",
         "createJoint: joint \"j\" joins the object \"anchor\" to itself"},
        {"type = 3, lowerLimit = 2, upperLimit = 1",
         "createJoint: joint \"j\" has the lower limit 2 above the upper limit 1"},
        {"type = 4, lowerLimit = 6", "has the lower limit 6 above the upper limit 5"},
        {"type = 1, frequency = 0/0", "createJoint: frequency must be a finite number, not nan"},
        {"type = 0, x1 = 1/0", "createJoint: x1 must be a finite number"},
        {"type = 0, end2 = 'nobody'", "createJoint: there is no object named \"nobody\""},
        {"type = nil", "createJoint: the joint description has no number \"type\""},
        // Finite, but past what the physics holds.
        {"type = 3, x1 = 3e38", "createJoint: x1 must be from -1000000 to 1000000, not 3e+38"},
        {"type = 1, coordType = 2, y2 = -3e38",
         "createJoint: y2 must be from -1000000 to 1000000, not -3e+38"},
        {"type = 1, frequency = 1e30",
         "createJoint: frequency must be from -10000 to 10000, not 1e+30"},
        {"type = 1, dampingRatio = 1e30",
         "createJoint: dampingRatio must be from -10000 to 10000, not 1e+30"},
        {"type = 3, motor = true, motorSpeed = 3e38",
         "createJoint: motorSpeed must be from -10000 to 10000, not 3e+38"},
        {"type = 3, motor = true, maxTorque = 3e38",
         "createJoint: maxTorque must be from -100000000 to 100000000, not 3e+38"},
        {"type = 3, limit = true, upperLimit = 3e38",
         "createJoint: upperLimit must be from -1000000 to 1000000, not 3e+38"},
        {"type = 4, worldAxisX = 3e38",
         "createJoint: worldAxisX must be from -1000000 to 1000000, not 3e+38"},
    };
    // After every refused description, neither the game's records nor the physics world holds a
    // joint, so a refusal leaves nothing half built.
    for (const auto& c : cases) {
        const std::string message = error(
            "createJoint({name = 'j', end1 = 'anchor', end2 = 'arm', x1 = 0, y1 = 0, x2 = 0, "
            "y2 = 0, " +
            std::string(c.description) + "})");
        EXPECT_NE(message.find(c.message), std::string::npos) << c.description << "\n" << message;
        EXPECT_TRUE(game->joints().empty());
        EXPECT_EQ(game->world()->GetJointCount(), 0);
    }
    // With y2 missing, the error names the absent number.
    EXPECT_NE(error("createJoint({type = 0, name = 'j', end1 = 'anchor', end2 = 'arm', x1 = 0,"
                    "y1 = 0, x2 = 0})")
                  .find("no number \"y2\""),
              std::string::npos);
}

TEST_F(JointsTest, TheEdgesOfTheRangesKeepTheWorldFinite) {
    // A giant, and bodies of an ordinary size joined to it or to each
    // other, one joint each, every joint number at an edge of its range.
    run("setLevelLimits(-2000000, -2000000, 2000000, 0)");
    // The giant box is 10000 units on a side with density 10000.
    run("createBox('giant', '', 0, 6000, 10000, 10000, 10000, 0, 0, true, false, 0)");
    for (const char* body : {"a", "b", "c", "d", "e", "f"})
        run(std::string("createCircle('") + body + "', '', 10, -10, 1, 1, 0, 0, true, false, 0)");
    // Every number sits at an edge of the range the refusal messages give: 1000000 for positions,
    // limits and axes, 10000 for speeds, frequency and damping, and 100000000 for torque. The
    // slider and the rod use the negative edges.
    const char* const joints[] = {
        "type = 3, name = 'hinge', end1 = 'giant', end2 = 'a', x1 = 1000000, y1 = -1000000,"
        "motor = true, motorSpeed = 10000, maxTorque = 100000000, limit = true,"
        "lowerLimit = -1000000, upperLimit = 1000000",
        "type = 4, name = 'slider', end1 = 'giant', end2 = 'b', worldAxisX = 1000000,"
        "worldAxisY = -1000000, motorSpeed = -10000, maxTorque = -100000000,"
        "lowerLimit = -1000000, upperLimit = 1000000",
        "type = 1, name = 'spring', coordType = 2, end1 = 'c', end2 = 'd',"
        "x1 = 1000000, y1 = 1000000, frequency = 10000, dampingRatio = 10000",
        "type = 1, name = 'rod', coordType = 1, end1 = 'giant', end2 = 'e',"
        "x1 = -1000000, y1 = -1000000, frequency = -10000, dampingRatio = -10000",
        "type = 0, name = 'weld', end1 = 'f', end2 = 'anchor', x1 = 1, x2 = -1",
    };
    for (const char* fields : joints)
        run(std::string("createJoint({x1 = 0, y1 = 0, x2 = 0, y2 = 0, ") + fields + "})");
    ASSERT_EQ(game->world()->GetJointCount(), 5);
    // Limits are checked before each of sixty frames. After each frame every body's position,
    // angle and angular velocity must be finite, and a failure names the body and the frame.
    for (int i = 0; i < 60; ++i) {
        run("checkJointLimits('hinge'); checkJointLimits('slider')");
        frame();
        for (b2Body* b = game->world()->GetBodyList(); b; b = b->GetNext())
            ASSERT_TRUE(std::isfinite(b->GetPosition().x) && std::isfinite(b->GetPosition().y) &&
                        std::isfinite(b->GetAngle()) && std::isfinite(b->GetAngularVelocity()))
                << game->getBodyName(b) << " in frame " << i;
    }
}

TEST_F(JointsTest, AJointOfAnUnknownTypeHoldsNoPhysicsJoint) {
    // Type 2 makes a record with no physics joint. Parameters, limit checks, frames and
    // destroyJoint all handle that null.
    joint("type = 2");
    ASSERT_EQ(game->joints().size(), 1u);
    EXPECT_EQ(game->joints()[0].joint, nullptr);
    run("setJointParameters({name = 'j', motor = true}); checkJointLimits('j')");
    frame();
    frame();
    run("destroyJoint('j')");
    EXPECT_TRUE(game->joints().empty());
}

TEST_F(JointsTest, RemovalDropsRecordsAndEntries) {
    run("createBox('third', '', 6, 0, 1, 1, 1, 0, 0, true, false, 0)");
    // Type 5 becomes a link rather than a joint. The game therefore holds two joints, w and r, and
    // one link, l, and the world holds two physics joints.
    run("createJoints({{type = 0, name = 'w', end1 = 'anchor', end2 = 'arm', x1 = 0, y1 = 0,"
        "x2 = 0, y2 = 0}, {type = 5, name = 'l', end1 = 'arm', end2 = 'third', x1 = 0, y1 = 0,"
        "x2 = 0, y2 = 0}, {type = 3, name = 'r', end1 = 'arm', end2 = 'third', x1 = 0, y1 = 0,"
        "x2 = 0, y2 = 0}})");
    EXPECT_EQ(game->joints().size(), 2u);
    EXPECT_EQ(game->links().size(), 1u);
    EXPECT_EQ(game->world()->GetJointCount(), 2);
    frame();
    EXPECT_TRUE(boolean("objects.joints.w.x1 ~= nil"));

    // No destroy timer from this removal.
    run("removeJointsFromObject('third')");
    // Removing third's joints drops r and the link l, both of which touch third. It keeps w, and
    // the arm gets no destroy timer.
    EXPECT_FALSE(object("arm")->destroyTimerActive);
    EXPECT_EQ(game->joints().size(), 1u);
    EXPECT_TRUE(game->links().empty());
    EXPECT_TRUE(boolean("objects.joints.r == nil and objects.joints.l == nil"));

    // Removing the arm takes w with it, from the game's records, the physics world and
    // objects.joints.
    run("removeObject('arm')");
    EXPECT_TRUE(game->joints().empty());
    EXPECT_EQ(game->world()->GetJointCount(), 0);
    EXPECT_TRUE(boolean("objects.joints.w == nil"));
    frame();

    run("createBox('arm', '', 3, 4, 1, 1, 1, 0, 0, true, false, 0)");
    joint("type = 0");
    run("createJoint({type = 5, name = 'l', end1 = 'anchor', end2 = 'arm', x1 = 0, y1 = 0, x2 = "
        "0, y2 = 0})");
    // destroyAllJoints empties joints, links, the physics world's joints and objects.joints.
    // _G.next returning nil shows the table has no entries left.
    run("destroyAllJoints()");
    EXPECT_TRUE(game->joints().empty());
    EXPECT_TRUE(game->links().empty());
    EXPECT_EQ(game->world()->GetJointCount(), 0);
    EXPECT_TRUE(boolean("_G.next(objects.joints) == nil"));
}

}  // namespace
