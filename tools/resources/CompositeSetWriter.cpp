/*
 * Turns a JSON description of composite sprites into a PZ7W container holding one COMP chunk.
 * writeCompositeSet walks the description through Description::Value and writes each field as soon
 * as it is checked, so the first bad value throws and no bytes are returned. Each composite is a
 * name and a short-counted list of parts; version 2 adds a second list, extras, of the same form.
 * compositeSetMain reads the input path and writes the output file inside CommandLine::run.
 */
#include "ChunkWriter.h"
#include "CommandLine.h"
#include "Writers.h"

#include <ostream>

namespace reswriter {

namespace {

const char* const kHelp = R"(Usage: {program} DESCRIPTION.json OUTPUT

Writes a composite sprite set file from a JSON description:

  {
    "version": 1,
    "composites": [
      { "name": "tower",
        "parts": [ { "sprite": "base", "x": 0, "y": 0 },
                   { "sprite": "roof", "x": 0, "y": -40 } ] }
    ]
  }

Each part places the pivot of a sprite at an offset (whole numbers of 16
bits) from the composite's origin; parts are drawn in their order, later ones
over earlier ones. The sprites must be loaded before the set is. "version" is
1 (the default) or 2; version 2 adds to each composite a list "extras" of
records of the same form, which readers skip.

The file is a PZ7W container with one COMP chunk.
)";

void writePart(ChunkWriter& out, const Description::Value& part) {
    out.writeUTF(part.member("sprite").text());
    out.writeShort(part.member("x").integer(-32768, 32767));
    out.writeShort(part.member("y").integer(-32768, 32767));
}

void writeList(ChunkWriter& out, const Description::Value& list) {
    const std::vector<Description::Value> items = list.items();
    // The count is written as one short, so a longer list is rejected before any of its entries is
    // written.
    if (items.size() > 32767) list.fail("more than 32767 entries");
    out.writeShort(static_cast<int>(items.size()));
    for (const Description::Value& item : items) writePart(out, item);
}

}  // namespace

std::vector<uint8_t> writeCompositeSet(const Description& description) {
    const Description::Value root = description.root();
    // A missing version means 1; any value other than 1 or 2 throws.
    const int version = root.has("version") ? root.member("version").integer(1, 2) : 1;
    ChunkWriter out;
    out.beginChunk(chunkId("COMP"));
    out.writeShort(version);
    const std::vector<Description::Value> composites = root.member("composites").items();
    if (composites.size() > 32767) root.member("composites").fail("more than 32767 composites");
    out.writeShort(static_cast<int>(composites.size()));
    for (const Description::Value& composite : composites) {
        out.writeUTF(composite.member("name").text());
        writeList(out, composite.member("parts"));
        // Version 2 writes an extras list for every composite, a bare zero count when none is
        // given, so the field always follows the parts.
        if (version == 2) {
            if (composite.has("extras"))
                writeList(out, composite.member("extras"));
            else
                out.writeShort(0);
        } else if (composite.has("extras")) {
            composite.member("extras").fail("extras need version 2");
        }
    }
    out.endChunk();
    return out.container();
}

int compositeSetMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    CommandLine line(argc, argv, kHelp, {}, {});
    return line.run(out, err, [&] {
        const Description description(line.input());
        writeFile(line.output(), writeCompositeSet(description));
    });
}

}  // namespace reswriter
