/*
 * Decodes big-endian binary values and length-prefixed strings from an embedded stream. Every
 * typed read goes through readFully, which throws IOException when the source returns fewer bytes
 * than asked. The plain read, skip and seek forward unchanged. readUTF keeps a scratch buffer
 * across calls.
 */
#include <io/DataInputStream.h>
#include <io/IOException.h>

#include <cstring>

namespace io {

namespace {

uint32_t bigEndian32(const uint8_t* b) {
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

}  // namespace

DataInputStream::DataInputStream(InputStream& in) : InputStream(in) {}

DataInputStream::~DataInputStream() = default;

int DataInputStream::read(void* buffer, int n) {
    return getEmbeddedStream()->read(buffer, n);
}

int DataInputStream::skip(int n) {
    return getEmbeddedStream()->skip(n);
}

bool DataInputStream::seek(int offset, SeekMode mode) {
    return getEmbeddedStream()->seek(offset, mode);
}

void DataInputStream::readFully(void* buffer, int n) {
    // One call to the source: every stream of the engine fills a read unless
    // its data ends.
    if (getEmbeddedStream()->read(buffer, n) != n)
        throw IOException(lang::Format("Unexpected end of file in {0}.", toString()));
}

bool DataInputStream::readBoolean() {
    return readByte() != 0;
}

int DataInputStream::readByte() {
    uint8_t b;
    readFully(&b, 1);
    return b;
}

int DataInputStream::readChar() {
    uint8_t b;
    readFully(&b, 1);
    // Signed byte, -128..127: 0xFF gives -1 here, whereas readByte gives 255.
    return static_cast<int8_t>(b);
}

std::string DataInputStream::readChars(int n) {
    std::string text;
    char run[249];
    // A NUL cuts only its own run of up to 249 bytes; text from later runs is still appended after
    // it.
    while (n > 0) {
        const int count = n < 249 ? n : 249;
        for (int i = 0; i < count; ++i) run[i] = static_cast<char>(readChar());
        // Each run ends at its first NUL, so padded fields lose their padding.
        text.append(run, strnlen(run, count));
        n -= count;
    }
    return text;
}

double DataInputStream::readDouble() {
    uint8_t b[8];
    readFully(b, 8);
    // The first four bytes form the high word, as big-endian requires.
    const uint64_t bits = uint64_t(bigEndian32(b)) << 32 | bigEndian32(b + 4);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

float DataInputStream::readFloat() {
    const uint32_t bits = static_cast<uint32_t>(readInt());
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

int DataInputStream::readInt() {
    uint8_t b[4];
    readFully(b, 4);
    return static_cast<int32_t>(bigEndian32(b));
}

int DataInputStream::readShort() {
    uint8_t b[2];
    readFully(b, 2);
    // Sign-extends from 16 bits, so bytes FF FF read as -1.
    return static_cast<int16_t>(uint16_t(b[0]) << 8 | b[1]);
}

int DataInputStream::readLength() {
    const int length = readShort();
    // A length with its top bit set reads as negative and is rejected, so string lengths run
    // 0..32767.
    if (length < 0) throw IOException(lang::Format("Invalid UTF-8 data in {0}.", toString()));
    return length;
}

std::string DataInputStream::readUTF() {
    const int length = readLength();
    if (length == 0) return std::string();
    // The scratch buffer only grows, so a run of short strings after a long one allocates nothing.
    if (m_scratch.size() < size_t(length) + 1) m_scratch.resize(length + 1);
    readFully(m_scratch.data(), length);
    return std::string(reinterpret_cast<const char*>(m_scratch.data()), length);
}

void DataInputStream::readUTF(char* buffer, int size) {
    const int length = readLength();
    // Rejects a length equal to size as well, leaving room for the terminating 0. For example,
    // size 8 accepts at most 7 bytes.
    if (length >= size)
        throw IOException(
            lang::Format("Too small buffer ({0}) for UTF-8 data in {1}.", size, toString()));
    readFully(buffer, length);
    buffer[length] = 0;
}

}  // namespace io
