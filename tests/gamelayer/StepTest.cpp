// The per-frame update: fixed steps, recorded states and interpolation, the
// export of object state, the objects' own behaviour, rolling sounds and the
// translation cap.

#include "GameTest.h"
#include "PositionHash.h"
#include "TestDevice.h"

#include <cmath>

namespace {

class StepTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        start();
        run("setLevelLimits(-100, -100, 100, 0); setPhysicsEnabled(true)");
        // Each step's position of the object 'p', as the step left it.
        run("stepY = {}; local remove = removeBlocks;"
            "removeBlocks = function() if objects.world and objects.world.p then local x, y = "
            "getWorldPoint('p', 0, 0);"
            "stepY[#stepY + 1] = y end remove() end");
    }

    float stepY(int step) {
        return static_cast<float>(number("stepY[" + std::to_string(step) + "]"));
    }
    int steps() { return static_cast<int>(number("#stepY")); }
};

TEST_F(StepTest, ADroppedBoxComesToRestAndSleepsAfterAQuarterSecond) {
    createGround();
    run("createBox('box', '', 0, 7, 1, 1, 1, 0.5, 0, true, false, 0)");
    b2Body* box = body("box");
    int still = 0;
    int frames = 0;
    while (box->IsAwake() && frames < 300) {
        frame();
        ++frames;
        const bool slow = box->GetLinearVelocity().Length() < b2_linearSleepTolerance &&
                          std::fabs(box->GetAngularVelocity()) < b2_angularSleepTolerance;
        still = slow ? still + 1 : 0;
        if (box->IsAwake()) {
            EXPECT_TRUE(boolean("hasAwakeObjects"));
        }
    }
    ASSERT_FALSE(box->IsAwake());
    // Asleep in the eighth still step of 1/30 s: 8/30 s is the first count
    // past 0.25 s.
    EXPECT_EQ(still, 8);
    EXPECT_NEAR(box->GetPosition().y, 9.35f, 0.1f);
    EXPECT_NEAR(number("objects.world.box.y"), box->GetPosition().y, 0.01);
    EXPECT_FALSE(boolean("objects.world.box.frozen == true"));
    frame();
    frame();
    EXPECT_FALSE(boolean("hasAwakeObjects"));
    EXPECT_FALSE(boolean("hasMovingObjects"));
}

TEST_F(StepTest, OnlyTheLastTwoStepsOfAFrameAreRecorded) {
    run("createBox('p', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)");
    GameLua::RenderObjectData* p = object("p");
    frame(0.12f);
    ASSERT_EQ(steps(), 3);
    // The two states hold the second and the third step, whichever is newer.
    const float a = p->states[0].y;
    const float b = p->states[1].y;
    EXPECT_FLOAT_EQ(std::min(a, b), stepY(2));
    EXPECT_FLOAT_EQ(std::max(a, b), stepY(3));
    EXPECT_NEAR(game->timeAccumulator(), 0.02f, 1e-6f);

    // 0.02 s on a remainder of 0.02 s: one step, recorded.
    frame(0.02f);
    ASSERT_EQ(steps(), 4);
    EXPECT_FLOAT_EQ(std::max(p->states[0].y, p->states[1].y), stepY(4));
    EXPECT_FLOAT_EQ(std::min(p->states[0].y, p->states[1].y), stepY(3));
}

TEST_F(StepTest, DrawnPositionsInterpolateBetweenSteps) {
    run("createBox('p', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)");
    frame(STEP);
    frame(STEP);
    ASSERT_EQ(steps(), 2);
    ASSERT_EQ(game->timeAccumulator(), 0.f);
    // An empty accumulator draws the older state.
    EXPECT_FLOAT_EQ(object("p")->drawY, stepY(1));
    EXPECT_FLOAT_EQ(number("objects.world.p.y"), stepY(1));
    frame(STEP / 2.f);
    ASSERT_EQ(steps(), 2);
    EXPECT_FLOAT_EQ(object("p")->drawY, 0.5f * (stepY(1) + stepY(2)));
}

TEST_F(StepTest, AnglesInterpolateAcrossPi) {
    run("createBox('p', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)");
    GameLua::RenderObjectData* p = object("p");
    p->states[0].angle = 3.1f;
    p->states[1].angle = -3.1f;
    frame(STEP / 2.f);
    EXPECT_NEAR(std::fabs(p->drawAngle), 3.1416f, 1e-3f);
}

TEST_F(StepTest, FrozenOnceBelowTheGroundLine) {
    run("createBox('p', '', 0, 19, 1, 1, 1, 0, 0, true, false, 0)");
    frame();
    EXPECT_FALSE(boolean("objects.world.p.frozen == true"));
    for (int i = 0; i < 20 && !boolean("objects.world.p.frozen == true"); ++i) frame();
    EXPECT_TRUE(boolean("objects.world.p.frozen"));
    EXPECT_GT(object("p")->drawY, 20.f);
    run("setPosition('p', 0, 0)");
    frame();
    EXPECT_TRUE(boolean("objects.world.p.frozen"));
}

TEST_F(StepTest, AFallenCharacterStandsUp) {
    createGround();
    run("createCircle('c', '', 0, 9.4, 0.5, 1, 0.5, 0, true, false, 0)");
    run("setRotation('c', _G.math.pi / 2); setObjectParameter('c', 1, 1);"
        "setObjectParameter('c', 14, 1)");
    frame();
    EXPECT_TRUE(object("c")->standingUp);
    EXPECT_EQ(text("animations[1]"), "c:getting_up");
    frame();
    EXPECT_NEAR(body("c")->GetAngularVelocity(), -2.f, 0.1f);
    for (int i = 0; i < 60 && object("c")->standingUp; ++i) frame();
    EXPECT_FALSE(object("c")->standingUp);
    float a = std::fmod(body("c")->GetAngle(), 6.2831855f);
    if (a < 0) a += 6.2831855f;
    EXPECT_TRUE(a < 0.1f || a > 6.183f) << a;
    EXPECT_EQ(body("c")->GetAngularVelocity(), 0.f);
}

TEST_F(StepTest, AWobbleFadesOut) {
    createGround();
    run("createBox('p', '', 0, 9.4, 1, 1, 1, 0.5, 0, true, false, 0)");
    GameLua::RenderObjectData* p = object("p");
    p->wobbling = true;
    p->wobbleStartAmplitude = 0.5f;
    p->wobbleGain = 1.f;
    p->wobbleSpeed = 1.f;
    frame(0.49f);
    EXPECT_TRUE(p->wobbling);
    EXPECT_NEAR(p->wobbleAmplitude, 0.255f, 1e-5f);
    EXPECT_NE(p->scaleX, 1.f);
    EXPECT_NEAR(p->scaleX - 1.f, -(p->scaleY - 1.f), 1e-6f);
    frame(0.49f);
    EXPECT_FALSE(p->wobbling);
    EXPECT_EQ(p->wobbleStartAmplitude, 0.f);
}

// The level the output plays, read from the last frame of what it rendered.
int lastLevel(const std::vector<int16_t>& rendered) {
    return rendered.empty() ? -99999 : rendered.back();
}

TEST_F(StepTest, RollingSoundsReachTheOutput) {
    // An output made now plays into a device the test reads; the wood sound
    // is a constant level of 8000 on track 2, there at half volume.
    audiotest::Loopback loopback;
    run("res.createAudioOutput(2, 16, 44100); res.setTrackVolume(0.5, 2)");
    for (const char* sound : {"wood_rolling", "rock_rolling", "light_rolling"})
        run(std::string("res.createAudio('audio/") + sound + ".wav', '" + sound + "', false)");
    run("settings.audioEnabled = true");
    app->activateAudio(true);

    // Spinning in the air, with nothing to slow it down. A box never rolls.
    run("createCircle('ball', '', 0, -50, 2, 100, 0.5, 0, true, false, 0); setMaterial('ball', "
        "'wood')");
    run("createBox('box', '', 5, -50, 1, 1, 1, 0.5, 0, true, false, 0); setMaterial('box', "
        "'rock')");
    run("setAngularVelocity('ball', 5); setAngularVelocity('box', 5)");
    frame();
    EXPECT_TRUE(boolean("res.isAudioPlaying('wood_rolling')"));
    EXPECT_FALSE(boolean("res.isAudioPlaying('rock_rolling')"));
    // Loud enough to be capped at full volume.
    EXPECT_NEAR(lastLevel(loopback.render(10)), 4000, 3);

    // Slower, at about a quarter: |w| x radius / 400 x mass, as the step
    // left w.
    const float mass = body("ball")->GetMass();
    run("setAngularVelocity('ball', " + std::to_string(0.25f * 400.f / (2.f * mass)) + ")");
    frame();
    const float volume = std::fabs(body("ball")->GetAngularVelocity()) * 2.f / 400.f * mass;
    ASSERT_GT(volume, 0.2f);
    ASSERT_LT(volume, 0.3f);
    EXPECT_NEAR(lastLevel(loopback.render(10)), 8000 * volume * 0.5f, 3);
    EXPECT_TRUE(boolean("res.isAudioPlaying('wood_rolling')"));

    run("setPhysicsEnabled(false)");
    frame();
    EXPECT_FALSE(boolean("res.isAudioPlaying('wood_rolling')"));
    EXPECT_NEAR(lastLevel(loopback.render(10)), 0, 3);
}

// A configuration that fails leaves the game without an output: it plays
// nothing, and asks nothing of the output it lacks.
TEST_F(StepTest, WithoutAnOutputNothingSounds) {
    EXPECT_NE(error("res.createAudioOutput(3, 16, 44100)"), "");
    ASSERT_EQ(output(), nullptr);
    run("settings.audioEnabled = true");
    app->activateAudio(true);
    run("createCircle('ball', '', 0, -50, 2, 100, 0.5, 0, true, false, 0); setMaterial('ball', "
        "'wood'); setAngularVelocity('ball', 5)");
    frame();
    run("setPhysicsEnabled(false)");
    frame();
    app->keyDown(framework::App::KEY_VOLUME_UP);
    frame();
    app->activateAudio(false);
    EXPECT_FALSE(boolean("res.isAudioPlaying('wood_rolling')"));
}

TEST_F(StepTest, WithPhysicsOffNothingMoves) {
    run("createBox('p', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)");
    frame();
    run("setPhysicsEnabled(false); hasMovingObjects = 'kept'; hasAwakeObjects = 'kept'");
    const float y = body("p")->GetPosition().y;
    const double updates = number("updates");
    app->touchBegan({7, 10, 20});
    frame();
    EXPECT_EQ(body("p")->GetPosition().y, y);
    EXPECT_EQ(text("hasMovingObjects"), "kept");
    EXPECT_EQ(text("hasAwakeObjects"), "kept");
    EXPECT_EQ(number("updates"), updates + 1);
    EXPECT_EQ(number("touches['7'].y"), 20);
    EXPECT_FALSE(boolean("isPhysicsEnabled()"));
}

TEST_F(StepTest, AMovingObjectNeedsItsWorldTable) {
    run("createBox('p', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0); objects.world.p = nil");
    const std::string message = frameError();
    EXPECT_NE(message.find("Tried to get value p from table"), std::string::npos) << message;
}

// The walk remembers where each table keeps what it writes; scripts that
// change the tables between frames must still find x and y written and a
// lost world entry named. A collection turns removed keys into dead ones.
TEST_F(StepTest, TheExportFollowsTablesThatScriptsChange) {
    run("createBox('p', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0); keep = objects.world.p");
    auto exported = [this](const std::string& after) {
        EXPECT_EQ(object("p")->drawX, static_cast<float>(number("objects.world.p.x"))) << after;
        EXPECT_EQ(object("p")->drawY, static_cast<float>(number("objects.world.p.y"))) << after;
    };
    auto collect = [this] { lua_gc(app->luaState()->luaState(), LUA_GCCOLLECT, 0); };
    for (int i = 0; i < 3; ++i) frame();
    exported("three frames");
    const struct {
        const char* code;
        bool collected;
    } changes[] = {
        {"objects.world.p.x = nil", false},
        {"objects.world.p.y = nil", true},
        {"for i = 1, 200 do objects.world.p['k' .. i] = i end", false},
        {"for i = 1, 200 do objects.world.p['k' .. i] = nil end", true},
        {"for i = 1, 3000 do objects.world['w' .. i] = {} end", false},
        {"objects.world = {p = keep}", true},
    };
    for (const auto& change : changes) {
        run(change.code);
        if (change.collected) collect();
        frame();
        exported(change.code);
    }
    for (const char* lost : {"objects.world.p = 5", "objects.world.p = nil"}) {
        run("objects.world.p = keep");
        frame();
        run(lost);
        collect();
        const std::string message = frameError();
        EXPECT_NE(message.find("Tried to get value p from table"), std::string::npos)
            << lost << ": " << message;
    }
}

TEST_F(StepTest, ObjectsRemovedDuringTheWalkAreSafe) {
    run("createBox('a', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)");
    run("createBox('b', '', 3, 0, 1, 1, 1, 0, 0, true, false, 0)");
    run("setObjectParameter('a', 13, 1); setObjectParameter('b', 13, 1)");
    run("selectObjectAnimation = function(name) removeObject('a'); removeObject('b');"
        "createBox('c', '', 6, 0, 1, 1, 1, 0, 0, true, false, 0) end");
    frame();
    EXPECT_EQ(object("a"), nullptr);
    EXPECT_EQ(object("b"), nullptr);
    EXPECT_NE(object("c"), nullptr);
    frame();
}

TEST_F(StepTest, TheWalkGoesInNameOrderAndFollowsObjectsMadeAgain) {
    for (const char* name : {"c", "a", "b"})
        run(std::string("createBox('") + name + "', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0);" +
            "setObjectParameter('" + name + "', 13, 1)");
    run("order = ''; selectObjectAnimation = function(name) order = order .. name end");
    frame();
    EXPECT_EQ(text("order"), "abc");
    // A new object under an old name, and a world entry replaced by another
    // table: the walk still finds both.
    run("removeObject('b'); createBox('b', '', 5, 0, 1, 1, 1, 0, 0, true, false, 0);"
        "objects.world.c = {}; order = ''");
    frame();
    EXPECT_EQ(text("order"), "ac");
    EXPECT_NEAR(number("objects.world.b.x"), 5.0, 0.01);
    EXPECT_EQ(object("b")->drawX, static_cast<float>(number("objects.world.b.x")));
}

TEST_F(StepTest, TheTranslationCap) {
    run("createCircle('p', '', 0, 0, 0.5, 1, 0, 0, true, false, 0); setVelocity('p', 90, 0)");
    frame();
    EXPECT_NEAR(body("p")->GetPosition().x, 2.f, 1e-4f);
    EXPECT_NEAR(body("p")->GetLinearVelocity().Length(), 60.f, 1e-3f);

    run("setMaxTranslation(4); setVelocity('p', 90, 0)");
    frame();
    EXPECT_NEAR(body("p")->GetPosition().x, 5.f, 1e-4f);
    EXPECT_NEAR(body("p")->GetLinearVelocity().x, 90.f, 1e-3f);

    run("setMaxTranslation(0.5)");
    EXPECT_FLOAT_EQ(b2_maxTranslation, 0.5f);
    EXPECT_FLOAT_EQ(b2_maxTranslationSquared, 0.25f);

    for (const char* bad : {"0", "-1", "0/0", "1/0", "3e38", "10001", "0.0001"}) {
        EXPECT_NE(error(std::string("setMaxTranslation(") + bad + ")")
                      .find("setMaxTranslation: the translation must be a number from 0.001 to "
                            "10000"),
                  std::string::npos)
            << bad;
        EXPECT_FLOAT_EQ(b2_maxTranslation, 0.5f);
    }
}

// Every body's last position after a pyramid settled, bit for bit: a build
// setting that changes results (fused multiply-adds, fast math) would make a
// level play out differently. A deliberate change to the physics records the
// new value.
TEST_F(StepTest, APyramidSettlesWhereItAlwaysDid) {
    run("setMaxTranslation(2);"
        "createBox('ground', '', 0, 0.5, 1000, 1, 0, 0.2, 0, true, false, 0);"
        "for r = 0, 14 do for i = 0, 14 - r do createBox('b' .. r .. '_' .. i, '',"
        "  (i - (15 - r) / 2) * 1.05, -0.5 - r, 1, 1, 1, 0.2, 0, true, false, 1) end end");
    for (int i = 0; i < 300; ++i) frame();
    PositionHash hash;
    for (const b2Body* b = game->world()->GetBodyList(); b; b = b->GetNext())
        hash.add(b->GetPosition().x, b->GetPosition().y, b->GetAngle());
    EXPECT_EQ(hash.value(), 0x9ef7bf22c00e3450ull);
}

}  // namespace
