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
    // its payload after the version; chunks of other ids, and of versions
    // outside minVersion..maxVersion, are skipped by their size. The file
    // must have the magic.
    void forEachChunk(int id, int minVersion, int maxVersion,
                      const std::function<void(ChunkReader& payload, int version)>& read) const;

private:
    std::string m_name;
    std::vector<uint8_t> m_bytes;
};

}  // namespace game
