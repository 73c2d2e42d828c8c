// Themes: their layers read from the block table, the tiles of each layer
// under the view, scrolling, and the theme sprites.

#include "DrawingSupport.h"

#include <cmath>
#include <string>

namespace {

class ThemesTest : public DrawingTest {
protected:
    void SetUp() override {
        DrawingTest::SetUp();
        // The level loader publishes the block table; these tests fill it.
        game->setTable("blockTable", game->blockTable());
        run("blockTable.themes = {hills = {"
            "  skyColor = {r = 300, g = 20.7, b = -4}, groundColor = {r = 255, g = 0, b = 127.5},"
            "  bgLayers = {{'far', 'tile_bg', 0.5, 1, 2}, {'near', 'tile_bg'}},"
            "  fgLayers = {{'grass', 'tile_fg', 1, 2, 0}}}}");
    }

    // A theme of one background layer.
    void oneLayer(float parallax, float scale) {
        run("blockTable.themes.one = {bgLayers = {{'only', 'tile_bg', " + std::to_string(parallax) +
            ", " + std::to_string(scale) + ", 0}}}; setTheme('one')");
    }
};

TEST_F(ThemesTest, SetThemeReadsTheLayersWithTheirDefaults) {
    run("setTheme('hills')");
    ASSERT_EQ(game->backgroundLayers().size(), 2u);
    ASSERT_EQ(game->foregroundLayers().size(), 1u);
    const GameLua::ThemeLayerData& far = game->backgroundLayers()[0];
    EXPECT_EQ(far.name, "far");
    EXPECT_EQ(far.sprite, "tile_bg");
    EXPECT_EQ(far.parallax, 0.5f);
    EXPECT_EQ(far.speed, 2.f);
    EXPECT_EQ(far.width, 32);
    EXPECT_EQ(far.pivotX, 0);
    const GameLua::ThemeLayerData& near = game->backgroundLayers()[1];
    EXPECT_EQ(near.parallax, 1.f);
    EXPECT_EQ(near.scale, 1.f);
    EXPECT_EQ(near.speed, 0.f);
    const GameLua::ThemeLayerData& grass = game->foregroundLayers()[0];
    EXPECT_EQ(grass.scale, 2.f);
    EXPECT_EQ(grass.height, 8);
    EXPECT_EQ(grass.pivotY, 0);

    // The sky is the background colour, each part clamped to 0..255.
    run("drawBackgroundNative()");
    EXPECT_EQ(game->getBGColor(), 0xFF1400u);
}

TEST_F(ThemesTest, AThemeThatCannotBeDrawnIsRefusedWhole) {
    run("setTheme('hills')");
    EXPECT_NE(error("setTheme('none')").find("there is no theme named \"none\""),
              std::string::npos);
    run("blockTable.themes.broken = {bgLayers = {{'a', 'tile_bg'}, {'b', 'not loaded'}}}");
    EXPECT_NE(error("setTheme('broken')").find("\"not loaded\", which is not a loaded sprite"),
              std::string::npos);
    EXPECT_EQ(game->backgroundLayers().size(), 2u);
    EXPECT_EQ(game->backgroundLayers()[0].name, "far");
}

TEST_F(ThemesTest, TilesCoverTheScreenAtTheLayersParallax) {
    const struct {
        float tx, ty, parallax, scale, zoom;
    } cases[] = {
        {0, -200, 0.5f, 1, 1},        {20, -200, 0.5f, 1, 1}, {-75, -100, 1, 1.5f, 2},
        {1000, -300, 0.25f, 1, 0.5f}, {13, -50, 2, 0.5f, 1},
    };
    for (const auto& c : cases) {
        oneLayer(c.parallax, c.scale);
        game->setTopLeft(c.tx, c.ty);
        game->setWorldScale(c.zoom);
        context->clearDraws();
        run("drawBackgroundNative()");
        const std::vector<Quad> tiles = quads();
        const std::string label = std::to_string(c.tx) + " " + std::to_string(c.parallax) + " " +
                                  std::to_string(c.scale) + " " + std::to_string(c.zoom);
        ASSERT_FALSE(tiles.empty()) << label;
        const float span = 32.f * c.scale * c.zoom;
        EXPECT_LE(tiles.front().left, 0.f) << label;
        // The last tile starts before the edge; its fraction of a unit may
        // fall short of it.
        EXPECT_GE(tiles.back().right, 480.f - c.scale * c.zoom) << label;
        for (size_t i = 0; i < tiles.size(); ++i) {
            EXPECT_NEAR(tiles[i].width(), span, 0.01f) << label;
            if (i > 0) {
                EXPECT_NEAR(tiles[i].left, tiles[i - 1].right, 0.01f) << label;
            }
            // The pattern moves with the view times the parallax.
            const float turns = (tiles[i].left + c.tx * c.parallax * c.zoom) / span;
            EXPECT_NEAR(turns, std::round(turns), 1e-3f)
                << label << " tile " << i << " at " << tiles[i].left;
            // The pivot (the tile's bottom) sits on the ground line.
            EXPECT_NEAR(tiles[i].bottom, -c.ty * c.zoom, 0.01f) << label;
            EXPECT_NEAR(tiles[i].height(), 16.f * c.scale * c.zoom, 0.01f) << label;
        }
    }
}

TEST_F(ThemesTest, DrawLayerDrawsOnWholeUnitsWithoutParallax) {
    run("setTheme('hills'); setTopLeft(20, -200)");
    run("drawLayer(3)");  // one past the three layers: the first again
    std::vector<Quad> tiles = quads();
    ASSERT_FALSE(tiles.empty());
    // The view's whole movement, not half of it as the layer's parallax
    // would have it, and on whole pixels.
    for (const Quad& tile : tiles) {
        EXPECT_NEAR(tile.left, std::round(tile.left), 1e-3f);
        EXPECT_NEAR(std::fmod(tile.left + 20.f + 320.f, 32.f), 0.f, 0.01f);
    }
    for (const char* call :
         {"drawLayer(6)", "drawLayer(-1)",
          "createThemeSprite('s', 'deco', 0, "
          "0, 1, 1, 0, 3, 0, false)",
          "removeThemeSprite('s', 7)", "modifyThemeSprite('s', 0, 0, 1, 1, 0, 9)",
          "setThemeSprite('s', 'deco', -2)"})
        EXPECT_NE(error(call).find("there is no layer"), std::string::npos) << call;
}

TEST_F(ThemesTest, TheForegroundFillsTheGroundBelowItsFirstLayer) {
    run("setTheme('hills'); setTopLeft(0, -150); setWorldScale(1)");
    run("drawForegroundNative()");
    const std::vector<Quad> drawn = quads();
    ASSERT_FALSE(drawn.empty());
    // The first layer's bottom: (8 - 0) * 2 below the ground line.
    EXPECT_NEAR(drawn[0].top, 166.f, 0.01f);
    EXPECT_NEAR(drawn[0].bottom, 321.f, 0.01f);
    const gr::RecordingContext::Draw& fill = context->draws().front();
    ASSERT_FALSE(fill.colors.empty());
    EXPECT_EQ(fill.colors[0].x, 255.f);
    EXPECT_EQ(fill.colors[0].z, 127.f);
    EXPECT_NEAR(drawn[1].top, 150.f, 0.01f);
    EXPECT_NEAR(drawn[1].height(), 16.f, 0.01f);

    // Without foreground layers the ground starts at the ground line.
    context->clearDraws();
    run("blockTable.themes.bare = {}; setTheme('bare'); drawForegroundNative()");
    const std::vector<Quad> bare = quads();
    ASSERT_EQ(bare.size(), 1u);
    EXPECT_NEAR(bare[0].top, 150.f, 0.01f);
}

TEST_F(ThemesTest, TilingEndsAtAnyZoom) {
    run("setTheme('hills')");
    // At zoom 0 the tiles never reach the edge: nothing is tiled.
    run("setWorldScale(0); drawBackgroundNative(); drawForegroundNative(); drawLayer(0)");
    EXPECT_EQ(quads().size(), 1u) << "only the ground fill";
    // Far out, the count of tiles is bounded.
    context->clearDraws();
    run("setWorldScale(0.0000001); drawLayer(0)");
    EXPECT_LE(quads().size(), 4096u);
}

TEST_F(ThemesTest, LayersScrollWhilePhysicsRunsOrWhenForced) {
    run("setTheme('hills')");
    run("updateBackgroundAndForegroundScrollingNative(0.5, false)");
    EXPECT_EQ(game->backgroundLayers()[0].offset, 0.f) << "physics is off";
    run("updateBackgroundAndForegroundScrollingNative(0.5, true)");
    // 2 pixels a 60th of a second for half a second, modulo 32 / 0.5.
    EXPECT_FLOAT_EQ(game->backgroundLayers()[0].offset, 60.f);
    run("updateBackgroundAndForegroundScrollingNative(0.1, true)");
    EXPECT_NEAR(game->backgroundLayers()[0].offset, std::fmod(72.f, 64.f), 1e-4f);
    EXPECT_EQ(game->backgroundLayers()[1].offset, 0.f) << "no speed";

    run("setEditing(true); setPhysicsEnabled(true)");
    run("updateBackgroundAndForegroundScrollingNative(0.1, false)");
    EXPECT_NEAR(game->backgroundLayers()[0].offset, 8.f, 1e-4f) << "editing needs force";
}

TEST_F(ThemesTest, ThemeSpritesDriftWrapAndSpin) {
    run("setTheme('hills')");
    run("createThemeSprite('cloud', 'deco', 10, -20, 1, 1, 0, 0, -1, false)");
    run("createThemeSprite('cloud', 'deco', 50, -20, 1, 1, 0, 0.9, 0, true)");
    run("createThemeSprite('bush', 'deco', 5, 0, 1, 1, 0, 2, 0, false)");
    ASSERT_EQ(game->backgroundLayers()[0].sprites.size(), 2u);
    ASSERT_EQ(game->foregroundLayers()[0].sprites.size(), 1u);

    // Only in the background, only while physics runs and nothing is edited:
    // 2 / 1 * 0.5 a frame to the left.
    run("drawBackgroundNative()");
    EXPECT_EQ(game->backgroundLayers()[0].sprites[0].x, 10.f);
    run("setPhysicsEnabled(true); drawBackgroundNative()");
    EXPECT_EQ(game->backgroundLayers()[0].sprites[0].x, 9.f);
    run("modifyThemeSprite('cloud', -31.5, -20, 2, 2, 1, 0)");
    run("drawBackgroundNative()");
    // Past a layer width to the left, it comes back three widths on.
    EXPECT_EQ(game->backgroundLayers()[0].sprites[0].x, -32.5f + 96.f);
    EXPECT_EQ(game->backgroundLayers()[0].sprites[0].scaleX, 2.f);
    run("drawForegroundNative()");
    EXPECT_EQ(game->foregroundLayers()[0].sprites[0].x, 5.f);

    // The spin turns the angle, kept in [0, 2 pi).
    run("rotateThemeSprites(2)");
    EXPECT_NEAR(game->backgroundLayers()[0].sprites[0].angle, 1.f - 2.f + 6.2831853f, 1e-5f);
    run("setThemeSprite('cloud', 'box_red', 0); removeThemeSprite('cloud', 0)");
    ASSERT_EQ(game->backgroundLayers()[0].sprites.size(), 1u);
    EXPECT_TRUE(game->backgroundLayers()[0].sprites[0].flipped);
    EXPECT_EQ(game->backgroundLayers()[0].sprites[0].spriteName, "deco");
}

TEST_F(ThemesTest, ThemeSpritesDrawAtTheirLayersParallax) {
    run("setTheme('hills'); setTopLeft(40, -100)");
    run("createThemeSprite('sun', 'deco', 100, -50, 1, 1, 0, 0, 0, false)");
    run("createThemeSprite('moon', 'deco', 100, -50, 1, 1, 0, 0, 0, true)");
    run("drawBackgroundNative()");
    const std::vector<Quad> drawn = quads();
    // The two sprites follow the first layer's tiles.
    int found = 0;
    for (const Quad& q : drawn) {
        if (std::fabs(q.width() - 8.f) > 0.01f) continue;
        // Half the view's movement: 100 - 40 * 0.5, and mirrored.
        EXPECT_NEAR(std::fabs(q.centreX()), 80.f, 0.01f);
        EXPECT_NEAR(q.centreY(), 50.f, 0.01f);
        ++found;
    }
    EXPECT_EQ(found, 2);
}

}  // namespace
