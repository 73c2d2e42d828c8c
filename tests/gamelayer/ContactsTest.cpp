// Contact damage, scores and callbacks, the collision filter, and errors
// raised inside the physics step.

#include "GameTest.h"

#include <lua/LuaState.h>

#include <lua.h>

namespace {

// Every test starts with a running game, physics on, and a blocks entry in scoreTable that block
// damage adds to.
class ContactsTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        start();
        run("setLevelLimits(-100, -100, 100, 0); setPhysicsEnabled(true)");
        run("scoreTable = {blocks = {score = 0}}");
    }

    // Two unit blocks of mass 1 touching: 'hit' moving up into 'still' at the
    // speed that gives the impact (momentum / 10).
    void collideBlocks(float impact) {
        run("createBox('still', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)");
        run("createBox('hit', '', 0, 0.95, 1, 1, 1, 0, 0, true, false, 0)");
        // Negative y is upward here; with mass 1, impact 5 gives speed 50 and momentum 50,
        // reported as impact 5.
        run("setVelocity('hit', 0, -" + std::to_string(impact * 10.f) + ")");
    }

    // std::to_string writes six decimals, e.g. "objects.world.still.strength = 10.000000;
    // objects.world.still.defence = 2.000000".
    void setStrength(const char* name, float strength, float defence) {
        run(std::string("objects.world.") + name + ".strength = " + std::to_string(strength) +
            "; objects.world." + name + ".defence = " + std::to_string(defence));
    }
};

// Going by the expectations, each block loses impact minus defence, capped at its strength, and
// the score gains 10 per point lost: 3 + 3 gives 60, defence 6 against 5 gives nothing, and
// strength 4 caps two losses of 5 at 8, giving 80.
TEST_F(ContactsTest, BlocksDamageEachOther) {
    struct Case {
        float strength, defence, impact;
        float strengthAfter;
        double scoreGain;
        bool damaged, dead;
    } cases[] = {
        {10, 2, 5, 7, 60, true, false},
        {10, 6, 5, 10, 0, false, false},
        {4, 0, 5, -1, 80, true, true},
    };
    for (const Case& c : cases) {
        // Strength plus defence is 12, 16 and 4, so the trace tells the cases apart.
        SCOPED_TRACE(c.strength + c.defence);
        // Each case starts from empty lists and a score of 100, so only this collision's gain
        // shows.
        run("collisions = {}; removed = {}; scoreTable.blocks.score = 100");
        collideBlocks(c.impact);
        // The strengths are set after createBox, overriding whatever it gives the new blocks.
        setStrength("still", c.strength, c.defence);
        setStrength("hit", c.strength, c.defence);
        frame();
        // An ASSERT inside the loop ends the whole test, not just this case.
        ASSERT_GE(number("#collisions"), 1);
        EXPECT_EQ(text("collisions[1].kind"), "block");
        EXPECT_NEAR(number("collisions[1].impact"), c.impact, 1e-3);
        EXPECT_EQ(boolean("collisions[1].damaged"), c.damaged);
        EXPECT_FALSE(boolean("collisions[1].flag"));
        EXPECT_EQ(number("scoreTable.blocks.score"), 100 + c.scoreGain);
        if (c.dead) {
            // Queued in the step, removed by the script right after it.
            EXPECT_EQ(number("#removed"), 2);
            EXPECT_EQ(object("still"), nullptr);
        } else {
            EXPECT_NEAR(number("objects.world.still.strength"), c.strengthAfter, 1e-3);
        }
        // Clears both names before the next case creates them again.
        run("removeObject('still'); removeObject('hit')");
    }
}

TEST_F(ContactsTest, DamageFactorsMultiplyTheLossNotTheScore) {
    run("damageFactorsTable = {heavy = {damageMultiplier = {glass = 2}, velocityMultiplier = {}}}");
    // The Lua table goes into the block table under damageFactors, so an object can name 'heavy'
    // as its entry.
    game->blockTable().setTable("damageFactors", game->getTable("damageFactorsTable"));
    collideBlocks(5);
    setStrength("still", 20, 2);
    setStrength("hit", 20, 2);
    run("objects.world.hit.damageFactors = 'heavy'; objects.world.still.material = 'glass'");
    frame();
    // Against still: 2 x 5 - 2 = 8 lost; against hit: 5 - 2 = 3. The score
    // gains 3 + 3.
    EXPECT_NEAR(number("objects.world.still.strength"), 12, 1e-3);
    EXPECT_NEAR(number("objects.world.hit.strength"), 17, 1e-3);
    // The fixture starts the score at 0; 6 points lost at 10 each gives 60.
    EXPECT_EQ(number("scoreTable.blocks.score"), 60);
}

TEST_F(ContactsTest, ACharacterSmashesThroughWhatItDestroys) {
    run("damageFactorsTable = {char = {damageMultiplier = {}, velocityMultiplier = {}}}");
    game->blockTable().setTable("damageFactors", game->getTable("damageFactorsTable"));
    run("createBox('target', '', 0.9, 0, 1, 1, 0, 0, 0, true, false, 0)");
    // Radius 0.5 gives area pi x 0.25, so this density makes the mass 1; at speed 200 that is
    // momentum 200 and impact 20.
    run("createCircle('hero', '', 0, 0, 0.5, 1 / _G.math.pi / 0.25, 0, 0, true, true, 0)");
    run("objects.world.hero.damageFactors = 'char'; objects.world.target.strength = 5");
    run("setVelocity('hero', 200, 0)");
    frame();
    ASSERT_GE(number("#collisions"), 1);
    EXPECT_EQ(text("collisions[1].kind"), "character");
    EXPECT_EQ(text("collisions[1].a"), "hero");
    EXPECT_NEAR(number("collisions[1].impact"), 20, 1e-2);
    // The damage equals the target's strength of 5 rather than the impact of 20.
    EXPECT_EQ(number("collisions[1].damage"), 5);
    EXPECT_EQ(text("removed[1]"), "target");
    // 75 % of the speed, applied once the step was over.
    EXPECT_NEAR(body("hero")->GetLinearVelocity().x, 150.f, 0.5f);
}

TEST_F(ContactsTest, TheLegacyPathSlowsTheCharacterAtOnce) {
    run("damageFactorsTable = {char = {damageMultiplier = {}, velocityMultiplier = {}}}");
    game->blockTable().setTable("damageFactors", game->getTable("damageFactorsTable"));
    run("createBox('target', '', 0.9, 0, 1, 1, 0, 0, 0, true, false, 0)");
    run("createCircle('hero', '', 0, 0, 0.5, 1 / _G.math.pi / 0.25, 0, 0, true, true, 0)");
    run("objects.world.hero.damageFactors = 'char'; objects.world.hero.useLegacyCollisionPath = "
        "true; objects.world.target.strength = 19.5");
    // Mass 1 and impact 20 are the same as in the previous test.
    run("setMaxTranslation(10); setVelocity('hero', 200, 0)");
    frame();
    // k = 1.75 x 0.5 x 10 / (1 x 20), applied to the velocity in the step.
    EXPECT_EQ(number("collisions[1].damage"), 19);
    // 200 x 0.4375 = 87.5.
    EXPECT_NEAR(body("hero")->GetLinearVelocity().x, 200.f * 0.4375f, 0.5f);
}

TEST_F(ContactsTest, TwoCharactersWobble) {
    run("createCircle('a', '', 0, 0, 0.5, 1, 0, 0, true, true, 0)");
    run("createCircle('b', '', 0.95, 0, 0.5, 1, 0, 0, true, true, 0)");
    run("setObjectParameter('a', 6, 1); setObjectParameter('b', 11, 1); setVelocity('a', 80, 0)");
    frame();
    EXPECT_EQ(text("collisions[1].kind"), "character");
    EXPECT_EQ(number("collisions[1].damage"), 0);
    // Density 1 and radius 0.5 give mass pi/4, about 0.785, so the impact is about 6.28.
    EXPECT_NEAR(number("collisions[1].impact"), body("a")->GetMass() * 80 / 10, 1e-2);
    // The amplitude of an impact is at most 0.1; noWobble keeps b still.
    EXPECT_TRUE(object("a")->wobbling);
    EXPECT_FLOAT_EQ(object("a")->wobbleStartAmplitude, 0.1f);
    EXPECT_FALSE(object("b")->wobbling);
}

TEST_F(ContactsTest, AWeakerHitDoesNotRestartAStrongerWobble) {
    collideBlocks(1);
    run("setObjectParameter('still', 6, 1)");
    // Set after the parameter change, the preset amplitude stands for a wobble that is already
    // running.
    object("still")->wobbleAmplitude = 0.05f;
    // Impact 1 would give less than the 0.05 already set, so the wobble is not restarted.
    frame();
    EXPECT_FALSE(object("still")->wobbling);
    run("removeObject('still'); removeObject('hit')");
    collideBlocks(4);
    run("setObjectParameter('still', 6, 1)");
    object("still")->wobbleAmplitude = 0.05f;
    frame();
    EXPECT_TRUE(object("still")->wobbling);
    // By this expectation, impact 4 gives 0.08, i.e. 0.02 per unit of impact.
    EXPECT_FLOAT_EQ(object("still")->wobbleStartAmplitude, 0.08f);
}

TEST_F(ContactsTest, EditingSwitchesDamageOff) {
    run("setEditing(true)");
    collideBlocks(5);
    setStrength("still", 10, 0);
    frame();
    // While editing, not even a collision entry is recorded, and the strength stays at 10.
    EXPECT_EQ(number("#collisions"), 0);
    EXPECT_EQ(number("objects.world.still.strength"), 10);
}

TEST_F(ContactsTest, TheFilter) {
    struct Case {
        const char* setup;
        bool collide;
    } cases[] = {
        {"", true},
        {"setCollisionEnabled('a', false)", false},
        {"setObjectParameter('a', 15, 1); setMaterial('b', 'immovable')", false},
        {"setObjectParameter('b', 15, 1); setMaterial('a', 'kovachar_tev')", false},
        {"setObjectParameter('a', 15, 1); setObjectParameter('b', 15, 1)", false},
        {"setObjectParameter('a', 15, 1); setMaterial('b', 'wood')", true},
        {"setObjectParameter('a', 16, 1)", true},
        {"setObjectParameter('a', 16, 1); createCircle('b', '', 0, 0, 1, 1, 0, 0, true, true, 0)",
         false},
        {"setObjectParameter('b', 16, 1); createCircle('a', '', 0, 0, 1, 1, 0, 0, true, true, 0)",
         false},
    };
    for (const Case& c : cases) {
        // ShouldCollide is called on the fixtures directly, so the two boxes need not touch.
        run("createBox('a', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)");
        run("createBox('b', '', 5, 0, 1, 1, 1, 0, 0, true, false, 0)");
        run(c.setup);
        b2Fixture* a = body("a")->GetFixtureList();
        b2Fixture* b = body("b")->GetFixtureList();
        // Both orders are checked: the filter's answer must not depend on which fixture comes
        // first.
        EXPECT_EQ(game->ShouldCollide(a, b), c.collide) << c.setup;
        EXPECT_EQ(game->ShouldCollide(b, a), c.collide) << c.setup;
    }
}

// The physics library rebuilds the contacts of a body whose type changes;
// objects that touch already must not hit again.
TEST_F(ContactsTest, AChangeOfBodyTypeDoesNotHitTwice) {
    createGround();
    run("createBox('bottom', '', 0, 9.35, 1, 1, 1, 0.5, 0, true, false, 0)");
    run("createBox('top', '', 0, 8.2, 1, 1, 1, 0.5, 0, true, false, 0)");
    // Sixty frames let the stack land and fall asleep; the ASSERT checks that it did.
    for (int i = 0; i < 60; ++i) frame();
    ASSERT_FALSE(body("top")->IsAwake());
    // Drops the landing collisions, so only those caused by the changes would count.
    run("collisions = {}");
    for (const char* change :
         {"setStatic('top', true)", "setStatic('top', false)", "setObjectParameter('bottom', 2, 0)",
          "setObjectParameter('bottom', 2, 1)"}) {
        run(change);
        // Three frames after each change give rebuilt contacts the chance to report.
        for (int i = 0; i < 3; ++i) frame();
    }
    EXPECT_EQ(number("#collisions"), 0);
    EXPECT_NEAR(body("top")->GetPosition().y, 8.2f, 0.1f);
}

TEST_F(ContactsTest, AnErrorInACallbackReachesTheCallerAndTheWorldGoesOn) {
    run("blockCollision = function() _G.error('collision failed') end");
    collideBlocks(5);
    // frameError returns the message that escaped the step.
    const std::string message = frameError();
    EXPECT_NE(message.find("collision failed"), std::string::npos) << message;
    // The step must leave the world unlocked, since the createBox and frames that follow rely on
    // it.
    EXPECT_FALSE(game->world()->IsLocked());
    run("blockCollision = function() end");
    // 'hit' is removed so the old pair does not collide again while the world is checked.
    run("createBox('after', '', 5, 0, 1, 1, 1, 0, 0, true, false, 0); removeObject('hit')");
    EXPECT_NO_THROW(frame());
    EXPECT_NO_THROW(frame());
}

TEST_F(ContactsTest, TheWorldCannotBeChangedInsideACallback) {
    // What the natives fuzz target calls between its inputs, as a native.
    lua_State* lua = app->luaState()->luaState();
    // Adds renewWorld to the game's Lua table as a C closure holding the GameLua pointer as
    // upvalue 1, then pops the table.
    lua::LuaState::pushTable(lua, game);
    lua_pushlightuserdata(lua, game);
    lua_pushcclosure(
        lua,
        [](lua_State* L) {
            // A C++ exception is caught here and raised again through lua_error, so it does not
            // unwind through Lua's C frames.
            try {
                static_cast<GameLua*>(lua_touserdata(L, lua_upvalueindex(1)))->renewWorld();
                return 0;
            } catch (const std::exception& e) {
                lua_pushstring(L, e.what());
            }
            // lua_error does not return; the return only satisfies the closure's signature.
            return lua_error(L);
        },
        1);
    lua_setfield(lua, -2, "renewWorld");
    lua_pop(lua, 1);
    const char* calls[] = {
        "renewWorld()",
        "createBox('x', '', 5, 0, 1, 1, 1, 0, 0, true, false, 0)",
        "createCircle('x', '', 5, 0, 1, 1, 0, 0, true, false, 0)",
        "removeObject(a)",
        "setPosition(a, 3, 3)",
        "setStatic(a, true)",
        "setCollisionEnabled(a, false)",
        "createJoint({type = 0, name = 'j', end1 = a, end2 = b, x1 = 0, y1 = 0, x2 = 0, y2 = 0})",
        "destroyAllJoints()",
    };
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        // a and b in the callback are the names of the colliding pair.
        run(std::string("blockCollision = function(a, b) ") + call + " end");
        collideBlocks(5);
        const std::string message = frameError();
        EXPECT_NE(message.find("the physics world cannot be changed inside a collision callback"),
                  std::string::npos)
            << message;
        // Two bodies left shows the call changed nothing before it was refused.
        EXPECT_EQ(game->world()->GetBodyCount(), 2);
        run("blockCollision = function() end; removeObject('still'); removeObject('hit')");
    }
}

TEST_F(ContactsTest, ARenewedWorldPlaysAsANewOne) {
    // Which body of a pair the callbacks name first follows the physics
    // world's proxy numbers, which a world that had bodies gives out in
    // another order: the same play must give the same collisions again.
    const auto play = [this] {
        run("collisions = {}");
        createGround();
        for (int i = 0; i < 6; ++i) {
            // x runs -0.7, 0, 0.7 twice over; y falls from 8.5 to 2.5 in steps of 1.2, so the
            // boxes land on one another.
            const std::string x = std::to_string(0.7 * (i % 3) - 0.7);
            const std::string y = std::to_string(8.5 - 1.2 * i);
            run("createBox('b" + std::to_string(i) + "', '', " + x + ", " + y +
                ", 1, 1, 1, 0.5, 0, true, false, 0)");
        }
        for (int i = 0; i < 40; ++i) frame();
        std::string played;
        // The order of the a-b names is what differs between a fresh world and a reused one.
        for (int i = 1; i <= number("#collisions"); ++i)
            played += text("collisions[" + std::to_string(i) + "].a") + "-" +
                      text("collisions[" + std::to_string(i) + "].b") + " ";
        for (int i = 0; i < 6; ++i) {
            const b2Vec2 at = body("b" + std::to_string(i))->GetPosition();
            // Positions go in with six decimals, so the replay must also match to that precision.
            played += std::to_string(at.x) + "," + std::to_string(at.y) + " ";
        }
        return played;
    };
    const std::string first = play();
    // Without at least one pair the comparison at the end would prove nothing.
    ASSERT_NE(first.find('-'), std::string::npos);
    // Removed in an order other than the order of creation, so the freed proxy numbers are not
    // simply handed back in sequence.
    for (const char* name : {"b4", "ground", "b1", "b5", "b0", "b2", "b3"})
        run(std::string("removeObject('") + name + "')");
    game->renewWorld();
    // The renewed world must hold no bodies, proxies, render objects or world table before the
    // replay.
    EXPECT_EQ(game->world()->GetBodyCount(), 0);
    EXPECT_EQ(game->world()->GetProxyCount(), 0);
    EXPECT_TRUE(game->renderObjects().empty());
    EXPECT_TRUE(boolean("objects.world == nil"));
    EXPECT_EQ(play(), first);
}

}  // namespace
