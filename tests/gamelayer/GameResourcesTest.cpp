/*
 * Checks how objects made from Lua get their sprites, composite sprites and textures from the
 * resource registry, and how they keep drawing after their sheet is released. SetUp starts the
 * game. Each test then runs script text and compares the pointers an object holds with what the
 * registry returns for the same name.
 */
#include "GameTest.h"

#include <game/LuaResources.h>

// The game's objects take what they draw from the resource registry that the
// start-up assets of the test script filled (a sprite sheet, a composite set
// and the basic texts).
class GameResourcesTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        start();
    }

    // This is the registry the app's resource holder keeps. Tests compare an object's pointers
    // against its lookups by name, so a null object pointer and a failed lookup compare equal.
    game::Resources& resources() { return app->resources()->getResources(); }
};

TEST_F(GameResourcesTest, ObjectsFindTheirSpritesAndComposites) {
    // The second argument names the sprite. 'red' is a plain sprite and 'pair' is a composite. An
    // unknown name leaves the object with no sprite instead of raising an error, because run would
    // otherwise throw and end the test.
    run("createBox('box', 'red', 0, 0, 1, 1, 1, 0, 0, true, false, 0)"
        " createCircle('ball', 'pair', 0, 0, 1, 1, 0, 0, true, false, 0)"
        " createBox('plain', 'no-such-sprite', 0, 0, 1, 1, 1, 0, 0, true, false, 0)");
    EXPECT_EQ(object("box")->sprite.ptr(), resources().getSprite("red"));
    EXPECT_FALSE(object("box")->isComposite);
    EXPECT_TRUE(object("ball")->isComposite);
    EXPECT_EQ(object("ball")->compoSprite.ptr(), resources().getCompoSprite("pair"));
    EXPECT_EQ(object("plain")->sprite.ptr(), nullptr);

    // Here the sprite is a field of the description table, next to the block's materials, shapes
    // and fixtures, not a positional argument.
    run("blockDef = { materials = { stone = { density = 1, restitution = 0, friction = 0 } },"
        " shapes = { square = { {x = -0.5, y = -0.5}, {x = 0.5, y = -0.5}, {x = 0.5, y = 0.5},"
        " {x = -0.5, y = 0.5} } }, fixtures = { { shape = 'square', material = 'stone' } } }"
        " createBlock({name = 'wall', sprite = 'green', block = blockDef, x = 0, y = 0, w = 1,"
        " h = 1, collision = true, controllable = false, z_order = 0})");
    EXPECT_EQ(object("wall")->sprite.ptr(), resources().getSprite("green"));
}

TEST_F(GameResourcesTest, APolygonTakesItsSpriteFromTheSheetOfThatName) {
    // A capture makes a sheet whose one sprite has the sheet's name.
    run("res.captureSprite('shot')");
    // The {0} and {1} markers are filled by plain find-and-replace in the lambda. Each marker is
    // three characters long, which is why replace takes the length 3.
    const std::string polygon =
        "clearVertices() addVertex(0, 0) addVertex(1, 0) addVertex(0, 1)"
        " createPolygon('{0}', '{1}', 0, 0, 1, 1, 1, 0, 0, true, false, 0)";
    auto create = [&](const std::string& name, const std::string& sprite) {
        std::string code = polygon;
        code.replace(code.find("{0}"), 3, name);
        code.replace(code.find("{1}"), 3, sprite);
        run(code);
    };
    create("cut", "shot");
    EXPECT_EQ(object("cut")->sprite.ptr(), resources().getSprite("shot"));
    // This log line is written when a polygon's sprite lookup fails. Its absence shows that the
    // sheet named 'shot' supplied the sprite.
    EXPECT_FALSE(log.has("Sprite not found: shot"));
    // A registered sprite without a sheet of its name is not a polygon's.
    create("bare", "red");
    EXPECT_EQ(object("bare")->sprite.ptr(), nullptr);
    EXPECT_TRUE(log.has("Sprite not found: red"));
    // A composite name still makes a polygon composite, unlike a plain sprite that has no sheet of
    // its own name.
    create("compound", "pair");
    EXPECT_TRUE(object("compound")->isComposite);
}

TEST_F(GameResourcesTest, SpritesAndTexturesChangeByName) {
    run("createBox('box', 'red', 0, 0, 1, 1, 1, 0, 0, true, false, 0)");
    // isComposite follows the last name set: a composite name sets it and a plain name clears it.
    run("setSprite('box', 'pair')");
    EXPECT_TRUE(object("box")->isComposite);
    EXPECT_EQ(object("box")->compoSprite.ptr(), resources().getCompoSprite("pair"));
    run("setSprite('box', 'blue')");
    EXPECT_FALSE(object("box")->isComposite);
    EXPECT_EQ(object("box")->sprite.ptr(), resources().getSprite("blue"));
    // setTexture takes a sheet name and the object holds that sheet's image. An unknown sheet
    // raises an error whose text begins with the message, so find returns 0.
    run("setTexture('box', 'sheet')");
    EXPECT_EQ(object("box")->texture.ptr(), resources().getSpriteSheet("sheet")->getImage());
    EXPECT_EQ(error("setTexture('box', 'nothing')")
                  .find("setTexture: there is no sprite sheet named \"nothing\""),
              0u);
}

TEST_F(GameResourcesTest, RecordsKeepWhatTheyDrawWhenTheirSheetGoes) {
    run("createBox('box', 'red', 0, 0, 1, 1, 1, 0, 0, true, false, 0)"
        " createBox('tower', 'pair', 0, 0, 1, 1, 1, 0, 0, true, false, 0)"
        " setTexture('tower', 'sheet')");
    // After both releases the registry no longer finds 'red'. The box's sprite pointer is still
    // non-null and its sheet is null.
    run("res.releaseCompoSpriteSet('compos') res.releaseSpriteSheet('sheet')");
    EXPECT_EQ(resources().getSprite("red"), nullptr);
    game::Sprite* sprite = object("box")->sprite.ptr();
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->getSheet(), nullptr);
    // Both still draw from the images they hold.
    context->clearDraws();
    sprite->draw(context.ptr(), 0, 0, game::Anchor());
    object("tower")->compoSprite->draw(context.ptr(), 0, 0, game::Anchor());
    context->flush();
    EXPECT_FALSE(context->draws().empty());
    // The tower's texture is still the released sheet's image, 64 pixels wide.
    EXPECT_EQ(object("tower")->texture->width(), 64);
}
