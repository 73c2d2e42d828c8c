/*
 * Builds a localised text file from a JSON table of text ids by locale. readTexts first gathers
 * the locales, the ids and each locale's texts in id order into a Texts table; writeTextGroupSet
 * then writes that table either in a PZ7W container with nested sub-chunks or, with --headerless,
 * as a flat layout with one offset per locale.
 */
#include "ChunkWriter.h"
#include "CommandLine.h"
#include "Writers.h"

#include <ostream>

namespace reswriter {

namespace {

const char* const kHelp = R"(Usage: {program} [--headerless] DESCRIPTION.json OUTPUT

Writes a localised text file from a JSON description:

  {
    "locales": [ "en_EN", "fi_FI" ],
    "texts": {
      "MENU_PLAY": { "en_EN": "Play", "fi_FI": "Pelaa" },
      "MENU_QUIT": { "en_EN": "Quit", "fi_FI": "Lopeta" }
    }
  }

Every text id has a text for every locale, in UTF-8 of at most 32767 bytes.
Ids and locales keep their order.

The file is a PZ7W container with one TEXT chunk of version 1 holding an LDAT
sub-chunk (the locale codes), an LIDS sub-chunk (the ids) and one TXGP
sub-chunk per locale; --headerless writes the older layout with an offset
table instead.
)";

struct Texts {
    std::vector<std::string> locales;
    std::vector<std::string> ids;
    // Each inner list follows the order of ids, so byLocale[i][j] is the text of ids[j] in
    // locales[i].
    std::vector<std::vector<std::string>> byLocale;  // [locale][id]
};

Texts readTexts(const Description& description) {
    const Description::Value root = description.root();
    Texts texts;
    for (const Description::Value& locale : root.member("locales").items())
        texts.locales.push_back(locale.text());
    texts.byLocale.resize(texts.locales.size());
    for (const auto& entry : root.member("texts").members()) {
        texts.ids.push_back(entry.first);
        // Each id must hold a text for every listed locale; members under other names are never
        // read.
        for (size_t i = 0; i < texts.locales.size(); ++i)
            texts.byLocale[i].push_back(entry.second.member(texts.locales[i].c_str()).text());
    }
    // The counts are checked only after every text is read, so a missing text is reported before a
    // list that is too long.
    if (texts.locales.size() > 32767) root.member("locales").fail("more than 32767 locales");
    if (texts.ids.size() > 32767) root.member("texts").fail("more than 32767 texts");
    return texts;
}

void writeList(ChunkWriter& out, const std::vector<std::string>& list) {
    // Callers have already checked that the count fits a short.
    out.writeShort(static_cast<int>(list.size()));
    for (const std::string& text : list) out.writeUTF(text);
}

}  // namespace

std::vector<uint8_t> writeTextGroupSet(const Description& description, bool headerless) {
    const Texts texts = readTexts(description);
    ChunkWriter out;
    if (headerless) {
        // Headerless layout: a zero byte, the locale list's byte length as an int, that list, the
        // id list, one int offset per locale, then each locale's texts back to back.
        out.writeByte(0);
        ChunkWriter codes;
        writeList(codes, texts.locales);
        out.writeInt(static_cast<int>(codes.bytes().size()));
        out.writeBytes(codes.bytes());
        writeList(out, texts.ids);
        // Each offset counts from the end of its own table entry.
        std::vector<ChunkWriter> groups(texts.locales.size());
        for (size_t i = 0; i < groups.size(); ++i)
            for (const std::string& text : texts.byLocale[i]) groups[i].writeUTF(text);
        // Entry i skips the entries after it plus the groups before it: with two locales and a
        // first group of 10 bytes, the offsets are 4 and 10.
        size_t before = 0;
        for (size_t i = 0; i < groups.size(); ++i) {
            const size_t entriesAfter = 4 * (groups.size() - 1 - i);
            out.writeInt(static_cast<int>(entriesAfter + before));
            before += groups[i].bytes().size();
        }
        for (const ChunkWriter& group : groups) out.writeBytes(group.bytes());
        return out.bytes();
    }
    // The sub-chunks open inside TEXT and the last endChunk closes TEXT itself; TXGP chunks follow
    // the order of locales.
    out.beginChunk(chunkId("TEXT"));
    out.writeShort(1);
    out.beginChunk(chunkId("LDAT"));
    writeList(out, texts.locales);
    out.endChunk();
    out.beginChunk(chunkId("LIDS"));
    writeList(out, texts.ids);
    out.endChunk();
    for (const std::vector<std::string>& group : texts.byLocale) {
        out.beginChunk(chunkId("TXGP"));
        for (const std::string& text : group) out.writeUTF(text);
        out.endChunk();
    }
    out.endChunk();
    return out.container();
}

int textGroupSetMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    CommandLine line(argc, argv, kHelp, {"--headerless"}, {});
    return line.run(out, err, [&] {
        const Description description(line.input());
        writeFile(line.output(), writeTextGroupSet(description, line.has("--headerless")));
    });
}

}  // namespace reswriter
