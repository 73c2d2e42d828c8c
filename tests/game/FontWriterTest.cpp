/*
 * Tests the font description writer. A JSON description is written to the scratch folder and
 * passed to writeFont with a 64 x 32 image, and the error text is compared once its leading file
 * path is stripped. The command-line entry fontMain is also run with --help, a wrong argument
 * count and invalid JSON, and each must give its own exit code: 0, 2 and 1.
 */
#include "FontWriter.h"
#include "GameTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace game {
namespace {

// A description file in the bundle's scratch folder; its path on disk.
std::string description(const std::string& name, const std::string& json) {
    // writeScratch returns "scratch/<name>", so the bundle folder in front makes the path on disk,
    // and the writer starts its messages with that same path.
    return test::bundleFolder() + "/" +
           test::writeScratch(name, std::vector<uint8_t>(json.begin(), json.end()));
}

std::string glyphs(const std::string& glyph) {
    return R"({"image": "glyphs.png", "glyphs": [)" + glyph + "]}";
}

// Gives "(written)" when nothing is thrown, so an input the writer accepts shows up as a
// mismatched message rather than as a crash.
std::string error(const std::string& json) {
    const std::string path = description("font_writer_case.json", json);
    try {
        reswriter::writeFont(reswriter::Description(path), 64, 32, false);
    } catch (const std::exception& e) {
        const std::string text = e.what();
        // The prefix is only cut when the message starts with the path; any other message is
        // returned whole.
        return text.compare(0, path.size(), path) == 0 ? text.substr(path.size()) : text;
    }
    return "(written)";
}

TEST(FontWriter, RejectsGlyphsItCannotWriteNamingWhere) {
    struct Case {
        std::string glyph;
        std::string message;
    } cases[] = {
        {R"({"char": "A", "x": 60, "y": 0, "width": 10, "height": 10})",
         ": glyphs[0]: the rectangle (60, 0, 10 x 10) is not inside the 64 x 32 image"},
        {R"({"char": "AB", "x": 0, "y": 0, "width": 1, "height": 1})",
         ": glyphs[0].char: expected one character of UTF-8"},
        {R"({"char": "\ud83d\ude00", "x": 0, "y": 0, "width": 1, "height": 1})",
         ": glyphs[0].char: the character is beyond U+FFFF: use another glyph"},
        {R"({"char": "", "x": 0, "y": 0, "width": 1, "height": 1})",
         ": glyphs[0].char: expected one character of UTF-8"},
    };
    // For example, x 60 plus width 10 reaches 70, which is past the 64-pixel-wide image.
    for (const Case& c : cases) EXPECT_EQ(error(glyphs(c.glyph)), c.message) << c.glyph;
    // For a code above 65535, a negative width, and a glyph with neither char nor code, only the
    // location is checked, not the wording.
    for (const char* glyph : {R"({"code": 65536, "x": 0, "y": 0, "width": 1, "height": 1})",
                              R"({"code": 65, "x": 0, "y": 0, "width": -1, "height": 1})",
                              R"({"x": 0, "y": 0, "width": 1, "height": 1})"})
        EXPECT_EQ(error(glyphs(glyph)).compare(0, 11, ": glyphs[0]"), 0) << error(glyphs(glyph));
}

TEST(FontWriter, CommandLineHelpAndFailures) {
    std::ostringstream out, err;
    const char* help[] = {"font-writer", "--help"};
    EXPECT_EQ(reswriter::fontMain(2, help, out, err), 0);
    EXPECT_NE(out.str().find("FONT chunk of version 1"), std::string::npos);
    EXPECT_NE(out.str().find("--headerless"), std::string::npos);

    // One argument where two are needed gives exit code 2.
    const char* missing[] = {"font-writer", "only-one.json"};
    EXPECT_EQ(reswriter::fontMain(2, missing, out, err), 2);

    const std::string path = description("font_writer_bad.json", "{\"image\": ");
    const std::string output = test::bundleFolder() + "/scratch/font_writer_bad.fnt";
    const char* bad[] = {"font-writer", path.c_str(), output.c_str()};
    std::ostringstream badErr;
    // A truncated JSON file gives exit code 1, and the message on err names the file.
    EXPECT_EQ(reswriter::fontMain(3, bad, out, badErr), 1);
    EXPECT_NE(badErr.str().find(path + ": not valid JSON"), std::string::npos) << badErr.str();
}

}  // namespace
}  // namespace game
