// The generators of the sample game's data: the font's glyph text, and the
// sounds as the audio library reads them back.

#include "GlyphFont.h"
#include "Sounds.h"

#include <audio/AudioReader.h>
#include <io/ByteArrayInputStream.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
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
