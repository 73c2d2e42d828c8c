#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace reswriter {

// Big-endian fields of a resource file, and chunks whose sizes are filled in
// when they end. container() puts the PZ7W header in front.
class ChunkWriter {
public:
    void writeByte(int value);
    // The value must fit into 16 bits (signed or unsigned), else
    // std::invalid_argument.
    void writeShort(int value);
    void writeInt(int value);
    // An int16 byte count and the bytes; longer texts than 32767 bytes throw
    // std::invalid_argument.
    void writeUTF(const std::string& text);
    void writeBytes(const std::vector<uint8_t>& bytes);

    // The id and a size that endChunk fills in; chunks nest.
    void beginChunk(int id);
    void endChunk();

    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    // "PZ7W", the total, then the bytes written.
    std::vector<uint8_t> container() const;

private:
    std::vector<uint8_t> m_bytes;
    std::vector<size_t> m_open;
};

// The four letters as the int a chunk header holds.
int chunkId(const char* letters);

// Writes through a temporary file renamed over the path, so that a failure
// never leaves half a file; throws std::runtime_error naming the file.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace reswriter
