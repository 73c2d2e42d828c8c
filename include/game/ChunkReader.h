#pragma once

#include <cstdint>
#include <string>

namespace game {

// Big-endian fields of one part of a resource file held in memory (a chunk,
// the header, or a headerless layout). Every read is checked against the
// bytes of the part that remain: a short read, a negative or oversized size
// and a count that cannot fit throw io::IOException "Malformed resource file
// {0}: {1} (chunk {2}, byte offset {3})" with the file, the problem, the part
// and the offset in the file where the failing field starts. The file's bytes
// and name must outlive the reader.
class ChunkReader {
public:
    // A chunk header as read from the file.
    struct Header {
        int id = 0;
        int size = 0;
        int offset = 0;  // of the header in the file
    };

    ChunkReader(const std::string* fileName, const uint8_t* data, int begin, int end,
                const std::string& part);

    int readByte();  // 0..255
    int readShort();
    int readUnsignedShort();
    int readInt();
    // An int16 byte count, then that many bytes of UTF-8.
    std::string readUTF();
    void skip(int n);
    // An int16 count of records that take at least recordBytes each; a
    // negative count, or one whose records cannot fit into the bytes that
    // remain, throws before anything is made of it. what names the records.
    int readCount(int recordBytes, const char* what);
    // The same for a count read as unsigned 16 bits.
    int readUnsignedCount(int recordBytes, const char* what);
    // A chunk header: id and size, the size checked against what remains.
    Header readHeader();
    // A reader over the next size bytes (already checked), which this one
    // skips; part names them in messages.
    ChunkReader take(int size, const std::string& part);

    int offset() const { return m_pos; }
    int remaining() const { return m_end - m_pos; }
    bool atEnd() const { return m_pos >= m_end; }
    const std::string& fileName() const { return *m_fileName; }
    const std::string& part() const { return m_part; }
    void setPart(const std::string& part) { m_part = part; }

    [[noreturn]] void fail(const std::string& problem, int offset) const;

    // "SPRT" for 0x53505254; bytes that are not printable ASCII as "0x..".
    static std::string idText(int id);

private:
    const uint8_t* need(int n);
    int checkedCount(int count, int at, int recordBytes, const char* what);

    const std::string* m_fileName;
    const uint8_t* m_data;
    int m_pos;
    int m_end;
    std::string m_part;
};

}  // namespace game
