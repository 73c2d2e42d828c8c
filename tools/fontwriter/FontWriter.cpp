/*
 * Command-line tool that turns a JSON font description into bytes. fontMain parses the arguments,
 * reads the description, and reads the image's size from the image directory. writeFont then
 * checks every number and glyph rectangle and writes the fields in order. The fields are the image
 * name, leading, tracking, glyph count, then six shorts per glyph, wrapped in a FONT chunk of
 * version 1 unless headerless.
 */
#include "FontWriter.h"

#include <ChunkWriter.h>
#include <CommandLine.h>

#include <img/ImageReader.h>
#include <io/FileInputStream.h>
#include <lang/string.h>

#include <ostream>

namespace reswriter {

namespace {

const char* const kHelp =
    R"(Usage: {program} [--headerless] [--image-dir DIR] DESCRIPTION.json OUTPUT

Writes a bitmap font file from a JSON description:

  {
    "image": "font.png",
    "leading": 30,
    "tracking": 2,
    "glyphs": [
      { "char": "A", "x": 0, "y": 0, "width": 10, "height": 24, "baseline": 20 },
      { "code": 8364, "x": 10, "y": 0, "width": 12, "height": 30, "baseline": 18 }
    ]
  }

"image" is the glyph image file name the font holds, relative to the folder
of the font file. The image is read from DIR (by default the description's
folder) to check that every glyph lies inside it. "leading" is the line
spacing and "tracking" the extra space after every glyph, both default 0.

Each glyph names its character either as "char", a text of one character, or
as "code", its number from 0 to 65535. x, y, width and height are its
rectangle in the image; "baseline" is the distance from the rectangle's top
to the baseline (default: the height). Numbers are whole and fit into 16
bits. Glyphs keep their order; a later glyph of a character replaces an
earlier one when the font is read.

The file is a PZ7W container with one FONT chunk of version 1; --headerless
writes the older layout, the same fields without header.
)";

// Signed 16-bit bounds applied to the values written with writeShort.
const int MIN16 = -32768;
const int MAX16 = 32767;

// Only the surface dimensions are read from the image.
void imageSize(const std::string& path, int* width, int* height) {
    lang::Ptr<io::InputStream> in = new io::FileInputStream(path);
    lang::Ptr<img::ImageReader> reader = new img::ImageReader(in, io::guessFileFormat(path));
    *width = reader->surfaceWidth();
    *height = reader->surfaceHeight();
}

// "code" wins when both keys are present. For "char", the round trip rejects anything other than
// exactly one valid UTF-8 character: "AB" gives two codes, and malformed bytes don't re-encode to
// the same text.
int characterCode(const Description::Value& glyph) {
    if (glyph.has("code")) return glyph.member("code").integer(0, 65535);
    const Description::Value character = glyph.member("char");
    const std::string text = character.text();
    const std::u32string codes = lang::string::toUTF32string(text);
    if (codes.size() != 1 || lang::string::toUTF8string(codes) != text)
        character.fail("expected one character of UTF-8");
    if (codes[0] > 0xFFFF) character.fail("the character is beyond U+FFFF: use another glyph");
    return static_cast<int>(codes[0]);
}

}  // namespace

// An imageWidth of 0 or less skips the bounds check. With a 64x32 image, a glyph at x 60 and width
// 10 ends at 70, which is past 64, so it fails.
std::vector<uint8_t> writeFont(const Description& description, int imageWidth, int imageHeight,
                               bool headerless) {
    const Description::Value root = description.root();
    ChunkWriter out;
    if (!headerless) {
        out.beginChunk(chunkId("FONT"));
        out.writeShort(1);
    }
    out.writeUTF(root.member("image").text());
    out.writeShort(root.has("leading") ? root.member("leading").integer(MIN16, MAX16) : 0);
    out.writeShort(root.has("tracking") ? root.member("tracking").integer(MIN16, MAX16) : 0);
    const std::vector<Description::Value> glyphs = root.member("glyphs").items();
    // The count is written as one short, so at most 32767 glyphs are allowed.
    if (glyphs.size() > static_cast<size_t>(MAX16))
        root.member("glyphs").fail("more than 32767 glyphs");
    out.writeShort(static_cast<int>(glyphs.size()));
    for (const Description::Value& glyph : glyphs) {
        const int code = characterCode(glyph);
        const int x = glyph.member("x").integer(MIN16, MAX16);
        const int y = glyph.member("y").integer(MIN16, MAX16);
        const int width = glyph.member("width").integer(0, MAX16);
        const int height = glyph.member("height").integer(0, MAX16);
        // Without "baseline", the baseline is the rectangle's bottom, its height.
        const int baseline =
            glyph.has("baseline") ? glyph.member("baseline").integer(MIN16, MAX16) : height;
        if (imageWidth > 0 &&
            (x < 0 || y < 0 || x + width > imageWidth || y + height > imageHeight))
            glyph.fail("the rectangle (" + std::to_string(x) + ", " + std::to_string(y) + ", " +
                       std::to_string(width) + " x " + std::to_string(height) +
                       ") is not inside the " + std::to_string(imageWidth) + " x " +
                       std::to_string(imageHeight) + " image");
        // Per glyph: code, x, y, width, height, baseline, in that order.
        for (int value : {code, x, y, width, height, baseline}) out.writeShort(value);
    }
    // Headerless output is just the fields. Otherwise the chunk is closed and wrapped in the
    // container.
    if (headerless) return out.bytes();
    out.endChunk();
    return out.container();
}

int fontMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    // --headerless is a flag; --image-dir takes a value.
    CommandLine line(argc, argv, kHelp, {"--headerless"}, {"--image-dir"});
    return line.run(out, err, [&] {
        const Description description(line.input());
        const std::string folder =
            line.has("--image-dir") ? line.value("--image-dir") + "/" : description.folder();
        int width = 0, height = 0;
        // Only the folder the image is read from changes with --image-dir. The name written into
        // the font stays the description's "image" text.
        imageSize(folder + description.root().member("image").text(), &width, &height);
        writeFile(line.output(), writeFont(description, width, height, line.has("--headerless")));
    });
}

}  // namespace reswriter
