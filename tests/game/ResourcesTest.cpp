/*
 * Tests Resources as a registry keyed by base names, covering sprite sheets, composite sets,
 * fonts, text sets, captured sprites, the load queue and audio calls made without an output. SetUp
 * gives each test a fresh RecordingContext and a Resources rooted at "res". The context records
 * loaded files, draws and captures, so tests check side effects through it rather than through the
 * screen. errorOf turns a throwing callable into its message, so expected error texts compare as
 * plain strings. An empty string in a case table means the call returned normally.
 */
#include "GameTestSupport.h"

#include <game/Resources.h>
#include <gr/RenderState2D.h>
#include <io/IOException.h>

#include "ChunkWriter.h"
#include "RecordingContext.h"

#include <gtest/gtest.h>

#include <functional>

namespace game {
namespace {

// Returns what() of any std::exception the callable throws, or "" when it returns normally.
// Exceptions not derived from std::exception pass through to the test.
std::string errorOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

class ResourcesTest : public ::testing::Test {
protected:
    // The bundle must be in use before any file is read. The context is made first because
    // Resources is built on it. setPath("res") makes names such as "sheet.spr" resolve under res,
    // which is why imageLoads looks for "res/images/sheet.png".
    void SetUp() override {
        test::useBundle();
        context = new gr::RecordingContext();
        resources = new Resources(context.ptr());
        resources->setPath("res");
    }

    // Counts exact matches of the path in the context's load log, so a forced reload of the same
    // sheet shows up as a second entry: 1 after the first load, 2 after a reload.
    int imageLoads(const std::string& image) const {
        int n = 0;
        for (const std::string& file : context->loadedFiles()) n += file == image;
        return n;
    }

    lang::Ptr<gr::RecordingContext> context;
    lang::Ptr<Resources> resources;
};

// A fresh registry has locale "en_EN", no current font, a clip rectangle spanning -10000 to 10000
// on both axes, an empty queue and no sprites by any name.
TEST_F(ResourcesTest, StartsEmptyWithItsDefaults) {
    EXPECT_EQ(resources->getLocale(), "en_EN");
    EXPECT_EQ(resources->getCurrentFont(), nullptr);
    EXPECT_TRUE(resources->getClipRect() == gr::Rect(-10000, -10000, 10000, 10000));
    EXPECT_EQ(resources->queueSize(), 0);
    EXPECT_EQ(resources->getSprite("red"), nullptr);
}

TEST_F(ResourcesTest, TheNameRegistryFollowsTheLastContainerLoaded) {
    Resources& r = *resources;
    // Both sheets define red, and only sheet defines green, so red resolves to other from the
    // start.
    SpriteSheet* sheet = r.createSpriteSheet("sheet.spr", false);
    SpriteSheet* other = r.createSpriteSheet("other.spr", false);
    struct Step {
        const char* what;
        std::function<void()> action;
        const char* name;
        // 0 not registered, 1 a sprite of `sheet`, 2 of `other`, 3 a composite
        int expected;
    };
    CompoSpriteSet* compos = nullptr;
    // Each step's action runs before its checks and state carries over to the next step, so the
    // table only holds in this order. Releasing a container erases every name it defined, even
    // where another loaded container also holds that name. The registry does not fall back to the
    // other container.
    const Step steps[] = {
        {"two sheets define red: the later wins", [] {}, "red", 2},
        {"only the first defines green", [] {}, "green", 1},
        {"a composite set defines yellow after the sheet",
         [&] { compos = r.createCompoSpriteSet("compos.cmp", false); }, "yellow", 3},
        {"releasing the first sheet erases red though the second holds it",
         [&] { r.releaseSpriteSheet("sheet"); }, "red", 0},
        {"and erases green", [] {}, "green", 0},
        {"reloading the second sheet takes yellow back",
         [&] { other = r.createSpriteSheet("other.spr", true); }, "yellow", 2},
        {"releasing the set erases yellow though it names the sheet's sprite now",
         [&] { r.releaseCompoSpriteSet("compos"); }, "yellow", 0},
        {"red is the second sheet's again after its reload", [] {}, "red", 2},
    };
    for (const Step& step : steps) {
        step.action();
        Sprite* sprite = r.getSprite(step.name);
        CompoSprite* compo = r.getCompoSprite(step.name);
        // Case 0 wants neither a sprite nor a composite, and no sheet found under the name. Cases
        // 1 and 2 check which sheet owns the name, and that the sprite's own back pointer agrees
        // with it. Case 3 wants only a composite from compos.
        switch (step.expected) {
            case 0:
                EXPECT_FALSE(sprite || compo) << step.what;
                EXPECT_EQ(r.findSpriteSheet(step.name), nullptr) << step.what;
                break;
            case 1:
            case 2:
                ASSERT_TRUE(sprite) << step.what;
                EXPECT_EQ(r.findSpriteSheet(step.name), step.expected == 1 ? sheet : other)
                    << step.what;
                EXPECT_EQ(sprite->getSheet(), r.findSpriteSheet(step.name)) << step.what;
                EXPECT_EQ(compo, nullptr) << step.what;
                break;
            case 3:
                EXPECT_EQ(sprite, nullptr) << step.what;
                ASSERT_TRUE(compo) << step.what;
                EXPECT_EQ(r.findCompoSpriteSet(step.name), compos) << step.what;
                EXPECT_EQ(r.findSpriteSheet(step.name), nullptr) << step.what;
                break;
        }
    }
}

// Containers are keyed by file name without folder or extension. So "elsewhere/sheet.bin" returns
// the stored "sheet" and loads no image, leaving the count at 1. A reload loads again, giving a
// count of 2 and a new sheet that takes over red. A release strips the name the same way.
TEST_F(ResourcesTest, WithoutReloadTheStoredSheetIsKeptByItsBaseName) {
    Resources& r = *resources;
    SpriteSheet* first = r.createSpriteSheet("sheet.spr", false);
    // Another folder and extension, the same key: the file is not touched.
    EXPECT_EQ(r.createSpriteSheet("elsewhere/sheet.bin", false), first);
    EXPECT_EQ(r.getSpriteSheet("sheet"), first);
    EXPECT_EQ(imageLoads("res/images/sheet.png"), 1);
    SpriteSheet* second = r.createSpriteSheet("sheet.spr", true);
    EXPECT_NE(second, first);
    EXPECT_EQ(imageLoads("res/images/sheet.png"), 2);
    EXPECT_EQ(r.getSprite("red")->getSheet(), second);
    r.releaseSpriteSheet("any/where/sheet.x");
    EXPECT_EQ(r.getSpriteSheet("sheet"), nullptr);
    EXPECT_EQ(r.getSprite("red"), nullptr);
    r.releaseSpriteSheet("sheet");  // not stored: nothing happens
}

// With an empty path, names are used as given. The scratch copy lacks its last byte, so the forced
// reload throws, and the earlier sheet and its sprites stay registered. A composite file that
// cannot be found throws lang::Exception.
TEST_F(ResourcesTest, AFailedLoadLeavesTheRegistryAsItWas) {
    Resources& r = *resources;
    r.setPath("");
    SpriteSheet* sheet = r.createSpriteSheet("res/sheet.spr", false);
    const std::vector<uint8_t> whole = test::bundleFile("res/sheet.spr");
    test::writeScratch("sheet.spr", std::vector<uint8_t>(whole.begin(), whole.end() - 1));
    EXPECT_THROW(r.createSpriteSheet("scratch/sheet.spr", true), io::IOException);
    EXPECT_EQ(r.getSpriteSheet("sheet"), sheet);
    EXPECT_EQ(r.getSprite("red")->getSheet(), sheet);
    EXPECT_THROW(r.createCompoSpriteSet("res/missing.cmp", false), lang::Exception);
    EXPECT_EQ(r.findCompoSpriteSet("broken"), nullptr);
}

// Six requests leave four entries, because the three "sheet.spr" requests share the base name
// "sheet" and count once. Each loadQueued takes one entry off. The failing "nosuch" entry is
// removed as it throws (3 to 2), so it is never tried again. loadAllQueued drains the rest, and a
// call on an empty queue does nothing.
TEST_F(ResourcesTest, TheQueueRunsOneLoadAtATimeAndNeverRetries) {
    Resources& r = *resources;
    r.queueCreateSpriteSheet("sheet.spr");
    r.queueCreateSpriteSheet("sheet.spr");
    r.queueCreateCompoSpriteSet("sheet.spr");
    r.queueCreateSpriteSheet("nosuch.spr");
    r.queueCreateSpriteSheet("other.spr");
    r.queueCreateCompoSpriteSet("compos.cmp");
    EXPECT_EQ(r.queueSize(), 4);
    r.loadQueued();
    EXPECT_NE(r.getSpriteSheet("sheet"), nullptr);
    EXPECT_EQ(r.queueSize(), 3);
    EXPECT_THROW(r.loadQueued(), io::IOException);
    EXPECT_EQ(r.queueSize(), 2);
    r.loadAllQueued();
    EXPECT_EQ(r.queueSize(), 0);
    EXPECT_NE(r.getSpriteSheet("other"), nullptr);
    EXPECT_NE(r.getCompoSprite("pair"), nullptr);
    r.loadQueued();  // empty: nothing
}

TEST_F(ResourcesTest, DrawsAndMeasuresByName) {
    Resources& r = *resources;
    r.createSpriteSheet("sheet.spr", false);
    r.createCompoSpriteSet("compos.cmp", false);
    struct Case {
        const char* name;
        int width, height, pivotX, pivotY;
    };
    const Case cases[] = {
        {"white", 24, 32, 12, 30}, {"pair", 44, 19, 8, 8}, {"nothing", 0, 0, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(std::vector<int>({r.getSpriteWidth(c.name), r.getSpriteHeight(c.name),
                                    r.getSpritePivotX(c.name), r.getSpritePivotY(c.name)}),
                  std::vector<int>({c.width, c.height, c.pivotX, c.pivotY}))
            << c.name;

    context->clearDraws();
    // Drawing an unknown name, with or without a size, records no draw.
    r.drawSprite("nothing", 1, 2, Anchor());
    r.drawSprite("nothing", 1, 2, 3, 4, Anchor());
    context->flush();
    EXPECT_TRUE(context->draws().empty());

    // A composite drawn with a size keeps its own.
    r.drawSprite("pair", 0, 0, 500, 500, Anchor());
    context->flush();
    ASSERT_EQ(context->draws().size(), 1u);
    float maxX = -1;
    // Converts clip x back to pixels of the 480-wide surface. A right edge at 44 px means the
    // requested 500 x 500 was ignored: the clip x is 44 / 240 - 1 ≈ -0.817.
    for (const math::float3& v : context->draws()[0].positions) maxX = std::max(maxX, v.x);
    EXPECT_NEAR((maxX + 1) * 240, 44, 1e-3);
}

TEST_F(ResourcesTest, TextsFollowTheCurrentLocale) {
    Resources& r = *resources;
    // Before any text set is loaded, a lookup returns the id itself.
    EXPECT_EQ(r.getString("texts", "MENU_PLAY"), "MENU_PLAY");
    r.createTextGroupSet("texts.txt", false);
    r.loadLocale("texts", "fi_FI");
    r.useLocale("fi_FI");
    EXPECT_EQ(r.getLocale(), "fi_FI");
    EXPECT_EQ(r.getString("texts", "MENU_PLAY"), "Pelaa");
    // Loading en_EN appears to drop fi_FI, which is still the current locale, so the next lookup
    // throws. The message names the locale and the resolved file.
    r.loadLocale("texts", "en_EN");
    EXPECT_EQ(errorOf([&] { r.getString("texts", "MENU_PLAY"); }),
              "Trying to get TextGroup for language which is not loaded. Language: \"fi_FI\" in "
              "file res/texts.txt");
    r.useLocale("en_EN");
    EXPECT_EQ(r.getString("texts", "MENU_PLAY"), "Play");
    r.loadLocale("no-such-set", "en_EN");  // nothing
    // Release keys by base name, so "dir/texts.txt" releases "texts", and lookups fall back to the
    // id again.
    r.releaseTextGroupSet("dir/texts.txt");
    EXPECT_EQ(r.getString("texts", "MENU_PLAY"), "MENU_PLAY");
    // A set is kept even when its codes cannot be read.
    EXPECT_THROW(r.createTextGroupSet("nosuch.txt", false), io::IOException);
    EXPECT_NE(r.getTextGroupSet("nosuch"), nullptr);
}

TEST_F(ResourcesTest, TextCallsNeedACurrentFont) {
    Resources& r = *resources;
    // Every text and font-metric call throws its own fixed message while no font is current.
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { r.drawString("s", "id", 0, 0, Anchor()); },
         "No font is set while trying to draw string"},
        {[&] { r.getStringWidth("AB", 0, 2); }, "No font is set while trying to get string width"},
        {[&] { r.getFontMaxAscending(); }, "No font is set while trying to get font max ascending"},
        {[&] { r.getFontMaxDescending(); },
         "No font is set while trying to get font max descending"},
        {[&] { r.getFontLeading(); }, "No font is set while trying to get font leading"},
        {[&] { r.getFontTracking(); }, "No font is set while trying to get font tracking"},
        {[&] { r.getFontHeight(); }, "No font is set while trying to get font height!"},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf(c.first), c.second);

    r.setPath("scratch/fonts");
    test::writeFont("registry.fnt", 20);
    r.createBitmapFont("registry.fnt", false);
    // useFont matches only the key "registry", so the file name leaves the current font unset.
    r.useFont("registry.fnt");  // fonts are found by their key only
    EXPECT_EQ(r.getCurrentFont(), nullptr);
    r.useFont("registry");
    EXPECT_EQ(r.getFontMaxAscending(), 12);
    EXPECT_EQ(r.getFontMaxDescending(), 4);
    // The height of 16 equals the ascending 12 plus the descending 4 of this font, and the leading
    // of 20 is the value given to writeFont.
    EXPECT_EQ(r.getFontHeight(), 16);
    EXPECT_EQ(r.getFontLeading(), 20);
    EXPECT_EQ(r.getFontTracking(), 2);
    EXPECT_EQ(r.getStringWidth("AB", 0, 2), 24);
    context->clearDraws();
    // With no text set named "no-set", the id "AB" is drawn as the text, and a single draw is
    // recorded.
    r.drawString("no-set", "AB", 10, 10, Anchor());  // the id itself is drawn
    context->flush();
    EXPECT_EQ(context->draws().size(), 1u);

    // Released, the font is current no more.
    r.releaseFont("registry");
    for (const auto& c : cases) EXPECT_EQ(errorOf(c.first), c.second);
}

TEST_F(ResourcesTest, AReloadedCurrentFontStaysCurrent) {
    Resources& r = *resources;
    r.setPath("scratch/fonts");
    test::writeFont("reloaded.fnt", 20);
    IFont* first = r.createBitmapFont("reloaded.fnt", false);
    r.useFont("reloaded");
    test::writeFont("reloaded.fnt", 30);
    // Without reload, the stored font is returned even though the file now holds leading 30.
    EXPECT_EQ(r.createBitmapFont("reloaded.fnt", false), first);
    // A forced reload replaces the font, and the current font moves to the new object, whose
    // leading is 30.
    IFont* second = r.createBitmapFont("reloaded.fnt", true);
    EXPECT_NE(second, first);
    EXPECT_EQ(r.getCurrentFont(), second);
    EXPECT_EQ(r.getFontLeading(), 30);
}

TEST_F(ResourcesTest, CaptureMakesOrRefillsASheet) {
    Resources& r = *resources;
    // The first capture creates a sheet and a sprite both named "shot", sized to the whole 480 x
    // 320 surface.
    r.captureSprite("shot");
    SpriteSheet* shot = r.getSpriteSheet("shot");
    ASSERT_TRUE(shot);
    Sprite* sprite = r.getSprite("shot");
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->getWidth(), 480);
    EXPECT_EQ(sprite->getHeight(), 320);
    // A capture of the same name draws into the sheet's image.
    r.captureSprite("shot");
    EXPECT_EQ(r.getSpriteSheet("shot"), shot);
    // Two captures: one for the creation and one for the refill into the existing image.
    EXPECT_EQ(context->captures(), 2);

    // A sheet of another pixel format is not written over: it is replaced.
    lang::Ptr<SpriteSheet> rgb =
        new SpriteSheet(context->createImage(480, 320, 0, gr::SurfaceFormat::SURFACE_R5G6B5, 2));
    // The sheet is registered under "rgb" by hand, so capture finds it but must swap it for an
    // A8B8G8R8 sheet and rebind the sprite.
    r.addSpriteSheet("rgb", rgb.ptr());
    r.captureSprite("rgb");
    SpriteSheet* replaced = r.getSpriteSheet("rgb");
    ASSERT_NE(replaced, rgb.ptr());
    EXPECT_EQ(replaced->getImage()->format().type(), gr::SurfaceFormat::SURFACE_A8B8G8R8);
    EXPECT_EQ(r.getSprite("rgb")->getSheet(), replaced);
}

TEST_F(ResourcesTest, TheClipRectangleReachesTheRenderState) {
    // setClipRect also pushes the rectangle into the context's 2D render state.
    resources->setClipRect(gr::Rect(1, 2, 30, 40));
    EXPECT_TRUE(resources->getClipRect() == gr::Rect(1, 2, 30, 40));
    EXPECT_TRUE(context->getRenderState2D().clipRect == gr::Rect(1, 2, 30, 40));
}

TEST_F(ResourcesTest, SoundWithoutAnOutput) {
    Resources& r = *resources;
    // Without an output, creating, playing, stopping and starting audio throw, and so does
    // starting input. Stopping output or input and setting the volume return quietly.
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { r.createAudio("a.wav", "a", false); },
         "Trying to create audio but no audio output has been created"},
        {[&] { r.playAudio("unknown", 1, false, 0); },
         "Trying to play audio clip but no audio output has been created"},
        {[&] { r.stopAudio("unknown"); },
         "Trying to stop audio clip but no audio output has been created"},
        {[&] { r.stopAllAudio(); },
         "Trying to stop all audio clips but no audio output has been created"},
        {[&] { r.startAudioOutput(); },
         "Trying to start audio output but no audio output has been created"},
        {[&] { r.startAudioInput(); },
         "Trying to start audio input but no audio input has been created"},
        {[&] { r.stopAudioOutput(); }, ""},
        {[&] { r.stopAudioInput(); }, ""},
        {[&] { r.setMasterVolume(0.5f); }, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf(c.first), c.second);
    // Queries answer false or 0 instead of throwing.
    EXPECT_FALSE(r.isAudioPlaying("a"));
    EXPECT_FALSE(r.isAudioPlaying(3));
    EXPECT_EQ(r.getMasterVolume(), 0.f);
}

}  // namespace
}  // namespace game
