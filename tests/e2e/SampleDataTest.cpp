// The generators of the sample game's data: the font's glyph text, the
// sprite sheet's picture, and the sounds as the audio library reads them back.

#include "../HostileText.h"
#include "Canvas.h"
#include "GlyphFont.h"
#include "SheetArt.h"
#include "Sounds.h"

#include <audio/AudioReader.h>
#include <img/ImageReader.h>
#include <io/ByteArrayInputStream.h>
#include <io/FileInputStream.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

using ::testing::HasSubstr;

namespace {

TEST(SampleData, GlyphTextNamesTheLineOfAMistake) {
    const std::string seven = "#\n#\n#\n#\n#\n#\n#\n";
    const std::vector<sampledata::Glyph> glyphs =
        sampledata::parseGlyphs("; a comment\n= !\n" + seven + "= space\n" + seven, "g.txt");
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(glyphs[0].code, '!');
    EXPECT_EQ(glyphs[1].code, ' ');
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"#\n", "g.txt line 1: a row before the first \"= C\" line"},
        {"= ab\n", "g.txt line 1: \"ab\" is not one printable ASCII character or space"},
        {"= A\n#x\n", "g.txt line 2: a row has other characters than '#' and '.'"},
        {"= A\n##\n#\n", "g.txt line 3: the rows of a glyph differ in width"},
        {"= A\n" + seven + "#\n", "g.txt line 9: a glyph of more than 7 rows"},
        {"= A\n#\n", "g.txt: the glyph of code 65 does not have 7 rows"},
    };
    for (const auto& c : cases) {
        try {
            sampledata::parseGlyphs(c.text, "g.txt");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.text;
        }
    }
}

// The glyph text's word is quoted as text to read.
TEST(SampleData, GlyphTextShowsItsWordsAsText) {
    for (const hostile::Word& word : hostile::words()) {
        SCOPED_TRACE(word.what);
        try {
            sampledata::parseGlyphs("; a comment\n= " + word.text + "\n", "g.txt");
            ADD_FAILURE();
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), HasSubstr("g.txt line 2: \""));
            EXPECT_TRUE(hostile::showsOnlyText(e.what(), hostile::told(word)));
        }
    }
}

// The characters that the README says the sample font has, its punctuation
// the one a newcomer's text is likely to hold.
TEST(SampleData, TheSampleFontHasTheReadmesCharacters) {
    const std::string path = KB_SOURCE_DIR "/data/sample/fonts/glyphs.txt";
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string codes;
    for (const sampledata::Glyph& glyph : sampledata::parseGlyphs(text, path))
        codes.push_back(char(glyph.code));
    EXPECT_EQ(codes, " !\"%&'()+,-./0123456789:?ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

std::vector<uint8_t> pixel(const sampledata::Canvas& canvas, int x, int y) {
    const auto& p = canvas.pixels();
    const size_t at = (size_t(y) * size_t(canvas.width()) + size_t(x)) * 4;
    return {p.begin() + long(at), p.begin() + long(at + 4)};
}

// A sprite's edges are repeated in the pixel around its cell, so that the
// sprite scaled with linear filtering blends its edge with itself; across a
// tile that repeats side by side, each side takes the other side's pixels.
TEST(SampleData, SpriteEdgesRepeatAroundTheCell) {
    for (bool tiled : {false, true}) {
        SCOPED_TRACE(tiled ? "a tile" : "a sprite");
        sampledata::Canvas canvas(8, 6);
        canvas.clip(2, 1, 4, 3);
        canvas.rect(0, 0, 1, 3, sampledata::Colour(200, 0, 0));
        canvas.rect(1, 0, 2, 3, sampledata::Colour(0, 200, 0));
        canvas.rect(3, 0, 1, 3, sampledata::Colour(0, 0, 200));
        canvas.repeatEdges(tiled);
        const std::vector<uint8_t> red = {200, 0, 0, 255}, blue = {0, 0, 200, 255};
        for (int y = 0; y <= 4; ++y) {
            EXPECT_EQ(pixel(canvas, 1, y), tiled ? blue : red) << "row " << y;
            EXPECT_EQ(pixel(canvas, 6, y), tiled ? red : blue) << "row " << y;
        }
        EXPECT_EQ(pixel(canvas, 3, 0), pixel(canvas, 3, 1));
        EXPECT_EQ(pixel(canvas, 3, 4), pixel(canvas, 3, 3));
        // Nothing further out.
        EXPECT_EQ(pixel(canvas, 0, 2), std::vector<uint8_t>(4, 0));
        EXPECT_EQ(pixel(canvas, 7, 2), std::vector<uint8_t>(4, 0));
        EXPECT_EQ(pixel(canvas, 3, 5), std::vector<uint8_t>(4, 0));
    }
}

class SheetArt : public ::testing::Test {
protected:
    // A folder of each test's own: ctest runs the tests of this fixture at once.
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "sheet-art-XXXXXX";
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        folder = pattern + "/";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string folder;

    // The tool's exit status; its message in error.
    int paint(const std::string& sprites, std::string* error = nullptr) {
        const std::string json = folder + "sheet-art.json";
        std::ofstream(json) << "{ \"image\": \"sheet.png\", \"sprites\": [" << sprites << "] }";
        const std::string png = folder + "sheet-art.png";
        const char* argv[] = {"sample-sheet-art", json.c_str(), png.c_str()};
        ::testing::internal::CaptureStderr();
        const int status = sampledata::sheetArtMain(3, argv);
        const std::string output = ::testing::internal::GetCapturedStderr();
        if (error) *error = output;
        return status;
    }
};

// The game blends sprites as premultiplied colour: a soft edge of the sheet
// holds its colour times its coverage, never more than its alpha.
TEST_F(SheetArt, TheSheetHoldsPremultipliedColour) {
    ASSERT_EQ(paint(R"({ "name": "CHARACTER", "x": 1, "y": 1, "width": 24, "height": 24 })"), 0);
    lang::Ptr<io::InputStream> in = new io::FileInputStream(folder + "sheet-art.png");
    lang::Ptr<img::ImageReader> reader = new img::ImageReader(in, io::FILEFORMAT_PNG);
    const int w = reader->surfaceWidth(), h = reader->surfaceHeight();
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    reader->readSurface(rgba.data(), w * 4, w, h, gr::SurfaceFormat::SURFACE_A8B8G8R8, nullptr,
                        gr::SurfaceFormat());
    int soft = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        if (rgba[i + 3] == 0 || rgba[i + 3] == 255) continue;
        ++soft;
        for (size_t c = 0; c < 3; ++c) EXPECT_LE(rgba[i + c], rgba[i + 3]) << "pixel " << i / 4;
    }
    EXPECT_GT(soft, 0);
}

// The repeated edges need a free pixel around every cell.
TEST_F(SheetArt, CellsWithoutRoomForTheirEdgesAreRefused) {
    const struct {
        const char* sprites;
        const char* message;
    } cases[] = {
        {R"({ "name": "DUST", "x": 0, "y": 4, "width": 8, "height": 8 })",
         "sprites[0]: DUST needs a free pixel between it and the image's edge"},
        {R"({ "name": "DUST", "x": 1, "y": 1, "width": 8, "height": 8 },
            { "name": "SPLINTER_1", "x": 10, "y": 1, "width": 8, "height": 4 })",
         "sprites[1]: SPLINTER_1 and DUST need two free pixels between them"},
        {R"({ "name": "DUST", "x": 1, "y": 1, "width": 8, "height": 8 },
            { "name": "SPLINTER_1", "x": 11, "y": 1, "width": 8, "height": 4 })",
         nullptr},
    };
    for (const auto& c : cases) {
        std::string error;
        const int status = paint(c.sprites, &error);
        if (!c.message) {
            EXPECT_EQ(status, 0) << error;
            continue;
        }
        EXPECT_EQ(status, 1) << c.sprites;
        EXPECT_THAT(error, HasSubstr(c.message));
    }
}

TEST(SampleData, SoundsReadBackInTheFormatTheyWereMadeIn) {
    for (const char* kind : {"knock", "crack", "whoosh", "creak", "melody", "rumble"}) {
        SCOPED_TRACE(kind);
        sampledata::SoundRecipe recipe;
        recipe.name = kind;
        recipe.kind = kind;
        recipe.milliseconds = 100;
        recipe.notes = {440, 880};
        recipe.volume = 50;
        const std::vector<float> samples = sampledata::synthesize(recipe, 22050);
        ASSERT_FALSE(samples.empty());
        float peak = 0.f;
        for (float s : samples) peak = std::max(peak, std::fabs(s));
        EXPECT_NEAR(peak, 0.5f, 1e-4f);

        const std::vector<uint8_t> wav = sampledata::wavFile(samples, 2, 16, 22050);
        lang::Ptr<audio::AudioReader> reader = new audio::AudioReader(
            new io::ByteArrayInputStream(wav.data(), int(wav.size())), io::FILEFORMAT_WAV);
        EXPECT_EQ(reader->channels(), 2);
        EXPECT_EQ(reader->bitsPerSample(), 16);
        EXPECT_EQ(reader->sampleRate(), 22050);
        EXPECT_EQ(reader->dataSize(), int(samples.size()) * 4);
        // Both channels carry the same sample.
        int16_t frame[2];
        ASSERT_EQ(reader->readData(frame, 40, 4), 4);
        EXPECT_EQ(frame[0], frame[1]);
        EXPECT_EQ(frame[0], int16_t(std::lround(samples[10] * 32767.f)));
    }
    sampledata::SoundRecipe unknown;
    unknown.kind = "hum";
    EXPECT_THROW(sampledata::synthesize(unknown, 22050), std::runtime_error);
}

// A rumble loops: its last sample runs into its first without a jump.
TEST(SampleData, RumblesLoopWithoutASeam) {
    sampledata::SoundRecipe recipe;
    recipe.name = "wood_rolling";
    recipe.kind = "rumble";
    recipe.milliseconds = 500;
    recipe.pitch = 90;
    const std::vector<float> samples = sampledata::synthesize(recipe, 44100);
    float largestStep = 0.f;
    for (size_t i = 1; i < samples.size(); ++i)
        largestStep = std::max(largestStep, std::fabs(samples[i] - samples[i - 1]));
    EXPECT_LE(std::fabs(samples.front() - samples.back()), 2.f * largestStep);
}

}  // namespace
