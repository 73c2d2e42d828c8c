// Particles: emission with its caps and limits, the lists they go to, their
// life under the updates, and where they are drawn.

#include "DrawingSupport.h"
#include "Particles.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

double s_fixed = 0.5;
double fixedRandom() {
    return s_fixed;
}

class ParticlesTest : public DrawingTest {
protected:
    void SetUp() override {
        DrawingTest::SetUp();
        s_fixed = 0.5;
        particles()->setRandomSource(&fixedRandom);
        // Straight down at 10 units a second, for a second, at scale 1.
        run("particleTable.particles.dot = {sprites = {'spark'}, lifeTime = 1,"
            "  minVel = 10, maxVel = 10, minAngleEmitter = 90, maxAngleEmitter = 90,"
            "  minScaleBegin = 1, maxScaleBegin = 1, minScaleEnd = 1, maxScaleEnd = 1}");
    }

    Particles* particles() { return game->particles(); }
    void add(float count, float x = 0, float y = -10, int layer = 1, bool skipLimits = true) {
        run("_G.particles.addParticles('dot', " + std::to_string(count) + ", " + std::to_string(x) +
            ", " + std::to_string(y) + ", 0, 0, 0, " + std::to_string(layer) + ", " +
            (skipLimits ? "true" : "false") + ")");
    }
};

TEST_F(ParticlesTest, EmissionIsHalvedPastFortyAndCappedAtOneHundredTwentyFive) {
    const struct {
        std::vector<std::pair<float, size_t>> steps;  // count added, live after
    } cases[] = {
        {{{20, 20}, {30, 35}}},
        {{{100, 50}, {100, 100}, {100, 125}}},
        {{{2.5f, 3}}},
        {{{0, 0}, {-3, 0}}},
    };
    for (const auto& c : cases) {
        run("_G.particles.clearGameParticlesNative()");
        for (const auto& step : c.steps) {
            add(step.first);
            EXPECT_EQ(particles()->gameParticles().size(), step.second) << step.first;
        }
    }
}

TEST_F(ParticlesTest, LayersPickTheListAndLimitsDropParticlesOutside) {
    add(2, 0, -10, 0);
    add(3, 0, -10, 2);
    add(4, 0, -10, 7);
    EXPECT_EQ(particles()->menuParticles().size(), 2u);
    EXPECT_EQ(particles()->levelParticles().size(), 3u);
    EXPECT_EQ(particles()->gameParticles().size(), 4u);
    EXPECT_EQ(particles()->levelParticles()[0].layer, 2);
    // A level particle whose draw is above one half takes layer 1.
    s_fixed = 0.75;
    add(1, 0, -10, 2);
    EXPECT_EQ(particles()->levelParticles().back().layer, 1);

    run("_G.particles.clearGameParticlesNative(); setParticleSystemLimits(0, 100)");
    add(5, -50, -10, 1, false);
    add(5, 150, -10, 1, false);
    EXPECT_TRUE(particles()->gameParticles().empty());
    add(5, 50, -10, 1, false);
    add(5, -50, -10, 1, true);
    EXPECT_EQ(particles()->gameParticles().size(), 10u);
    // The level limits of the physics step set them too.
    run("setLevelLimits(-100, 0, 0, 0)");
    add(5, 50, -10, 1, false);
    EXPECT_EQ(particles()->gameParticles().size(), 10u);
}

TEST_F(ParticlesTest, UpdatesAgeMoveAndRemoveParticles) {
    run("particleTable.particles.dot.gravityY = 20");
    add(1, 0, -10, 1);
    add(1, 0, 5, 1);  // below the ground line: gone at the next update
    add(1, 0, 5, 0);  // menu particles stay below it
    particles()->setLevelLimits(-1000, 1000);
    particles()->updateGameParticles(0.1f, context.ptr());
    particles()->updateMenuParticles(0.1f, context.ptr());
    ASSERT_EQ(particles()->gameParticles().size(), 1u);
    const ParticleData& p = particles()->gameParticles()[0];
    EXPECT_NEAR(p.vy, 12.f, 1e-4f);
    EXPECT_NEAR(p.y, -10.f + 1.2f, 1e-4f);
    EXPECT_NEAR(p.age, 0.1f, 1e-6f);
    // Menu particles move in proportion to the screen: 320 / 768.
    ASSERT_EQ(particles()->menuParticles().size(), 1u);
    EXPECT_NEAR(particles()->menuParticles()[0].y, 5.f + 1.2f * 320.f / 768.f, 1e-4f);

    // Past their life they go.
    particles()->updateGameParticles(1.f, context.ptr());
    EXPECT_TRUE(particles()->gameParticles().empty());

    // The game's update advances them while physics runs.
    add(1, 0, -10, 1);
    run("setPhysicsEnabled(true)");
    frame();
    ASSERT_EQ(particles()->gameParticles().size(), 1u);
    EXPECT_GT(particles()->gameParticles()[0].age, 0.f);
}

TEST_F(ParticlesTest, LifeDrivesFramesAndScale) {
    run("particleTable.particles.anim = {sprites = {'box_red', 'box_green', 'arrow', 'mask'},"
        "  animation = 'lifeTime', lifeTime = 1, minScaleBegin = 1, maxScaleBegin = 1,"
        "  minScaleEnd = 3, maxScaleEnd = 3, scaleBackAndForth = true}");
    run("_G.particles.addParticles('anim', 1, 0, -10, 0, 0, 0, 1, true)");
    particles()->setLevelLimits(-1000, 1000);
    // Ages 0.2, 0.3, 0.45, 0.7 and 0.99 of a life of 1 in four frames.
    const struct {
        float dt;
        const char* sprite;
    } steps[] = {
        {0.2f, "box_red"}, {0.1f, "box_green"}, {0.15f, "box_green"},
        {0.25f, "arrow"},  {0.29f, "mask"},
    };
    for (const auto& step : steps) {
        particles()->updateGameParticles(step.dt, context.ptr());
        ASSERT_EQ(particles()->gameParticles().size(), 1u);
        const ParticleData& p = particles()->gameParticles()[0];
        EXPECT_EQ(p.spriteName, step.sprite) << p.age;
        // Half a sine: up to the end scale and back to the begin scale.
        EXPECT_NEAR(p.scale, 1.f + 2.f * std::sin(3.14159265f * p.age), 1e-4f) << p.age;
    }
    EXPECT_LT(particles()->gameParticles()[0].scale, 1.1f);
}

TEST_F(ParticlesTest, DefinitionsAreReadOnceAndCheckedWhenMissing) {
    EXPECT_NE(error("_G.particles.addParticles('none', 1, 0, 0, 0, 0, 0, 1, true)")
                  .find("there is no particle definition \"none\""),
              std::string::npos);
    run("particleTable.particles.bare = {lifeTime = 1}");
    run("_G.particles.addParticles('bare', 3, 0, -10, 0, 0, 0, 1, true)");
    EXPECT_TRUE(particles()->gameParticles().empty());
    EXPECT_TRUE(log.has("Particle definition bare has no sprites"));

    // A changed definition takes effect only after the cache is cleared.
    add(1);
    run("particleTable.particles.dot.lifeTime = 5");
    add(1);
    EXPECT_EQ(particles()->gameParticles().back().lifeTime, 1.f);
    run("_G.particles.clearParticleCache()");
    EXPECT_TRUE(particles()->gameParticles().empty());
    add(1);
    EXPECT_EQ(particles()->gameParticles().back().lifeTime, 5.f);
}

TEST_F(ParticlesTest, TheMenuScaleIsAboveZeroAndBelowAHundred) {
    for (const char* call :
         {"setMenuParticlesScale(0)", "setMenuParticlesScale(100)", "setMenuParticlesScale(-1)"})
        EXPECT_NE(error(call).find("must be above 0 and below 100"), std::string::npos) << call;
    run("setMenuParticlesScale(2.5)");
    EXPECT_EQ(particles()->menuScale(), 2.5f);
}

TEST_F(ParticlesTest, ParticlesDrawAtTheirLayerUnderTheView) {
    run("setTopLeft(10, -100); setWorldScale(2)");
    add(1, 30, -20, 1);
    add(1, 30, -20, 2);
    add(1, 30, 20, 0);
    run("drawGameNative()");
    std::vector<Quad> drawn = quads();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_NEAR(drawn[0].centreX(), 2.f * (30.f - 10.f), 0.01f);
    EXPECT_NEAR(drawn[0].centreY(), 2.f * (-20.f + 100.f), 0.01f);
    EXPECT_NEAR(drawn[0].width(), 8.f, 0.01f);

    // Layer 2: twice the size and twice as far from the view's corner.
    context->clearDraws();
    run("drawLevelParticlesNative(2.7); drawLevelParticlesNative(1)");
    drawn = quads();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_NEAR(drawn[0].centreX(), 4.f * (30.f - 10.f), 0.01f);
    EXPECT_NEAR(drawn[0].width(), 16.f, 0.01f);
    EXPECT_EQ(context->getRenderState2D().scale.x, 1.f) << "the default state again";

    // Menu particles: the menu scale, under the caller's translation.
    context->clearDraws();
    run("setMenuParticlesScale(2); setRenderState(5, 0); drawMenuParticlesNative()");
    drawn = quads();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_NEAR(drawn[0].centreX(), 30.f + 2.f * 5.f, 0.01f);
    EXPECT_NEAR(drawn[0].width(), 8.f, 0.01f);

    // Switched off, in-game particles are not drawn.
    context->clearDraws();
    run("enableInGameParticlesNative(false); drawGameNative(); drawLevelParticlesNative(2)");
    EXPECT_TRUE(quads().empty());
}

}  // namespace
