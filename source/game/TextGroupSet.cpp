/*
 * Reads localised texts from one chunk file. loadLocaleCodes must run first: it fills m_codes from
 * the LDAT sub-chunk, or from a headerless file's code list. A locale's position in that list
 * picks its TXGP sub-chunk, or its entry in a headerless file's offset table. Each load reopens
 * the file and pairs the LIDS text ids, in order, with the chosen group's texts. Loaded groups
 * stay in m_groups by code until released.
 */
#include <game/ChunkFile.h>
#include <game/TextGroupSet.h>
#include <io/IOException.h>
#include <lang/Format.h>

namespace game {

namespace {

// The smallest text: its length field.
const int UTF_BYTES = 2;

// Reads count length-prefixed strings in order.
std::vector<std::string> readTexts(ChunkReader& in, int count) {
    std::vector<std::string> texts;
    texts.reserve(count);
    for (int i = 0; i < count; ++i) texts.push_back(in.readUTF());
    return texts;
}

// Positions the reader after the version of the file's first "TEXT" chunk of
// version 1, where its sub-chunks begin; they run to the end of the file.
// False when there is none. Each TEXT chunk passed over is logged.
bool findTextChunk(const ChunkFile& file, ChunkReader& in) {
    // Chunks of other ids are skipped without a word.
    while (!in.atEnd()) {
        in.setPart("header");
        const ChunkReader::Header header = in.readHeader();
        if (header.id != ChunkFile::TEXT) {
            in.skip(header.size);
            continue;
        }
        // A TEXT chunk of size 1 has no room for a version and is skipped whole. One of size 10
        // and version 2 has its remaining 8 bytes skipped, and the scan goes on with the next
        // chunk.
        const bool versioned = header.size >= 2;
        const int version = versioned ? in.readShort() : 0;
        if (version != 1) {
            in.skip(versioned ? header.size - 2 : header.size);
            const std::string why = !versioned ? std::string("it is too short for a version")
                                               : "it is of version " + std::to_string(version) +
                                                     ", and only version 1 is read";
            file.warn(lang::Format("the TEXT chunk at byte offset {0} is skipped: {1}",
                                   header.offset, why)
                          .format());
            continue;
        }
        in.setPart("TEXT");
        return true;
    }
    file.warn("no TEXT chunk of version 1 is read: the file holds no texts");
    return false;
}

}  // namespace

TextGroupSet::TextGroupSet(const std::string& fileName) : m_fileName(fileName) {}

TextGroupSet::~TextGroupSet() = default;

int TextGroupSet::indexOf(const std::string& code) const {
    for (size_t i = 0; i < m_codes.size(); ++i)
        if (m_codes[i] == code) return static_cast<int>(i);
    return -1;
}

void TextGroupSet::loadLocaleCodes() {
    const ChunkFile file(m_fileName);
    if (!file.hasMagic()) {
        ChunkReader in = file.whole("headerless TEXT");
        // The leading byte and the int that readHeaderlessGroup takes as the code block's length
        // are read and passed over here.
        in.readByte();
        in.readInt();
        m_codes = readTexts(in, in.readUnsignedCount(UTF_BYTES, "locale codes"));
        return;
    }
    ChunkReader in = file.chunks(true);
    if (!findTextChunk(file, in)) return;
    // Each sub-chunk is taken as its own reader, so the outer reader stays on chunk boundaries
    // however much of a payload is read. A later LDAT replaces an earlier one's codes.
    while (!in.atEnd()) {
        in.setPart("TEXT");
        const ChunkReader::Header header = in.readHeader();
        ChunkReader payload = in.take(header.size, ChunkReader::idText(header.id));
        if (header.id == ChunkFile::LDAT)
            m_codes = readTexts(payload, payload.readCount(UTF_BYTES, "locale codes"));
    }
    // An empty list only warns, but then every later load of a code throws as not present.
    if (m_codes.empty()) file.warn("the TEXT chunk lists no locales");
}

TextGroup* TextGroupSet::loadTextGroup(const std::string& code) {
    if (code == "ALL") {
        // A locale of the file may be called ALL too: it is loaded as a
        // locale, not as every one again.
        for (const std::string& each : std::vector<std::string>(m_codes)) loadLocale(each);
        // Returns the first listed code's group, or null when no codes are listed or that locale
        // yielded no group.
        if (m_codes.empty()) return nullptr;
        auto first = m_groups.find(m_codes.front());
        return first == m_groups.end() ? nullptr : first->second.ptr();
    }
    return loadLocale(code);
}

TextGroup* TextGroupSet::loadLocale(const std::string& code) {
    // With duplicate codes, indexOf gives the first position, so every duplicate loads the same
    // group.
    const int index = indexOf(code);
    if (index < 0)
        throw lang::Exception(
            lang::Format("Trying to load TextGroup for language not present in data file. "
                         "Language: \"{0}\" in file {1}",
                         code, m_fileName));
    const ChunkFile file(m_fileName);
    lang::Ptr<TextGroup> group =
        file.hasMagic() ? readGroup(file, index) : readHeaderlessGroup(file, index);
    // On no group, an earlier group under this code is left in m_groups untouched.
    if (!group) {
        file.warn(
            lang::Format("the TEXT chunk holds no texts of the language \"{0}\"", code).format());
        return nullptr;
    }
    // Reloading a code replaces its stored group.
    m_groups[code] = group;
    return group.ptr();
}

// TXGP chunks are counted in file order, and the index-th one, counting from 0, is this locale's.
// Null when the file has fewer.
lang::Ptr<TextGroup> TextGroupSet::readGroup(const ChunkFile& file, int index) const {
    ChunkReader in = file.chunks(true);
    if (!findTextChunk(file, in)) return nullptr;
    std::vector<std::string> ids;
    int groupIndex = 0;
    while (!in.atEnd()) {
        in.setPart("TEXT");
        const ChunkReader::Header header = in.readHeader();
        ChunkReader payload = in.take(header.size, ChunkReader::idText(header.id));
        if (header.id == ChunkFile::LIDS) {
            ids = readTexts(payload, payload.readCount(UTF_BYTES, "text ids"));
        } else if (header.id == ChunkFile::TXGP) {
            // The check comes before the index test, so any TXGP before a LIDS with texts throws,
            // even one for another locale. A later LIDS replaces the ids for the groups after it.
            if (ids.empty())
                throw io::IOException(
                    lang::Format("Missing LIDS chunk before TXGP chunk in file {0}", file.name()));
            if (groupIndex++ != index) continue;
            // Each text takes at least its 2-byte length field: 100 ids need at least 200 bytes
            // left.
            if (static_cast<int64_t>(ids.size()) * UTF_BYTES > payload.remaining())
                payload.fail(std::to_string(ids.size()) + " texts cannot fit into " +
                                 std::to_string(payload.remaining()) + " bytes",
                             payload.offset());
            lang::Ptr<TextGroup> group = new TextGroup();
            for (const std::string& id : ids) group->set(id, payload.readUTF());
            return group;
        }
    }
    return nullptr;
}

// The headerless layout is one byte, the code block's length and the block itself, the text ids,
// then one 4-byte offset per locale, each followed by its texts somewhere after.
lang::Ptr<TextGroup> TextGroupSet::readHeaderlessGroup(const ChunkFile& file, int index) const {
    ChunkReader in = file.whole("headerless TEXT");
    in.readByte();
    const int at = in.offset();
    const int codeBlock = in.readInt();
    if (codeBlock < 0) in.fail("negative locale block length " + std::to_string(codeBlock), at);
    in.skip(codeBlock);
    const std::vector<std::string> ids = readTexts(in, in.readCount(UTF_BYTES, "text ids"));
    // For index 2, 8 bytes are skipped and the third offset is read. If it is 40, the texts begin
    // 40 bytes after that entry.
    in.skip(4 * index);
    const int offsetAt = in.offset();
    const int offset = in.readInt();
    // Counted from the end of the locale's own table entry.
    if (offset < 0) in.fail("negative text offset " + std::to_string(offset), offsetAt);
    in.skip(offset);
    lang::Ptr<TextGroup> group = new TextGroup();
    // Texts follow in the same order as the ids.
    for (const std::string& id : ids) group->set(id, in.readUTF());
    return group;
}

void TextGroupSet::releaseTextGroup(const std::string& code) {
    // ALL drops every loaded group.
    if (code == "ALL") {
        m_groups.clear();
        return;
    }
    if (indexOf(code) < 0)
        throw lang::Exception(
            lang::Format("Trying to release TextGroup for language not present in data file. "
                         "Language: \"{0}\" in file {1}",
                         code, m_fileName));
    // A listed code that is not loaded erases nothing; only codes absent from the file throw.
    m_groups.erase(code);
}

TextGroup* TextGroupSet::getTextGroup(const std::string& code) const {
    auto it = m_groups.find(code);
    if (it != m_groups.end()) return it->second.ptr();
    // The message tells a listed but unloaded code from one the file lacks.
    if (indexOf(code) >= 0)
        throw lang::Exception(
            lang::Format("Trying to get TextGroup for language which is not loaded. Language: "
                         "\"{0}\" in file {1}",
                         code, m_fileName));
    throw lang::Exception(
        lang::Format("Trying to get TextGroup for language not present in data file. Language: "
                     "\"{0}\" in file {1}",
                     code, m_fileName));
}

}  // namespace game
