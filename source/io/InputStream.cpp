/*
 * Base input stream that forwards read, skip, seek, available and toString to an embedded stream.
 * That stream is either borrowed by reference or owned through a lang::Ptr. Subclasses given an
 * empty Ptr replace these calls with their own.
 */
#include <io/InputStream.h>

namespace io {

InputStream::InputStream(InputStream& embedded) : lang::Object(), m_embedded(&embedded) {}

InputStream::InputStream(lang::Ptr<InputStream> embedded)
    : m_owned(std::move(embedded)), m_embedded(nullptr) {}

InputStream::~InputStream() = default;

// A borrowed stream takes precedence over an owned one.
InputStream& InputStream::embedded() const {
    return m_embedded ? *m_embedded : *m_owned;
}

int InputStream::read(void* buffer, int n) {
    return embedded().read(buffer, n);
}

int InputStream::skip(int n) {
    return embedded().skip(n);
}

bool InputStream::seek(int offset, SeekMode mode) {
    return embedded().seek(offset, mode);
}

int InputStream::available() const {
    return embedded().available();
}

std::string InputStream::toString() const {
    return embedded().toString();
}

InputStream* InputStream::getEmbeddedStream() const {
    return m_embedded ? m_embedded : m_owned.ptr();
}

}  // namespace io
