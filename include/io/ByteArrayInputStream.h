#pragma once

#include <io/ByteBuffer.h>
#include <io/InputStream.h>

#include <cstdint>
#include <string>
#include <vector>

namespace io {

// Reads its own copy of some bytes. Never throws on reading: reads past the end
// return 0 and seeks are clamped to the data.
class ByteArrayInputStream : public InputStream {
public:
    ByteArrayInputStream();
    ByteArrayInputStream(const void* data, int n);
    // Takes the bytes over without a copy.
    explicit ByteArrayInputStream(ByteBuffer bytes);
    // Reads the whole source into memory; the name becomes the source's toString.
    explicit ByteArrayInputStream(InputStream& source);
    ~ByteArrayInputStream() override;

    // Replaces the contents and rewinds; the name stays.
    void reset(const void* data, int n);
    // Null when empty.
    const uint8_t* data() const;
    int size() const { return static_cast<int>(m_bytes.size()); }

    int read(void* buffer, int n) override;
    int skip(int n) override;
    bool seek(int offset, SeekMode mode) override;
    int available() const override;
    std::string toString() const override;

private:
    void readAll(InputStream& source);

    ByteBuffer m_bytes;
    std::string m_name;
    int m_position;
};

}  // namespace io
