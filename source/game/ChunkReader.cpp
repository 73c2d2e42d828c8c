/*
 * Reads big-endian fields from a window [m_pos, m_end) of a byte buffer it does not own. It throws
 * IOException, naming the file, the part being read and the byte offset, whenever a field, text,
 * count or chunk would pass the window's end. take hands out a sub-reader over the next bytes, so
 * a chunk's payload cannot be read past its own end.
 */
#include <game/ChunkReader.h>
#include <io/IOException.h>

#include <cstdio>

namespace game {

ChunkReader::ChunkReader(const std::string* fileName, const uint8_t* data, int begin, int end,
                         const std::string& part)
    : m_fileName(fileName), m_data(data), m_pos(begin), m_end(end), m_part(part) {}

void ChunkReader::fail(const std::string& problem, int offset) const {
    throw io::IOException(
        lang::Format("Malformed resource file {0}: {1} (chunk {2}, byte offset {3})", *m_fileName,
                     problem, m_part, offset));
}

// Every read goes through here: it checks against the window, returns where the bytes start and
// advances past them.
const uint8_t* ChunkReader::need(int n) {
    if (n > remaining())
        fail(remaining() > 0 ? "a field runs past the end of the data" : "unexpected end of data",
             m_pos);
    const uint8_t* p = m_data + m_pos;
    m_pos += n;
    return p;
}

int ChunkReader::readByte() {
    return *need(1);
}

// The value is sign-extended: bytes FF FE give -2, where readUnsignedShort gives 65534.
int ChunkReader::readShort() {
    return static_cast<int16_t>(readUnsignedShort());
}

int ChunkReader::readUnsignedShort() {
    const uint8_t* b = need(2);
    // The high byte comes first, so bytes 01 02 give 258.
    return b[0] << 8 | b[1];
}

// The bytes are assembled as unsigned so that shifting into the top bit is defined, then
// reinterpreted; FF FF FF FF gives -1.
int ChunkReader::readInt() {
    const uint8_t* b = need(4);
    return static_cast<int32_t>(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 |
                                uint32_t(b[3]));
}

// A signed 16-bit byte length, so at most 32767, followed by the raw bytes, which are not decoded.
// Errors name the offset of the length field.
std::string ChunkReader::readUTF() {
    const int at = m_pos;
    const int length = readShort();
    if (length < 0) fail("negative text length " + std::to_string(length), at);
    if (length > remaining())
        fail("a text of " + std::to_string(length) + " bytes with " + std::to_string(remaining()) +
                 " bytes left",
             at);
    const uint8_t* p = need(length);
    return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(length));
}

void ChunkReader::skip(int n) {
    if (n < 0) fail("a negative skip of " + std::to_string(n) + " bytes", m_pos);
    need(n);
}

// The check is a lower bound only, as each record is at least recordBytes long; 1000 records of 12
// bytes need 12000 left. The product is 64-bit, and the count is checked before any loop or resize
// uses it.
int ChunkReader::checkedCount(int count, int at, int recordBytes, const char* what) {
    if (count < 0) fail(std::string("negative ") + what + " count " + std::to_string(count), at);
    if (static_cast<int64_t>(count) * recordBytes > remaining())
        fail(std::to_string(count) + " " + what + " need at least " +
                 std::to_string(static_cast<int64_t>(count) * recordBytes) + " bytes but " +
                 std::to_string(remaining()) + " are left",
             at);
    return count;
}

int ChunkReader::readCount(int recordBytes, const char* what) {
    const int at = m_pos;
    return checkedCount(readShort(), at, recordBytes, what);
}

int ChunkReader::readUnsignedCount(int recordBytes, const char* what) {
    const int at = m_pos;
    return checkedCount(readUnsignedShort(), at, recordBytes, what);
}

// The offset is taken before the id, so errors and warnings point at the header's first byte.
ChunkReader::Header ChunkReader::readHeader() {
    Header header;
    header.offset = m_pos;
    header.id = readInt();
    header.size = readInt();
    const std::string id = idText(header.id);
    if (header.size < 0)
        fail("chunk " + id + " has the negative size " + std::to_string(header.size),
             header.offset);
    // The size is checked against the bytes after the header, so a header that passes always has
    // its whole payload present.
    if (header.size > remaining())
        fail("chunk " + id + " claims " + std::to_string(header.size) + " bytes but " +
                 std::to_string(remaining()) + " are left",
             header.offset);
    return header;
}

ChunkReader ChunkReader::take(int size, const std::string& part) {
    const int begin = m_pos;
    skip(size);
    // The sub-reader shares the buffer and the file name pointer; only its window and part name
    // are new.
    return ChunkReader(m_fileName, m_data, begin, begin + size, part);
}

// Turns an id into its four bytes, highest first. They are shown as text when all are printable
// ASCII (0x20 to 0x7E), otherwise as hex, so id 1 gives 0x00000001.
std::string ChunkReader::idText(int id) {
    char text[5];
    bool printable = true;
    for (int i = 0; i < 4; ++i) {
        text[i] = static_cast<char>(static_cast<uint32_t>(id) >> (24 - 8 * i) & 0xFF);
        // Bytes from 0x80 up fail one of the two tests whether char is signed or not.
        if (text[i] < 0x20 || text[i] > 0x7E) printable = false;
    }
    text[4] = 0;
    if (printable) return text;
    char hex[11];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(id));
    return hex;
}

}  // namespace game
