/*
 * Base output stream that forwards write and toString to an embedded stream owned through a
 * lang::Ptr.
 */
#include <io/OutputStream.h>

namespace io {

OutputStream::OutputStream(lang::Ptr<OutputStream> embedded) : m_owned(std::move(embedded)) {}

OutputStream::~OutputStream() = default;

void OutputStream::write(const void* data, int n) {
    m_owned->write(data, n);
}

std::string OutputStream::toString() const {
    return m_owned->toString();
}

}  // namespace io
