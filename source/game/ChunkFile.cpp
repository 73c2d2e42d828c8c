/*
 * Holds a resource file's whole content in memory, with its name, and walks it as chunks. chunks
 * checks the magic and the total length and leaves a reader at the first chunk header.
 * forEachChunk reads each header, cuts the payload into its own reader and hands the payloads of
 * one id and version range to a callback. Readers point into m_bytes and m_name, so the ChunkFile
 * must outlive every reader it gives out.
 */
#include <game/ChunkFile.h>
#include <io/BundleInputStream.h>
#include <io/ByteArrayInputStream.h>
#include <io/IOException.h>
#include <lang/Format.h>
#include <lang/log.h>

#include <utility>

namespace game {

namespace {

// Drains the stream into memory and copies the bytes into a vector that the ChunkFile owns.
std::vector<uint8_t> readAll(io::InputStream& in) {
    io::ByteArrayInputStream memory(in);
    const uint8_t* data = memory.data();
    return std::vector<uint8_t>(data, data + memory.size());
}

}  // namespace

ChunkFile::ChunkFile(const std::string& bundlePath) {
    io::BundleInputStream in(bundlePath);
    m_name = in.toString();
    m_bytes = readAll(in);
}

ChunkFile::ChunkFile(io::InputStream& in) : m_name(in.toString()), m_bytes(readAll(in)) {}

ChunkFile::ChunkFile(const std::string& name, std::vector<uint8_t> bytes)
    : m_name(name), m_bytes(std::move(bytes)) {}

// Compares the first four bytes with a fixed signature; a file shorter than four bytes has none.
// Loaders use this to tell a chunked file from a headerless one.
bool ChunkFile::hasMagic() const {
    if (m_bytes.size() < 4) return false;
    return m_bytes[0] == 0x50 && m_bytes[1] == 0x5A && m_bytes[2] == 0x37 && m_bytes[3] == 0x57;
}

ChunkReader ChunkFile::whole(const std::string& part) const {
    return ChunkReader(&m_name, m_bytes.data(), 0, static_cast<int>(m_bytes.size()), part);
}

ChunkReader ChunkFile::chunks(bool signedTotal) const {
    ChunkReader reader = whole("header");
    // A 32-bit total follows the magic. The check below only bounds it by the bytes left, and the
    // returned reader still spans the rest of the file.
    if (reader.readInt() != MAGIC)
        throw io::IOException(lang::Format("Malformed PZ7W file: {0}", m_name));
    const int total = reader.readInt();
    // With signedTotal a negative total passes, as it is never above the bytes left. Read
    // unsigned, a total of -1 becomes 4294967295 and fails.
    const bool tooLarge =
        signedTotal ? total > reader.remaining()
                    : static_cast<uint32_t>(total) > static_cast<uint32_t>(reader.remaining());
    if (tooLarge) throw io::IOException(lang::Format("Malformed PZ7W file: {0}", m_name));
    return reader;
}

int ChunkFile::forEachChunk(
    int id, int minVersion, int maxVersion, const char* records,
    const std::function<int(ChunkReader& payload, int version)>& read) const {
    ChunkReader reader = chunks();
    int chunksRead = 0;
    while (!reader.atEnd()) {
        reader.setPart("header");
        const ChunkReader::Header header = reader.readHeader();
        const std::string idText = ChunkReader::idText(header.id);
        // take moves the outer reader past the whole payload. A chunk of another id, or one its
        // callback reads only in part, therefore never shifts the next header.
        ChunkReader payload = reader.take(header.size, idText);
        if (header.id != id) continue;
        const int version = payload.readShort();
        const std::string chunk =
            lang::Format("the {0} chunk at byte offset {1}", idText, header.offset).format();
        // Another version's layout is unknown: its payload is passed over whole.
        if (version < minVersion || version > maxVersion) {
            const std::string known =
                minVersion == maxVersion
                    ? lang::Format("version {0} is read", minVersion).format()
                    : lang::Format("versions {0} to {1} are read", minVersion, maxVersion).format();
            warn(lang::Format("{0} is skipped: it is of version {1}, and only {2}", chunk, version,
                              known)
                     .format());
            continue;
        }
        // The callback returns how many records it read. Zero only draws a warning, and the chunk
        // still counts.
        if (read(payload, version) == 0) warn(chunk + " holds no " + records);
        ++chunksRead;
    }
    // Only chunks of the asked id within the version range are counted.
    return chunksRead;
}

void ChunkFile::warn(const std::string& problem) const {
    lang::log::log("res", __FILE__, __func__, __LINE__, lang::log::WARNING, "Resource file %s: %s",
                   m_name.c_str(), problem.c_str());
}

}  // namespace game
