#pragma once

#include <io/OutputStream.h>

#include <cstdint>
#include <vector>

namespace io {

// Appends everything written to a growable byte vector that it owns.
class ByteArrayOutputStream : public OutputStream {
public:
    explicit ByteArrayOutputStream(int capacity = 0);
    ~ByteArrayOutputStream() override;

    void write(const void* data, int n) override;
    std::string toString() const override;

    // Everything written so far.
    const std::vector<uint8_t>& data() const { return m_buffer; }

private:
    std::vector<uint8_t> m_buffer;
};

}  // namespace io
