#pragma once

#include <io/DataInput.h>
#include <io/InputStream.h>

#include <cstdint>
#include <vector>

namespace io {

// Big-endian typed reader over a borrowed stream, which the caller keeps alive.
// A read that meets the end throws io::IOException "Unexpected end of file in ...".
class DataInputStream : public InputStream, public DataInput {
public:
    explicit DataInputStream(InputStream& in);
    ~DataInputStream() override;

    int read(void* buffer, int n) override;
    int skip(int n) override;
    bool seek(int offset, SeekMode mode) override;

    void readFully(void* buffer, int n) override;
    bool readBoolean() override;
    int readByte() override;
    int readChar() override;
    std::string readChars(int n) override;
    double readDouble() override;
    float readFloat() override;
    int readInt() override;
    int readShort() override;
    std::string readUTF() override;
    void readUTF(char* buffer, int size) override;

private:
    int readLength();

    std::vector<uint8_t> m_scratch;
};

}  // namespace io
