/*
 * Builds resource files as a big-endian byte vector, with each field appended to m_bytes.
 * beginChunk leaves a four-byte size that endChunk patches once the chunk's body is written.
 * m_open is a stack of those offsets, so chunks nest and end in reverse order of beginning.
 * container copies everything behind a PZ7W header and total length, and writeFile stores a result
 * through a temporary file.
 */
#include "ChunkWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace reswriter {

void ChunkWriter::writeByte(int value) {
    m_bytes.push_back(static_cast<uint8_t>(value));
}

// The range allows both signed and unsigned 16-bit values, which share bits: -1 and 65535 both
// give FF FF.
void ChunkWriter::writeShort(int value) {
    if (value < -32768 || value > 65535)
        throw std::invalid_argument(std::to_string(value) + " does not fit into 16 bits");
    m_bytes.push_back(static_cast<uint8_t>(value >> 8));
    m_bytes.push_back(static_cast<uint8_t>(value));
}

void ChunkWriter::writeInt(int value) {
    const uint32_t v = static_cast<uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8)
        m_bytes.push_back(static_cast<uint8_t>(v >> shift));
}

void ChunkWriter::writeUTF(const std::string& text) {
    if (text.size() > 32767)
        throw std::invalid_argument("a text of " + std::to_string(text.size()) +
                                    " bytes is longer than 32767 bytes");
    writeShort(static_cast<int>(text.size()));
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
}

void ChunkWriter::writeBytes(const std::vector<uint8_t>& bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

void ChunkWriter::beginChunk(int id) {
    writeInt(id);
    m_open.push_back(m_bytes.size());
    writeInt(0);
}

void ChunkWriter::endChunk() {
    const size_t at = m_open.back();
    m_open.pop_back();
    // The size counts the body only, not the id or the size field. A chunk begun on an empty
    // writer with 6 body bytes has at 4 and 14 bytes in all, so 14 - 4 - 4 = 6.
    const uint32_t size = static_cast<uint32_t>(m_bytes.size() - at - 4);
    for (int i = 0; i < 4; ++i) m_bytes[at + i] = static_cast<uint8_t>(size >> (24 - 8 * i));
}

std::vector<uint8_t> ChunkWriter::container() const {
    ChunkWriter out;
    out.writeInt(chunkId("PZ7W"));
    out.writeInt(static_cast<int>(m_bytes.size()));
    out.writeBytes(m_bytes);
    return out.m_bytes;
}

// The first letter goes into the top byte, so writeInt writes the letters back in their order.
int chunkId(const char* letters) {
    return static_cast<int>(uint32_t(uint8_t(letters[0])) << 24 |
                            uint32_t(uint8_t(letters[1])) << 16 |
                            uint32_t(uint8_t(letters[2])) << 8 | uint32_t(uint8_t(letters[3])));
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string temporary = path + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) throw std::runtime_error(path + ": cannot be written: " + std::strerror(errno));
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // errno is saved before fclose, which may change it.
    const int error = errno;
    if (std::fclose(file) != 0 || !written) {
        std::remove(temporary.c_str());
        throw std::runtime_error(path + ": cannot be written: " + std::strerror(error));
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int renameError = errno;
        std::remove(temporary.c_str());
        throw std::runtime_error(path + ": cannot be written: " + std::strerror(renameError));
    }
}

}  // namespace reswriter
