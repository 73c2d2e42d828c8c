#pragma once

#include <string>

namespace io {

// Typed reads of big-endian data.
class DataInput {
public:
    virtual ~DataInput() = default;

    virtual int skip(int n) = 0;
    virtual int read(void* buffer, int n) = 0;
    // Fills the buffer or throws io::IOException.
    virtual void readFully(void* buffer, int n) = 0;
    virtual bool readBoolean() = 0;
    // The byte as 0..255.
    virtual int readByte() = 0;
    // The byte as -128..127.
    virtual int readChar() = 0;
    // n bytes, each run of up to 249 bytes cut at its first NUL.
    virtual std::string readChars(int n) = 0;
    virtual double readDouble() = 0;
    virtual float readFloat() = 0;
    virtual int readInt() = 0;
    virtual int readShort() = 0;
    // A 16-bit length and that many raw bytes.
    virtual std::string readUTF() = 0;
    // The same into buffer, NUL-terminated; throws when it does not fit.
    virtual void readUTF(char* buffer, int size) = 0;
};

}  // namespace io
