/*
 * Runs the three resource writer programs in process through their main functions, capturing the
 * status and both output streams. It checks their command lines, their reports on bad JSON
 * descriptions, and that a failed run leaves no output file behind. Descriptions are written to
 * scratch files in the test bundle folder, and each run names an output path that must not exist
 * afterwards.
 */
#include "../HostileText.h"
#include "GameTestSupport.h"

#include "Writers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace reswriter {
namespace {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Builds argv from the strings; the pointers stay valid because args lives until main returns.
Outcome run(int (*main)(int, const char* const*, std::ostream&, std::ostream&),
            std::vector<std::string> args) {
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    std::ostringstream out, err;
    const int status = main(static_cast<int>(argv.size()), argv.data(), out, err);
    return {status, out.str(), err.str()};
}

// Writes the text to a scratch file and returns its full path under the bundle folder.
std::string scratch(const std::string& name, const std::string& text) {
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    return game::test::bundleFolder() + "/" + game::test::writeScratch(name, bytes);
}

bool exists(const std::string& path) {
    struct stat s;
    return stat(path.c_str(), &s) == 0;
}

// Usage must begin with the bare program name even when argv[0] carries a directory. An unknown
// option and a lone argument both give status 2.
TEST(WritersTest, EachWriterDocumentsItself) {
    const std::pair<const char*, int (*)(int, const char* const*, std::ostream&, std::ostream&)>
        writers[] = {{"sprite-sheet-writer", spriteSheetMain},
                     {"composite-set-writer", compositeSetMain},
                     {"text-group-set-writer", textGroupSetMain}};
    for (const auto& writer : writers) {
        const Outcome help = run(writer.second, {std::string("/bin/") + writer.first, "--help"});
        EXPECT_EQ(help.status, 0);
        // rfind from position 0 can only match at the start, which makes this a prefix check.
        EXPECT_EQ(help.out.rfind(std::string("Usage: ") + writer.first + " ", 0), 0u) << help.out;
        const Outcome wrong = run(writer.second, {writer.first, "--nonsense", "a", "b"});
        EXPECT_EQ(wrong.status, 2);
        EXPECT_NE(wrong.err.find("unknown option --nonsense"), std::string::npos);
        EXPECT_EQ(run(writer.second, {writer.first, "only-one"}).status, 2);
    }
}

// Each bad description must give status 1 and an error naming the field by its path, such as
// composites[0].parts[0].x. The sprite rectangle fails because 8 + 9 = 17 is past the 16-pixel
// width. Neither the output nor its .tmp file may exist after a failure.
TEST(WritersTest, BadDescriptionsNameTheFileAndThePlace) {
    game::test::useBundle();
    const std::string output = game::test::bundleFolder() + "/scratch/never_written.bin";
    struct Case {
        int (*main)(int, const char* const*, std::ostream&, std::ostream&);
        const char* json;
        const char* error;
    };
    const Case cases[] = {
        {compositeSetMain, "{ \"composites\": [ { \"name\": \"a\" } ] }",
         "composites[0].parts: missing"},
        {compositeSetMain,
         "{ \"composites\": [ { \"name\": \"a\", \"parts\": [ { \"sprite\": \"s\", \"x\": 1.5, "
         "\"y\": 0 } ] } ] }",
         "composites[0].parts[0].x: expected a whole number from -32768 to 32767"},
        {compositeSetMain,
         "{ \"composites\": [ { \"name\": \"a\", \"parts\": [], \"extras\": [] } ] }",
         "composites[0].extras: extras need version 2"},
        {textGroupSetMain,
         "{ \"locales\": [\"en_EN\", \"fi_FI\"], \"texts\": { \"A\": { \"en_EN\": \"a\" } } }",
         "texts.A.fi_FI: missing"},
        {textGroupSetMain, "{ \"locales\": [\"en_EN\"], \"texts\": [ ] }",
         "texts: expected an object"},
        {spriteSheetMain,
         "{ \"image\": \"res/images/other.png\", \"sprites\": [ { \"name\": \"s\", \"x\": 8, "
         "\"y\": 0, \"width\": 9, \"height\": 4 } ] }",
         "sprites[0]: the rectangle (8, 0, 9 x 4) is not inside the 16 x 16 image"},
        {spriteSheetMain, "{ \"image\": \"res/images/none.png\", \"sprites\": [] }", "none.png"},
        {textGroupSetMain, "{ \"locales\": ", "not valid JSON"},
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::string description =
            scratch("description" + std::to_string(index++) + ".json", c.json);
        std::vector<std::string> args = {"writer", description, output};
        // The sprite sheet writer finds its image through --image-dir, which goes before the two
        // positional arguments.
        if (c.main == spriteSheetMain)
            args.insert(args.begin() + 1, {"--image-dir", game::test::bundleFolder()});
        const Outcome result = run(c.main, args);
        EXPECT_EQ(result.status, 1) << c.json;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
        EXPECT_FALSE(exists(output));
        EXPECT_FALSE(exists(output + ".tmp"));
    }
}

// A JSON string of the text, its control characters escaped.
std::string jsonString(const std::string& text) {
    std::string json = "\"";
    for (unsigned char c : text) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(c));
        json += c < 0x20 || c == '"' || c == '\\' ? std::string(escape) : std::string(1, char(c));
    }
    return json + "\"";
}

// Names of a description and what follows the place where it stops being
// JSON are quoted as text to read.
TEST(WritersTest, WordsOfADescriptionAreShownAsText) {
    game::test::useBundle();
    const std::string output = game::test::bundleFolder() + "/scratch/never_written.bin";
    // Each word is placed three ways: as a locale name, as a text id given a number instead of an
    // object, and raw after "texts": where the JSON stops being valid. In each case the error must
    // show the word only as text.
    for (const hostile::Word& word : hostile::words(1 << 20)) {
        SCOPED_TRACE(word.what);
        const std::pair<std::string, size_t> descriptions[] = {
            // The locale is named where its text is missing.
            {"{ \"locales\": [" + jsonString(word.text) + "], \"texts\": { \"A\": { } } }",
             hostile::told(word)},
            {"{ \"locales\": [\"en_EN\"], \"texts\": { " + jsonString(word.text) + ": 1 } }",
             hostile::told(word)},
            {"{ \"locales\": [\"en_EN\"], \"texts\": " + word.text, 0},
        };
        for (const auto& [json, told] : descriptions) {
            const Outcome result =
                run(textGroupSetMain, {"writer", scratch("words.json", json), output});
            EXPECT_EQ(result.status, 1);
            // The program's own line end follows.
            EXPECT_TRUE(hostile::showsOnlyText(result.err, told));
            EXPECT_FALSE(exists(output));
        }
    }
}

}  // namespace
}  // namespace reswriter
