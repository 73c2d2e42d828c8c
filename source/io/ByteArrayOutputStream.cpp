#include <io/ByteArrayOutputStream.h>

namespace io {

ByteArrayOutputStream::ByteArrayOutputStream(int capacity)
    : OutputStream(lang::Ptr<OutputStream>()) {
    if (capacity > 0) m_buffer.reserve(capacity);
}

ByteArrayOutputStream::~ByteArrayOutputStream() = default;

void ByteArrayOutputStream::write(const void* data, int n) {
    if (n <= 0) return;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    m_buffer.insert(m_buffer.end(), bytes, bytes + n);
}

std::string ByteArrayOutputStream::toString() const {
    return "ByteArrayOutputStream";
}

}  // namespace io
