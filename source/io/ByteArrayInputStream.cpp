/*
 * Serves reads from an in-memory byte buffer through a cursor, m_position, that stays within
 * 0..size(). The buffer is filled at construction from raw bytes, from a moved-in ByteBuffer, or
 * by draining another stream. Afterwards read, skip and seek only move the cursor, clamping to
 * what remains, so reaching the end returns short counts.
 */
#include <io/ByteArrayInputStream.h>

#include <algorithm>
#include <cstring>

namespace io {

ByteArrayInputStream::ByteArrayInputStream()
    : InputStream(lang::Ptr<InputStream>()), m_position(0) {}

ByteArrayInputStream::ByteArrayInputStream(const void* data, int n)
    : InputStream(lang::Ptr<InputStream>()), m_position(0) {
    reset(data, n);
}

ByteArrayInputStream::ByteArrayInputStream(ByteBuffer bytes)
    : InputStream(lang::Ptr<InputStream>()), m_bytes(std::move(bytes)), m_position(0) {}

ByteArrayInputStream::ByteArrayInputStream(InputStream& source)
    : InputStream(lang::Ptr<InputStream>()), m_position(0) {
    readAll(source);
    // Keeps the source's name, so toString names where the bytes came from rather than this class.
    m_name = source.toString();
}

ByteArrayInputStream::~ByteArrayInputStream() = default;

void ByteArrayInputStream::readAll(InputStream& source) {
    const int n = source.available();
    size_t got = 0;
    if (n > 0) {
        // A source may hand out less than asked before its end: keep reading,
        // and keep only what arrived.
        m_bytes.resize(n);
        while (got < m_bytes.size()) {
            const int count = source.read(m_bytes.data() + got, static_cast<int>(n - got));
            if (count <= 0) break;
            got += count;
        }
    } else if (n < 0) {
        // A negative available() means the size is unknown, so the loop reads 1024-byte chunks
        // until one comes back short. For example, 2500 bytes take reads of 1024, 1024 and 452.
        const int chunk = 1024;
        for (;;) {
            m_bytes.resize(got + chunk);
            const int count = source.read(m_bytes.data() + got, chunk);
            if (count > 0) got += count;
            if (count < chunk) break;
        }
    }
    // Trims the capacity grown for reads that did not fill, leaving exactly the bytes received.
    m_bytes.resize(got);
}

void ByteArrayInputStream::reset(const void* data, int n) {
    // A negative count becomes 0, and null data yields n zero bytes.
    n = std::max(n, 0);
    if (data)
        m_bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
    else
        m_bytes.assign(n, uint8_t(0));
    m_position = 0;
}

const uint8_t* ByteArrayInputStream::data() const {
    // Returns null for an empty buffer rather than whatever the vector's data pointer is.
    return m_bytes.empty() ? nullptr : m_bytes.data();
}

int ByteArrayInputStream::read(void* buffer, int n) {
    // Clamps the count to [0, available()]: asking for 100 bytes with 30 left copies 30 and leaves
    // the cursor at the end.
    const int count = std::min(std::max(n, 0), available());
    if (count > 0) std::memcpy(buffer, m_bytes.data() + m_position, count);
    m_position += count;
    return count;
}

int ByteArrayInputStream::skip(int n) {
    const int count = std::min(std::max(n, 0), available());
    m_position += count;
    return count;
}

bool ByteArrayInputStream::seek(int offset, SeekMode mode) {
    // Computed in 64 bits so that a far offset clamps instead of wrapping.
    long long position = m_position;
    switch (mode) {
        case SEEKMODE_BEGIN:
            position = offset;
            break;
        case SEEKMODE_CURRENT:
            position += offset;
            break;
        case SEEKMODE_END:
            position = size() + static_cast<long long>(offset);
            break;
        default:
            break;
    }
    // Clamps the target into 0..size(), so seek always succeeds. On 10 bytes, seek(-5, END) lands
    // at 5 and seek(50, BEGIN) lands at 10.
    m_position = static_cast<int>(std::clamp<long long>(position, 0, size()));
    return true;
}

int ByteArrayInputStream::available() const {
    return size() - m_position;
}

std::string ByteArrayInputStream::toString() const {
    return m_name.empty() ? "ByteArrayInputStream" : m_name;
}

}  // namespace io
