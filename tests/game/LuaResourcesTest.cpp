/*
 * Drives the Lua bindings of LuaResources by running Lua snippets against a fresh LuaState and a
 * RecordingContext. Results are then checked in the registry, in the Lua globals the snippets set,
 * in the recorded draws, or in the text of the exception a snippet raised. SetUp builds the
 * context, the state and the bindings in that order, then points the bindings at the bundle's
 * 'res' folder, so snippets load from there unless they call setPath themselves. The helpers
 * error, number, text and corners all go through run, and read results back through the global
 * named result or through the draws recorded since the last clearDraws.
 */
#include "GameTestSupport.h"

#include <game/LuaResources.h>
#include <io/ByteArrayInputStream.h>
#include <lua/LuaException.h>
#include <lua/LuaState.h>

#include "RecordingContext.h"
#include "SchemeHandlers.h"

#include <gtest/gtest.h>

#include <lua.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace game {
namespace {

// Before anything asks the desktop for a handler.
const pftest::SchemeHandlers& s_handlers = pftest::SchemeHandlers::install({"kbres"});

class LuaResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::useBundle();
        context = new gr::RecordingContext();
        lua = new lua::LuaState();
        res = new LuaResources(lua.ptr(), context.ptr());
        // Relative names in later snippets, such as sheet.spr, resolve under this folder;
        // FontsDrawAndMeasureThroughRes switches it to scratch/fonts.
        run("res.setPath('res')");
    }

    void TearDown() override {
        // Drops the bindings before the Lua state they were built with; the context goes with the
        // fixture's members.
        res.reset();
        lua.reset();
    }

    void run(const std::string& code) {
        // The stream reads the string's bytes as the chunk, and a failure while compiling or
        // running comes back as lua::LuaException.
        io::ByteArrayInputStream in(code.data(), static_cast<int>(code.size()));
        lua->compile(in, "test.lua", nullptr);
    }

    // The error text of running the code, "" when it ran.
    std::string error(const std::string& code) {
        try {
            // Only lua::LuaException is caught; any other exception escapes and fails the test
            // instead of reading as an error message.
            run(code);
        } catch (const lua::LuaException& e) {
            return e.what();
        }
        return "";
    }

    double number(const std::string& expression) {
        // Assigns to the global result and reads it back as a number, so the expression may call
        // res functions and combine their results.
        run("result = " + expression);
        return lua->globals().getNumber("result");
    }

    std::string text(const std::string& expression) {
        // tostring turns booleans and nil into text, which is how the tests compare results such
        // as openURL's and isAudioPlaying's with "true" and "false".
        run("result = tostring(" + expression + ")");
        return lua->globals().getString("result");
    }

    // The top-left corner of every quad drawn by the code, in pixels.
    std::vector<std::pair<float, float>> corners(const std::string& code) {
        // Only this snippet's quads are counted: earlier draws are cleared, and flush is called
        // before draws() is read, as quads of several calls can share one recorded draw.
        context->clearDraws();
        run(code);
        context->flush();
        std::vector<std::pair<float, float>> all;
        for (const auto& draw : context->draws()) {
            const size_t n = quadSize(draw);
            // Each group of n vertices is one quad; a trailing partial group is ignored.
            for (size_t i = 0; i + n <= draw.positions.size(); i += n) {
                // Positions are in clip space with y pointing up, so the top-left corner has the
                // smallest x and the largest y.
                float minX = 1e9f, maxY = -1e9f;
                for (size_t k = i; k < i + n; ++k) {
                    minX = std::min(minX, draw.positions[k].x);
                    maxY = std::max(maxY, draw.positions[k].y);
                }
                // Maps clip space onto a 480 by 320 screen and rounds to hundredths so exact
                // comparisons survive float error: x = -0.63333 gives 0.36667 * 240 = 88, and y =
                // 0.5625 gives 0.4375 * 160 = 70.
                all.emplace_back(std::round((minX + 1) * 240 * 100) / 100,
                                 std::round((1 - maxY) * 160 * 100) / 100);
            }
        }
        return all;
    }

    // Vertices per quad: two triangles, or four corners with indices.
    static size_t quadSize(const gr::RecordingContext::Draw& draw) {
        return draw.indices.empty() ? 6 : 4;
    }

    lang::Ptr<gr::RecordingContext> context;
    lang::Ptr<lua::LuaState> lua;
    lang::Ptr<LuaResources> res;
};

TEST_F(LuaResourcesTest, TheTableHoldsExactlyTheFortyEightFunctions) {
    const std::set<std::string> expected = {"setPath",
                                            "createSpriteSheet",
                                            "createCompoSpriteSet",
                                            "createBitmapFont",
                                            "createSystemFont",
                                            "createTextGroupSet",
                                            "createAudioOutput",
                                            "createAudioInput",
                                            "createAudio",
                                            "createCompositeAudio",
                                            "captureSprite",
                                            "releaseSpriteSheet",
                                            "releaseCompoSpriteSet",
                                            "releaseFont",
                                            "releaseTextGroupSet",
                                            "loadLocale",
                                            "useLocale",
                                            "useFont",
                                            "getAvailableSystemFonts",
                                            "drawSprite",
                                            "drawCompoSprite",
                                            "drawString",
                                            "setClipRect",
                                            "getClipRect",
                                            "getString",
                                            "playAudio",
                                            "stopAudio",
                                            "stopAllAudio",
                                            "isAudioPlaying",
                                            "getSpriteBounds",
                                            "getSpritePivot",
                                            "getCompoSpriteBounds",
                                            "getCompoSpriteData",
                                            "getStringWidth",
                                            "getFontMaxAscending",
                                            "getFontMaxDescending",
                                            "getFontLeading",
                                            "getFontTracking",
                                            "getFontHeight",
                                            "getLocale",
                                            "startAudioOutput",
                                            "stopAudioOutput",
                                            "startAudioInput",
                                            "stopAudioInput",
                                            "setMasterVolume",
                                            "setTrackVolume",
                                            "getTrackVolume",
                                            "openURL"};
    // Guards the list itself, since a repeated name in the initializer would shrink the set and
    // still compare against fewer functions.
    ASSERT_EQ(expected.size(), 48u);
    // Splits the table's keys by the type of their value; the non-function keys are sorted and
    // joined so they compare as one string.
    run("functions = {} others = {}\n"
        "for k, v in pairs(res) do\n"
        "  if type(v) == 'function' then functions[#functions + 1] = k\n"
        "  else others[#others + 1] = tostring(k) end\n"
        "end\n"
        "table.sort(others) others = table.concat(others, ',')");
    std::set<std::string> found;
    lua::LuaTable functions = lua->globals().getTable("functions");
    // Reads the array from index 1 until the first entry that is not a string, which is its end.
    for (int i = 1; functions.isString(i); ++i) found.insert(functions.getString(i));
    EXPECT_EQ(found, expected);
    // Beside them only what every bound table holds.
    EXPECT_EQ(lua->globals().getString("others"), "0,_G,this");
}

TEST_F(LuaResourcesTest, LoadersTakeReloadOnlyAsABoolean) {
    run("res.createSpriteSheet('sheet.spr')");
    SpriteSheet* first = res->getResources().getSpriteSheet("sheet");
    ASSERT_TRUE(first);
    // The number 1 is not taken as true: the sheet already loaded is kept and the same pointer
    // comes back.
    run("res.createSpriteSheet('sheet.spr', 1)");
    EXPECT_EQ(res->getResources().getSpriteSheet("sheet"), first);
    // With true the file is read again and the registry holds a new sheet under the same name.
    run("res.createSpriteSheet('sheet.spr', true)");
    EXPECT_NE(res->getResources().getSpriteSheet("sheet"), first);
    run("res.createCompoSpriteSet('compos.cmp') res.createTextGroupSet('texts.txt', false)");
    EXPECT_TRUE(res->getResources().getCompoSprite("pair"));
    EXPECT_TRUE(res->getResources().getTextGroupSet("texts"));
    EXPECT_NE(error("res.createSpriteSheet(5)").find("Excepted type STRING at stack position 1"),
              std::string::npos);
    // A file that cannot be loaded raises an error that names it.
    EXPECT_NE(error("res.createSpriteSheet('nosuch.spr')").find("nosuch.spr"), std::string::npos);
    // releaseFont of a name never loaded raises nothing; the other three releases empty their
    // registry entries.
    run("res.releaseSpriteSheet('sheet') res.releaseCompoSpriteSet('compos')"
        " res.releaseTextGroupSet('texts') res.releaseFont('none')");
    EXPECT_FALSE(res->getResources().getSpriteSheet("sheet"));
    EXPECT_FALSE(res->getResources().getCompoSprite("pair"));
    EXPECT_FALSE(res->getResources().getTextGroupSet("texts"));
}

TEST_F(LuaResourcesTest, DrawSpriteReadsBothCallFormsAndItsAnchorWords) {
    run("res.createSpriteSheet('sheet.spr')");
    using Corners = std::vector<std::pair<float, float>>;
    // white: 24 x 32 with pivot (12, 30).
    const Corners atPivot = {{88, 70}};
    // With no anchors the sprite's pivot lands on the point: 100 - 12 = 88 across and 100 - 30 =
    // 70 down.
    EXPECT_EQ(corners("res.drawSprite('white', 100, 100)"), atPivot);
    // The colon form passes res first and gives the same placement.
    EXPECT_EQ(corners("res:drawSprite('white', 100, 100)"), atPivot);
    // A nil first argument is accepted in the same place as res.
    EXPECT_EQ(corners("res.drawSprite(nil, 'white', 100, 100)"), atPivot);
    // drawCompoSprite draws a plain sprite name the same way, and the numeric string '100' is read
    // as the number 100.
    EXPECT_EQ(corners("res.drawCompoSprite('white', '100', 100)"), atPivot);
    EXPECT_EQ(corners("res.drawSprite('white', 100, 100, 'TOP', 'LEFT')"), Corners({{100, 100}}));
    EXPECT_EQ(corners("res:drawSprite('white', 100, 100, 'TOP', 'LEFT')"), Corners({{100, 100}}));
    // Only the vertical anchor given: y = 100 - 32 = 68 puts the bottom edge on the point, and x
    // stays at the pivot's 88.
    EXPECT_EQ(corners("res.drawSprite('white', 100, 100, 'BOTTOM')"), Corners({{88, 68}}));
    // A nil vertical anchor keeps the pivot's 70; RIGHT puts the right edge on the point, x = 100
    // - 24 = 76.
    EXPECT_EQ(corners("res.drawSprite('white', 100, 100, nil, 'RIGHT')"), Corners({{76, 70}}));
    // An unknown sprite name draws nothing and raises nothing.
    EXPECT_EQ(corners("res.drawSprite('nothing', 100, 100)"), Corners());
    // Seven arguments (eight with a leading one) draw scaled.
    context->clearDraws();
    run("res.drawSprite('white', 0, 0, 'TOP', 'LEFT', 48, 64)");
    run("res:drawSprite('white', 0, 0, 'TOP', 'LEFT', 48, 64)");
    // 48 by 64 is twice the sprite's 24 by 32; this call has only six arguments after res, so it
    // draws unscaled.
    run("res:drawSprite('white', 0, 0, 'TOP', 'LEFT', 48)");
    context->flush();
    // The three calls, between one clearDraws and one flush, land in a single recorded draw
    // holding three quads.
    ASSERT_EQ(context->draws().size(), 1u);
    const auto& p = context->draws()[0].positions;
    const size_t n = quadSize(context->draws()[0]);
    std::vector<float> widths;
    for (size_t i = 0; i + n <= p.size(); i += n) {
        float minX = 1e9f, maxX = -1e9f;
        for (size_t k = i; k < i + n; ++k) {
            minX = std::min(minX, p[k].x);
            maxX = std::max(maxX, p[k].x);
        }
        // Clip-space width times 240 gives pixels, the same scale corners uses.
        widths.push_back((maxX - minX) * 240);
    }
    EXPECT_EQ(widths.size(), 3u);
    // The first two quads are scaled to 48 wide, the third keeps the sprite's own 24.
    for (size_t i = 0; i < widths.size(); ++i) EXPECT_NEAR(widths[i], i < 2 ? 48 : 24, 1e-3) << i;

    // Anchor words are checked as given: 'hcenter' is refused and named in the message.
    EXPECT_NE(error("res.drawSprite('white', 1, 2, 'hcenter')").find("Invalid anchor: hcenter"),
              std::string::npos);
    // MIDDLE is not accepted in the horizontal place.
    EXPECT_NE(
        error("res.drawSprite('white', 1, 2, 'TOP', 'MIDDLE')").find("Invalid anchor: MIDDLE"),
        std::string::npos);
    // With only a name, the first missing argument is reported at position 2.
    EXPECT_NE(error("res.drawSprite('white')").find("Excepted type STRING at stack position 2"),
              std::string::npos);
}

TEST_F(LuaResourcesTest, BoundsPivotsAndCompositeData) {
    run("res.createSpriteSheet('sheet.spr') res.createCompoSpriteSet('compos.cmp')");
    run("w, h = res.getSpriteBounds('white') x, y = res.getSpritePivot(res, 'white')");
    // Packs both values into one number to compare at once: 24 * 1000 + 32 = 24032.
    EXPECT_EQ(number("w") * 1000 + number("h"), 24032);
    EXPECT_EQ(number("x") * 1000 + number("y"), 12030);
    // The composite's four bounds come back as separate return values, here through the colon
    // form.
    run("a, b, c, d = res:getCompoSpriteBounds('pair')");
    EXPECT_EQ(text("a .. ',' .. b .. ',' .. c .. ',' .. d"), "-8,-8,36,11");
    // An unknown sprite gives zero bounds instead of raising.
    run("w, h = res.getSpriteBounds('nothing')");
    EXPECT_EQ(number("w + h"), 0);
    run("parts = res.getCompoSpriteData('pair')");
    // The concatenation reads as two parts: red at (0, 0) and green at (20, -5).
    EXPECT_EQ(text("#parts .. parts[1][1] .. parts[1][2] .. parts[1][3] .. parts[2][1] .. "
                   "parts[2][2] .. parts[2][3]"),
              "2red00green20-5");
    // Not a composite: an empty list.
    EXPECT_EQ(number("#res.getCompoSpriteData('white') + #res.getCompoSpriteData('none')"), 0);
}

TEST_F(LuaResourcesTest, ClipRectangleSumsBeforeTruncating) {
    run("res.setClipRect(10.7, 20.2, 100.5, 50.9) a, b, c, d = res.getClipRect()");
    // The edges are summed before truncation: 10.7 + 100.5 = 111.2 gives 111 and 20.2 + 50.9 =
    // 71.1 gives 71, so the reported size is 111 - 10 = 101 and 71 - 20 = 51, not the truncated
    // 100 and 50.
    EXPECT_EQ(text("a .. ',' .. b .. ',' .. c .. ',' .. d"), "10,20,101,51");
    EXPECT_TRUE(context->getRenderState2D().clipRect == gr::Rect(10, 20, 111, 71));
    // Only three numbers: the missing fourth is reported.
    EXPECT_NE(error("res.setClipRect(1, 2, 3)").find("Excepted type NUMBER at stack position 4"),
              std::string::npos);
}

TEST_F(LuaResourcesTest, TextsAndLocales) {
    run("res.createTextGroupSet('texts.txt') res.loadLocale('texts', 'fi_FI')"
        " res.useLocale('fi_FI')");
    EXPECT_EQ(text("res.getLocale()"), "fi_FI");
    // MENU_QUIT resolves in the fi_FI strings loaded from texts.
    EXPECT_EQ(text("res.getString('texts', 'MENU_QUIT')"), "Lopeta");
    // A set that is not loaded gives back the id itself.
    EXPECT_EQ(text("res.getString('none', 'MENU_QUIT')"), "MENU_QUIT");
    EXPECT_NE(error("res.useLocale(5)").find("Excepted type STRING at stack position 1"),
              std::string::npos);
    // A locale absent from the data file is refused with its name in the message.
    EXPECT_NE(error("res.loadLocale('texts', 'xx_XX')")
                  .find("Trying to load TextGroup for language not present in data file. "
                        "Language: \"xx_XX\""),
              std::string::npos);
    // Without a font the text functions fail as the registry does.
    EXPECT_NE(error("res.drawString('texts', 'MENU_QUIT', 0, 0)")
                  .find("No font is set while trying to draw string"),
              std::string::npos);
    EXPECT_NE(error("res.getFontHeight()").find("No font is set while trying to get font height!"),
              std::string::npos);
    EXPECT_NE(
        error("res.getStringWidth('x')").find("No font is set while trying to get string width"),
        std::string::npos);
}

TEST_F(LuaResourcesTest, FontsDrawAndMeasureThroughRes) {
    // Writes a font whose leading is 20 into the scratch fonts folder, which the snippet below
    // switches to.
    test::writeFont("lua.fnt", 20);
    run("res.setPath('scratch/fonts') res.createBitmapFont('lua.fnt') res.useFont('lua')");
    // The string measures 24, and the draws below start the second glyph 12 to the right of the
    // first.
    EXPECT_EQ(number("res.getStringWidth('AB')"), 24);
    EXPECT_EQ(number("res.getFontMaxAscending()"), 12);
    EXPECT_EQ(number("res.getFontMaxDescending()"), 4);
    // Height is ascent plus descent: 12 + 4 = 16.
    EXPECT_EQ(number("res.getFontHeight()"), 16);
    EXPECT_EQ(number("res.getFontLeading()"), 20);
    EXPECT_EQ(number("res.getFontTracking()"), 2);
    // No set of that name: the id itself is drawn, from the top-left by default.
    EXPECT_EQ(corners("res.drawString('none', 'AB', 100, 50)"),
              (std::vector<std::pair<float, float>>{{100, 50}, {112, 50}}));
    // RIGHT moves the start left by the width, 100 - 24 = 76; BASELINE moves it up by the ascent,
    // 50 - 12 = 38.
    EXPECT_EQ(corners("res.drawString('none', 'AB', 100, 50, 'BASELINE', 'RIGHT')"),
              (std::vector<std::pair<float, float>>{{76, 38}, {88, 38}}));
    // Anchor words are matched in upper case, so 'top' is refused.
    EXPECT_NE(error("res.drawString('none', 'AB', 1, 2, 'top')").find("Invalid anchor: top"),
              std::string::npos);
    // Releasing the font in use leaves none set, so the metrics fail again.
    run("res.releaseFont('lua')");
    EXPECT_NE(error("res.getFontLeading()").find("No font is set while trying to get font leading"),
              std::string::npos);
}

TEST_F(LuaResourcesTest, FunctionsThatReadTheStackRefuseWrongTypes) {
    // Positions count every argument, so functions that take res first report their name at
    // position 2.
    const std::pair<const char*, const char*> cases[] = {
        {"res.createCompoSpriteSet({})", "Excepted type STRING at stack position 1"},
        {"res.createBitmapFont()", "Excepted type STRING at stack position 1"},
        {"res.createTextGroupSet(true)", "Excepted type STRING at stack position 1"},
        {"res.createSystemFont('a', 5, 1, 1, 1, 1, 1)", "Excepted type STRING at stack position 2"},
        {"res.createAudio('a.wav', nil)", "Excepted type STRING at stack position 2"},
        {"res.drawString('s', 'id', 'x', 0)", "Excepted type NUMBER at stack position 3"},
        {"res.drawSprite('red', 1, {})", "Excepted type NUMBER at stack position 3"},
        {"res.playAudio('a', 'loud')", "Excepted type NUMBER at stack position 2"},
        {"res.playAudio(7)", "Excepted type STRING at stack position 1"},
        {"res.getSpriteBounds({})", "Excepted type STRING at stack position 1"},
        {"res.getSpritePivot(res, 3)", "Excepted type STRING at stack position 2"},
        {"res.getCompoSpriteBounds()", "Excepted type STRING at stack position 2"},
        {"res.getCompoSpriteData(nil)", "Excepted type STRING at stack position 1"},
        {"res.createCompositeAudio('a', 'b')", "Excepted type TABLE at stack position 2"},
        {"res.setTrackVolume('a', 1)", "Excepted type NUMBER at stack position 1"},
        {"res.createAudioOutput(2, 16)", "Excepted type NUMBER at stack position 3"},
    };
    for (const auto& c : cases)
        EXPECT_NE(error(c.first).find(c.second), std::string::npos) << c.first;
    // A script's pcall catches them.
    EXPECT_EQ(text("pcall(res.getSpriteBounds, {})"), "false");
}

TEST_F(LuaResourcesTest, SystemFontColoursSpillAsTheyShift) {
    struct Case {
        int c4, c5, c6, c7;
        unsigned colour;
    };
    // c4 to c7 are shifted to bits 24, 16, 8 and 0 and OR-ed, not added: 1 << 24 | 300 << 16 gives
    // 0x012C0000, where a sum would give 0x022C0000; 256 spills into the next byte, and -1 sets
    // every bit its shift reaches.
    const Case cases[] = {{255, 0, 0, 255, 0xFF0000FFu}, {0x12, 0x34, 0x56, 0x78, 0x12345678u},
                          {0, 0, 0, 256, 0x00000100u},   {-1, 0, 0, 0, 0xFF000000u},
                          {0, 0, 0, -1, 0xFFFFFFFFu},    {1, 300, 0, 0, 0x012C0000u}};
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<unsigned>(LuaResources::systemFontColour(c.c4, c.c5, c.c6, c.c7)),
                  c.colour);
    // An unknown family is refused with its name in the message.
    EXPECT_NE(error("res.createSystemFont('label', 'No Such Font Family', 12, 255, 0, 0, 255)")
                  .find("Font No Such Font Family is not available."),
              std::string::npos);
    // Six arguments: the seventh, the last colour part, is missing.
    EXPECT_NE(error("res.createSystemFont('label', 'x', 12, 255, 0, 0)")
                  .find("Excepted type NUMBER at stack position 7"),
              std::string::npos);
}

TEST_F(LuaResourcesTest, SoundWaitsForAnAudioOutput) {
    // A composite needs no output.
    run("res.createCompositeAudio('all', {'a', 'b'})");
    EXPECT_NE(res->getResources().getAudioClip("all"), nullptr);
    // Each call that needs an output raises while none has been created.
    EXPECT_NE(error("res.playAudio('x')")
                  .find("Trying to play audio clip but no audio output has been created"),
              std::string::npos);
    EXPECT_NE(error("res.createAudio('a.wav', 'a')")
                  .find("Trying to create audio but no audio output has been created"),
              std::string::npos);
    EXPECT_NE(error("res.stopAudio('x')").find("Trying to stop audio clip"), std::string::npos);
    EXPECT_NE(error("res.stopAllAudio()").find("Trying to stop all audio clips"),
              std::string::npos);
    EXPECT_NE(error("res.startAudioOutput()").find("Trying to start audio output"),
              std::string::npos);
    EXPECT_NE(error("res.startAudioInput()").find("Trying to start audio input"),
              std::string::npos);
    // isAudioPlaying answers false for a string, a number or a table instead of raising.
    EXPECT_EQ(text("res.isAudioPlaying('3')"), "false");
    EXPECT_EQ(text("res.isAudioPlaying(3)"), "false");
    EXPECT_EQ(text("res.isAudioPlaying({})"), "false");
    // These calls raise nothing without an output.
    run("res.stopAudioOutput() res.stopAudioInput() res.setMasterVolume(0.5)"
        " res.setTrackVolume(0.5, 1)");
    // With no output the track volume reads 0, and the master volume stays 0 after
    // setMasterVolume.
    EXPECT_EQ(number("res.getTrackVolume(1)"), 0);
    EXPECT_EQ(res->getMasterVolume(), 0.f);
}

// The desktop's handlers are the test's own: no browser of the machine starts.
TEST_F(LuaResourcesTest, OpenURLHandsTheURLToTheProgramOfItsScheme) {
    // Clears what the handler has recorded, so the wait below sees only this call's URL.
    s_handlers.reset("kbres");
    // Lua decimal escapes write two non-ASCII bytes; the C++ hex escapes below show they reach the
    // handler unchanged.
    EXPECT_EQ(text("res.openURL('kbres://level?id=3&name=caf\\195\\169')"), "true");
    // What the handler program received comes back as one line ending in a newline.
    EXPECT_EQ(s_handlers.waitForArguments("kbres"), "kbres://level?id=3&name=caf\xC3\xA9\n");
    s_handlers.reset("kbres");
    // No program for the scheme, a blank, a local file: refused, nothing started.
    for (const char* url :
         {"http://127.0.0.1/", "kbres://a b; touch /tmp/never", "file:///bin/sh", "kbres"})
        EXPECT_EQ(text(std::string("res.openURL('") + url + "')"), "false") << url;
    // A valid URL afterwards still opens, and it is the first thing the handler receives since the
    // reset.
    EXPECT_EQ(text("res.openURL('kbres://last')"), "true");
    EXPECT_EQ(s_handlers.waitForArguments("kbres"), "kbres://last\n");
    EXPECT_NE(error("res.openURL()").find("Excepted type STRING at stack position 1"),
              std::string::npos);
}

TEST_F(LuaResourcesTest, CaptureAndFontList) {
    run("res.captureSprite('shot') w, h = res.getSpriteBounds('shot')");
    // A capture has the screen's size: 480 * 1000 + 320 = 480320.
    EXPECT_EQ(number("w") * 1000 + number("h"), 480320);
    run("fonts = res.getAvailableSystemFonts()");
    lua::LuaTable fonts = lua->globals().getTable("fonts");
    // Every entry up to the first nil is a string; an empty list also passes.
    for (int i = 1; !fonts.isNil(i); ++i) EXPECT_TRUE(fonts.isString(i)) << i;
}

}  // namespace
}  // namespace game
