// The drawing natives against the recording context: what is drawn, where
// and in which order; the trajectory store; the aiming aid's dots; colours,
// render states and the wrapping of texts.

#include "DrawingSupport.h"

#include <gr/RenderState2D.h>

#include <box2d/box2d.h>

#include <cmath>
#include <vector>

namespace {

TEST_F(DrawingTest, ObjectsDrawByZThenCreationOrderAtTwentyPixelsAUnit) {
    run("createBox('a', 'box_red', 5, 5, 1, 1, 0, 0, 0, true, false, 2)");
    run("createBox('b', 'box_green', 10, 5, 1, 1, 0, 0, 0, true, false, 1)");
    run("createBox('c', 'box_red', 15, 5, 1, 1, 0, 0, 0, true, false, 2)");
    run("createBox('d', 'box_green', 20, 5, 1, 1, 0, 0, 0, true, false, -3)");
    run("drawGameNative()");
    std::vector<Quad> drawn = quads();
    ASSERT_EQ(drawn.size(), 4u);
    // At 20 pixels a unit the boxes sit at x = 100, 200, 300 and 400; sorted by z (d at −3, b at
    // 1, then a and c at 2 in creation order), they come out as 400, 200, 100, 300.
    const float order[] = {400, 200, 100, 300};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(drawn[i].centreX(), order[i], 0.01f) << i;
        EXPECT_NEAR(drawn[i].centreY(), 100.f, 0.01f) << i;
        EXPECT_NEAR(drawn[i].width(), 16.f, 0.01f) << i;
    }

    // The view: the top-left point in world pixels, then the zoom.
    context->clearDraws();
    run("setTopLeft(60, 20); setWorldScale(1.25); drawGameNative()");
    drawn = quads();
    ASSERT_EQ(drawn.size(), 4u);
    // drawn[2] is 'a', at world pixel (100, 100): (100 − 60) × 1.25 = 50 and (100 − 20) × 1.25 =
    // 100, and its 16-pixel width becomes 20.
    EXPECT_NEAR(drawn[2].centreX(), 1.25f * (100.f - 60.f), 0.01f);
    EXPECT_NEAR(drawn[2].centreY(), 1.25f * (100.f - 20.f), 0.01f);
    EXPECT_NEAR(drawn[2].width(), 20.f, 0.01f);
}

TEST_F(DrawingTest, TrajectoriesAreDrawnOnceBeforeTheFirstControllableObject) {
    // Two switches return to the first group, as NewTrajectoriesSwitchGroups shows, so the points
    // added next go into group 0.
    run("startNewTrajectory(); startNewTrajectory()");
    run("addToTrajectory(1, 10, 10); addToTrajectory(1, 20, 10); addToTrajectory(2, 30, 10)");
    run("addPuffToTrajectory(3, 40, 10)");
    run("createBox('plain', 'box_red', 5, 5, 1, 1, 0, 0, 0, true, false, 0)");
    run("drawGameNative()");
    // With no controllable or animated object the trajectories are not drawn, and only the box's
    // quad is recorded.
    EXPECT_EQ(quads().size(), 1u) << "no object is controllable or animated";

    context->clearDraws();
    run("createBox('c1', 'box_green', 10, 5, 1, 1, 0, 0, 0, true, true, 1)");
    run("createBox('c2', 'box_green', 12, 5, 1, 1, 0, 0, 0, true, true, 2)");
    run("drawGameNative()");
    const std::vector<Quad> drawn = quads();
    // Seven quads: 'plain' (z 0), then the four trajectory quads just before c1, then c1 and c2;
    // they come before c1 only, not before c2 again.
    ASSERT_EQ(drawn.size(), 7u);
    EXPECT_NEAR(drawn[0].centreX(), 100.f, 0.01f);
    // Each list restarts at the first trail sprite; puffs are their own.
    const float xs[] = {10, 20, 30, 40};
    // List 2's point restarts at u = 0 like list 1's first, and the puff's sprite sits further
    // along the sheet.
    const float us[] = {0.f, 4.f / 64.f, 0.f, 12.f / 64.f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(drawn[1 + i].centreX(), xs[i], 0.01f) << i;
        EXPECT_NEAR(drawn[1 + i].centreY(), 10.f, 0.01f) << i;
        EXPECT_NEAR(drawn[1 + i].u, us[i], 1e-4f) << i;
    }
    EXPECT_NEAR(drawn[5].centreX(), 200.f, 0.01f);
    EXPECT_NEAR(drawn[6].centreX(), 240.f, 0.01f);

    // An animated object counts as a controllable one.
    context->clearDraws();
    // Parameter 1 set to 1 animates 'plain', which is then enough for the trajectories to be
    // drawn: four quads plus the box.
    run("removeObject('c1'); removeObject('c2'); setObjectParameter('plain', 1, 1)");
    run("drawGameNative()");
    EXPECT_EQ(quads().size(), 5u);
}

TEST_F(DrawingTest, NewTrajectoriesSwitchGroupsAndListNumbersAreChecked) {
    run("addToTrajectory(1, 1, 1)");
    EXPECT_EQ(game->trajectoryPoints(0).size(), 1u);
    // The first switch takes the second group and keeps the first.
    run("startNewTrajectory(); addToTrajectory(3, 2, 2); addPuffToTrajectory(1.5, 3, 3)");
    // After one switch the index is 3; list 3 then stores at 3 + 3 − 1 = 5, and the puff for 1.5
    // lands at 3, as list 1 does.
    EXPECT_EQ(game->trajectoryIndex(), 3);
    EXPECT_EQ(game->trajectoryPoints(0).size(), 1u);
    EXPECT_EQ(game->trajectoryPoints(5).size(), 1u);
    EXPECT_EQ(game->trajectoryPuffs(3).size(), 1u);
    // Switching back to group 0 empties its lists, while group 3's point is kept.
    run("startNewTrajectory()");
    EXPECT_EQ(game->trajectoryIndex(), 0);
    EXPECT_TRUE(game->trajectoryPoints(0).empty());
    EXPECT_EQ(game->trajectoryPoints(5).size(), 1u);

    for (const char* call : {"addToTrajectory(0, 1, 1)", "addToTrajectory(4, 1, 1)",
                             "addPuffToTrajectory(-1, 1, 1)", "addPuffToTrajectory(0/0, 1, 1)"})
        EXPECT_NE(error(call).find("the list number must be 1, 2 or 3"), std::string::npos) << call;
    // No list holds more than its single valid entry, so each rejected call stored nothing.
    for (int list = 0; list < GameLua::TRAJECTORY_LISTS; ++list)
        EXPECT_LE(game->trajectoryPoints(list).size() + game->trajectoryPuffs(list).size(), 1u);
}

// The dots' centres in pixels as the ballistic formula puts them.
std::vector<std::pair<float, float>> expectedDots(double x0, double y0, double vx, double vy,
                                                  double ptw) {
    std::vector<std::pair<float, float>> dots;
    const double gs = 20.0 / 900.0;
    for (int k = 0; k < 15; ++k) {
        const double t = 0.2 * k;
        // The 1e-6 keeps floor from dropping a whole step when 0.2k × 30 comes out a hair under an
        // integer in floating point; q is the fraction of the step, used to interpolate between
        // steps n and n + 1.
        const double n = std::floor(t * 30.0 + 1e-6), q = t * 30.0 - n;
        auto x = [&](double m) { return x0 + m * vx / 30.0; };
        // After m steps of 1/30 s, the velocity moves m × v/30 and gravity adds 20/900 per step,
        // summed as m(m + 1)/2 step by step.
        auto y = [&](double m) { return y0 + m * vy / 30.0 + gs * m * (m + 1.0) / 2.0; };
        dots.emplace_back(static_cast<float>((x(n) + (x(n + 1) - x(n)) * q) * ptw),
                          static_cast<float>((y(n) + (y(n + 1) - y(n)) * q) * ptw));
    }
    return dots;
}

TEST_F(DrawingTest, TheAimingAidDrawsFifteenDotsAlongTheBallisticPath) {
    // Five pixels a unit keep the whole path of 2.8 s on the screen.
    run("rubberBandPos = {x = 5, y = 12}; physicsToWorld = 5; g_sight_lance_animation = 0");
    // At 5 pixels a unit the last dot, at t = 2.8 s, stays on the screen; the default render state
    // leaves the world position unchanged.
    run("setRenderState(0, 0, 1, 1); drawSightLanceNative(6, -20)");
    const std::vector<Quad> drawn = quads();
    ASSERT_EQ(drawn.size(), 15u);
    const auto expected = expectedDots(5, 12, 6, -20, 5);
    for (int k = 0; k < 15; ++k) {
        EXPECT_NEAR(drawn[k].centreX(), expected[k].first, 0.05f) << k;
        EXPECT_NEAR(drawn[k].centreY(), expected[k].second, 0.05f) << k;
        // Smaller towards the end of the path.
        EXPECT_NEAR(drawn[k].width(), 4.f * (1.f - 0.2f * k / 3.f), 0.01f) << k;
    }

    // Under a scrolled and zoomed view the dots stay where the view puts
    // the path, and the render state is given back.
    context->clearDraws();
    // With translation (−20, 10) and scale 2, a dot at (x, y) shows at (2(x − 20), 2(y + 10)): the
    // translation is applied first, then the scale.
    run("setRenderState(-20, 10, 2, 2); drawSightLanceNative(6, -20)");
    const std::vector<Quad> viewed = quads();
    ASSERT_GE(viewed.size(), 4u);
    EXPECT_NEAR(viewed[3].centreX(), 2.f * (expected[3].first - 20.f), 0.05f);
    EXPECT_NEAR(viewed[3].centreY(), 2.f * (expected[3].second + 10.f), 0.05f);
    const gr::RenderState2D& state = context->getRenderState2D();
    EXPECT_EQ(state.translation.x, -20.f);
    EXPECT_EQ(state.scale.y, 2.f);
}

TEST_F(DrawingTest, AClampedVelocityGivesTheSameDots) {
    run("rubberBandPos = {x = 5, y = 12}; physicsToWorld = 2; g_sight_lance_animation = 0");
    auto dots = [&](const std::string& call) {
        context->clearDraws();
        run("setRenderState(0, 0, 1, 1); " + call);
        return quads();
    };
    // The cap is 30 times the largest translation per step (2 by default).
    const double length = std::sqrt(1200.0 * 1200.0 + 100.0 * 100.0);
    const std::vector<Quad> fast = dots("drawSightLanceNative(1200, -100)");
    const std::vector<Quad> capped =
        dots("drawSightLanceNative(" + std::to_string(60.0 * 1200.0 / length) + ", " +
             std::to_string(-60.0 * 100.0 / length) + ")");
    ASSERT_EQ(fast.size(), 15u);
    ASSERT_EQ(capped.size(), 15u);
    for (int k = 0; k < 15; ++k) {
        EXPECT_NEAR(fast[k].centreX(), capped[k].centreX(), 0.01f) << k;
        EXPECT_NEAR(fast[k].centreY(), capped[k].centreY(), 0.01f) << k;
    }
    // The cap follows the translation the game sets.
    run("setMaxTranslation(1)");
    const std::vector<Quad> slow = dots("drawSightLanceNative(100, 0)");
    const std::vector<Quad> thirty = dots("drawSightLanceNative(30, 0)");
    ASSERT_EQ(slow.size(), 15u);
    EXPECT_NEAR(slow[14].centreX(), thirty[14].centreX(), 0.01f);
    // With a cap of 30, both velocities fly at 30 units a second: after 2.8 s, x = (5 + 84) × 2 =
    // 178 pixels.
    EXPECT_NEAR(slow[14].centreX(), (5.f + 30.f * 2.8f) * 2.f, 0.1f);
}

TEST_F(DrawingTest, ColoursArePackedUnsigned) {
    const struct {
        float r, g, b, a;
        unsigned argb;
    } cases[] = {
        {1, 0, 0.5f, 1, 0xFFFF007Fu},
        {0, 0, 0, 0, 0x00000000u},
        {1, 1, 1, 1, 0xFFFFFFFFu},
        // Out of range, a component spills into its neighbours.
        {2, 0, 0, 0, 0x01FE0000u},
        {0, 0, 0, 2, 0xFE000000u},
        {0, 0, -0.004f, 0, 0xFFFFFFFFu},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GameLua::packColor(c.r, c.g, c.b, c.a), c.argb)
            << c.r << " " << c.g << " " << c.b << " " << c.a;

    run("setRenderState(100, 100); drawRect(1, 0, 0.5, 1, 10, 10, 50, 30, false)");
    context->flush();
    ASSERT_FALSE(context->draws().empty());
    const gr::RecordingContext::Draw& rect = context->draws().back();
    ASSERT_FALSE(rect.colors.empty());
    // The recorded vertex colours are on the 0..255 scale, not 0..1.
    EXPECT_EQ(rect.colors[0].x, 255.f);
    EXPECT_EQ(rect.colors[0].y, 0.f);
    EXPECT_EQ(rect.colors[0].z, 127.f);
    EXPECT_EQ(rect.colors[0].w, 255.f);
    Quad placed = drawnQuads(*context).back();
    // Not kept (false), the rect ignores the translation of 100 and lies at 10..50 across and
    // 10..30 down.
    EXPECT_NEAR(placed.left, 10.f, 0.01f);
    EXPECT_NEAR(placed.bottom, 30.f, 0.01f);
    // Kept, the render state moves it.
    run("setRenderState(100, 100); drawRect(0, 0, 0, 1, 10, 10, 50, 30, true)");
    context->flush();
    placed = drawnQuads(*context).back();
    EXPECT_NEAR(placed.left, 110.f, 0.01f);

    // drawLine2D takes its colour already on the 0..255 scale and records it as given.
    run("drawLine2D(10, 10, 100, 10, 2, 255, 0, 127, 200)");
    context->flush();
    const gr::RecordingContext::Draw& line = context->draws().back();
    ASSERT_FALSE(line.colors.empty());
    EXPECT_EQ(line.colors[0].x, 255.f);
    EXPECT_EQ(line.colors[0].z, 127.f);
    EXPECT_EQ(line.colors[0].w, 200.f);

    // The textured rectangle starts from the default state (the back ends
    // draw nothing for it).
    run("setRenderState(5, 5, 2, 2); drawTexturedRect('box_red', 0, 0, 10, 10, false)");
    // After drawTexturedRect the state is the default again: no translation, scale 1.
    EXPECT_EQ(context->getRenderState2D().translation.x, 0.f);
    EXPECT_EQ(context->getRenderState2D().scale.x, 1.f);
}

TEST_F(DrawingTest, SetRenderStateTakesTwoToEightNumbers) {
    const struct {
        const char* call;
        float tx, sx, angle, pivotX, alpha;
    } cases[] = {
        {"setRenderState(1, 2)", 1, 1, 0, 0, 1},
        {"setRenderState(1, 2, 9)", 1, 1, 0, 0, 1},
        {"setRenderState(1, 2, 3, 4)", 1, 3, 0, 0, 1},
        {"setRenderState(1, 2, 3, 4, 0.5)", 1, 3, 0.5f, 0, 1},
        {"setRenderState(1, 2, 3, 4, 0.5, 9)", 1, 3, 0.5f, 0, 1},
        {"setRenderState(1, 2, 3, 4, 0.5, 6, 7)", 1, 3, 0.5f, 6, 1},
        {"setRenderState(1, 2, 3, 4, 0.5, 6, 7, 0.25)", 1, 3, 0.5f, 6, 0.25f},
    };
    for (const auto& c : cases) {
        context->setRenderState2D(gr::RenderState2D());
        run(c.call);
        const gr::RenderState2D& s = context->getRenderState2D();
        EXPECT_EQ(s.translation.x, c.tx) << c.call;
        EXPECT_EQ(s.translation.y, 2.f) << c.call;
        EXPECT_EQ(s.scale.x, c.sx) << c.call;
        EXPECT_EQ(s.angle, c.angle) << c.call;
        // The rotation matrix is built from the angle, with m01 = sin and m10 = −sin.
        EXPECT_FLOAT_EQ(s.rotation.m00, std::cos(c.angle)) << c.call;
        EXPECT_FLOAT_EQ(s.rotation.m01, std::sin(c.angle)) << c.call;
        EXPECT_FLOAT_EQ(s.rotation.m10, -std::sin(c.angle)) << c.call;
        EXPECT_EQ(s.pivot.x, c.pivotX) << c.call;
        EXPECT_EQ(s.alphaFactor, c.alpha) << c.call;
    }
    // A wrong count is the script's error, not the end of the game.
    EXPECT_NE(error("setRenderState(1)").find("setRenderState takes 2 to 8 numbers, not 1"),
              std::string::npos);
    EXPECT_NE(error("setRenderState(1, 2, 3, 4, 5, 6, 7, 8, 9)").find("not 9"), std::string::npos);
    EXPECT_NE(error("setRenderState(1, 'x')").find("Excepted type NUMBER"), std::string::npos);
}

TEST_F(DrawingTest, ClipTextWrapsAtBreakCharacters) {
    const std::string zeroWidthSpace = "\xE2\x80\x8B";
    const struct {
        std::string text;
        float limit;
        std::vector<std::string> lines;
        float widest;
    } cases[] = {
        {"ab cd ef", 55, {"ab cd", "ef"}, 50},
        {"ab cd\nef", 100, {"ab cd", "ef"}, 50},
        {"a\n\nb", 100, {"a", "", "b"}, 10},
        {"abc-defgh", 60, {"abc-", "defgh"}, 50},
        {"abc" + zeroWidthSpace + "defg", 60, {"abc", "defg"}, 40},
        {"abcdefghij kl", 45, {"abcd", "efgh", "ij", "kl"}, 40},
        // Narrower than one character: one a line, and an end.
        {"abc", 5, {"a", "b", "c"}, 10},
        {"", 100, {}, 0},
    };
    for (const auto& c : cases) {
        game->setString("source", c.text);
        game->setNumber("limit", c.limit);
        run("clipText('no such set', source, limit)");
        ASSERT_EQ(number("#clippedText.lines"), static_cast<double>(c.lines.size())) << c.text;
        for (size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(text("clippedText.lines[" + std::to_string(i + 1) + "]"), c.lines[i])
                << c.text << " line " << i + 1;
        EXPECT_EQ(number("clippedText.widestLine"), c.widest) << c.text;
    }
    // A text of the localised set.
    run("clipText('TEXTS_BASIC', 'MENU_PLAY', 25)");
    // The localised text is split at 25 pixels, two characters of 10 each.
    EXPECT_EQ(text("clippedText.lines[1]"), "Pl");
    EXPECT_EQ(text("clippedText.lines[2]"), "ay");

    // Without a font, clipText raises a script error instead of measuring.
    run("res.releaseFont('font')");
    EXPECT_NE(error("clipText('no such set', 'ab', 100)").find("No font is set"),
              std::string::npos);
}

TEST_F(DrawingTest, ObjectsWithoutASpriteAreSkippedAndReleasedSheetsStillDraw) {
    run("createBox('nothing', 'not loaded', 5, 5, 1, 1, 0, 0, 0, true, true, 0)");
    run("createBox('pair', 'pair2', 10, 5, 1, 1, 0, 0, 0, true, false, 1)");
    run("createBox('red', 'box_red', 15, 5, 1, 1, 0, 0, 0, true, false, 2)");
    run("drawGameNative()");
    // 'nothing' draws no quad; the composite draws two and 'red' one.
    EXPECT_EQ(quads().size(), 3u);

    // The records hold what they draw: releasing the sets and sheets the
    // scripts loaded does not pull it from under them.
    context->clearDraws();
    run("res.releaseSpriteSheet('drawing'); res.releaseCompoSpriteSet('drawing')");
    run("drawGameNative()");
    std::vector<Quad> drawn = quads();
    ASSERT_EQ(drawn.size(), 3u);
    // The composite at world x = 10 draws its parts at 200 and 220, and 'red' at 300, after their
    // sheets were released.
    EXPECT_NEAR(drawn[0].centreX(), 200.f, 0.01f);
    EXPECT_NEAR(drawn[1].centreX(), 220.f, 0.01f);
    EXPECT_NEAR(drawn[2].centreX(), 300.f, 0.01f);

    // A sprite name that names nothing leaves the record without one.
    context->clearDraws();
    // After the release 'box_red' no longer resolves, so 'red' loses its sprite and only the
    // composite's two parts are drawn.
    run("setSprite('red', 'box_red'); drawGameNative()");
    EXPECT_EQ(quads().size(), 2u);
}

TEST_F(DrawingTest, CompositeSpritesDrawTheirPartsAroundTheirOrigin) {
    run("setRenderState(0, 0); drawCompoSprite('pair2', 100, 50)");
    std::vector<Quad> drawn = quads();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_NEAR(drawn[0].centreX(), 100.f, 0.01f);
    EXPECT_NEAR(drawn[1].centreX(), 120.f, 0.01f);
    // The green part at (20, 0) adds only to x: (120, 50).
    EXPECT_NEAR(drawn[1].centreY(), 50.f, 0.01f);

    // Turned a quarter, the second part swings below the origin.
    context->clearDraws();
    run("setRenderState(0, 0, 1, 1, _G.math.pi / 2); drawCompoSprite('pair2', 100, 50)");
    drawn = quads();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_NEAR(drawn[1].centreX(), 100.f, 0.01f);
    // A quarter turn maps the offset (20, 0) to (0, 20), giving (100, 70).
    EXPECT_NEAR(drawn[1].centreY(), 70.f, 0.01f);

    context->clearDraws();
    // An unknown composite draws nothing and raises no error.
    run("drawCompoSprite('no such composite', 1, 2)");
    EXPECT_TRUE(quads().empty());
}

}  // namespace
