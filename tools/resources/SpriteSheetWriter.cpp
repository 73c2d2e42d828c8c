/*
 * Builds a sprite sheet file from a JSON list of named rectangles in one image. spriteSheetMain
 * resolves the image's path and reads only its size, then writeSpriteSheet checks each sprite
 * against that size and writes a name and six shorts per sprite. With --headerless the fields are
 * written bare; otherwise they sit in a SPRT chunk of version 1 inside a PZ7W container.
 */
#include "ChunkWriter.h"
#include "CommandLine.h"
#include "Writers.h"

#include <img/ImageReader.h>
#include <io/FileInputStream.h>

#include <ostream>

namespace reswriter {

namespace {

const char* const kHelp =
    R"(Usage: {program} [--headerless] [--image-dir DIR] DESCRIPTION.json OUTPUT

Writes a sprite sheet file from a JSON description:

  {
    "image": "sheet.png",
    "sprites": [
      { "name": "ball", "x": 0, "y": 0, "width": 32, "height": 32,
        "pivotX": 16, "pivotY": 16 }
    ]
  }

"image" is the image file name the sheet holds, relative to the folder of the
sheet file. The image is read from DIR (by default the description's folder)
to check that every sprite lies inside it. Numbers are whole and fit into 16
bits; pivotX and pivotY, measured from the sprite's top-left corner, default
to 0. Sprites keep their order; a later sprite of a name replaces an earlier
one when the sheet is read.

The file is a PZ7W container with one SPRT chunk of version 1; --headerless
writes the older layout, the same fields without header.
)";

const int MIN16 = -32768;
const int MAX16 = 32767;

// Decodes the image only to learn its width and height; the format is guessed from the path.
void imageSize(const std::string& path, int* width, int* height) {
    lang::Ptr<io::InputStream> in = new io::FileInputStream(path);
    lang::Ptr<img::ImageReader> reader = new img::ImageReader(in, io::guessFileFormat(path));
    *width = reader->surfaceWidth();
    *height = reader->surfaceHeight();
}

}  // namespace

std::vector<uint8_t> writeSpriteSheet(const Description& description, int imageWidth,
                                      int imageHeight, bool headerless) {
    const Description::Value root = description.root();
    ChunkWriter out;
    if (!headerless) {
        out.beginChunk(chunkId("SPRT"));
        out.writeShort(1);
    }
    out.writeUTF(root.member("image").text());
    const std::vector<Description::Value> sprites = root.member("sprites").items();
    // The count is written as one short, so more than MAX16 sprites are rejected.
    if (sprites.size() > static_cast<size_t>(MAX16))
        root.member("sprites").fail("more than 32767 sprites");
    out.writeShort(static_cast<int>(sprites.size()));
    for (const Description::Value& sprite : sprites) {
        const int x = sprite.member("x").integer(MIN16, MAX16);
        const int y = sprite.member("y").integer(MIN16, MAX16);
        // Sizes may be zero but not negative.
        const int width = sprite.member("width").integer(0, MAX16);
        const int height = sprite.member("height").integer(0, MAX16);
        const int pivotX = sprite.has("pivotX") ? sprite.member("pivotX").integer(MIN16, MAX16) : 0;
        const int pivotY = sprite.has("pivotY") ? sprite.member("pivotY").integer(MIN16, MAX16) : 0;
        // A zero image width skips the check. Example: x 240 with width 32 in a 256-wide image
        // ends at 272, past the edge, and throws.
        if (imageWidth > 0 &&
            (x < 0 || y < 0 || x + width > imageWidth || y + height > imageHeight))
            sprite.fail("the rectangle (" + std::to_string(x) + ", " + std::to_string(y) + ", " +
                        std::to_string(width) + " x " + std::to_string(height) +
                        ") is not inside the " + std::to_string(imageWidth) + " x " +
                        std::to_string(imageHeight) + " image");
        // The name is read only after the rectangle passes, and precedes its numbers in the file.
        out.writeUTF(sprite.member("name").text());
        for (int value : {x, y, width, height, pivotX, pivotY}) out.writeShort(value);
    }
    // Headerless output is the raw field bytes, with no chunk closed and no container around them.
    if (headerless) return out.bytes();
    out.endChunk();
    return out.container();
}

int spriteSheetMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    CommandLine line(argc, argv, kHelp, {"--headerless"}, {"--image-dir"});
    return line.run(out, err, [&] {
        const Description description(line.input());
        // The --image-dir value gets a '/' appended; the description's own folder is empty or
        // already ends in one.
        const std::string folder =
            line.has("--image-dir") ? line.value("--image-dir") + "/" : description.folder();
        int width = 0, height = 0;
        // The image is read before any bytes are built, so a missing image fails even for a valid
        // description.
        imageSize(folder + description.root().member("image").text(), &width, &height);
        writeFile(line.output(),
                  writeSpriteSheet(description, width, height, line.has("--headerless")));
    });
}

}  // namespace reswriter
