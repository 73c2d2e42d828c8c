#pragma once

#include <game/ChunkReader.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace io {
class InputStream;
}

namespace game {

// A resource file read whole into memory, and the walk over the chunks of
// its PZ7W container: magic, total, then chunks of id, size and a payload
// that starts with an int16 version. Files without the magic have an older
// headerless layout that each reader knows.
class ChunkFile {
public:
    enum : int {
        MAGIC = 0x505A3757,
        SPRT = 0x53505254,
        COMP = 0x434F4D50,
        FONT = 0x464F4E54,
        TEXT = 0x54455854,
        LDAT = 0x4C444154,
        LIDS = 0x4C494453,
        TXGP = 0x54584750
    };

    // The file of the bundle.
    explicit ChunkFile(const std::string& bundlePath);
    // All of the stream; its toString names the file.
    explicit ChunkFile(io::InputStream& in);
    ChunkFile(const std::string& name, std::vector<uint8_t> bytes);

    const std::string& name() const { return m_name; }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    // Whether the first four bytes are the magic.
    bool hasMagic() const;

    // A reader over the chunks, after the header. A total larger than the
    // bytes that follow it throws io::IOException "Malformed PZ7W file: {0}";
    // it is compared as unsigned, or as signed (so a negative total passes)
    // for text files.
    ChunkReader chunks(bool signedTotal = false) const;
    // A reader over the whole file from byte 0, for the headerless layouts.
    ChunkReader whole(const std::string& part) const;

    // Calls read for every chunk of the id, in file order, with a reader over
    // its payload after the version; read returns the number of records the
    // chunk held. Chunks of other ids are skipped by their size, and so are
    // chunks of the id of versions outside minVersion..maxVersion, each with
    // a WARNING; a chunk that holds no record gets one too (records names
    // them). Returns the number of chunks read. The file must have the magic.
    int forEachChunk(int id, int minVersion, int maxVersion, const char* records,
                     const std::function<int(ChunkReader& payload, int version)>& read) const;

    // A WARNING that names the file, then tells what of it is skipped or
    // missing.
    void warn(const std::string& problem) const;

private:
    std::string m_name;
    std::vector<uint8_t> m_bytes;
};

}  // namespace game
