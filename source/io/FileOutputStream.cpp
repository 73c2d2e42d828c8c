/*
 * Writes a file through the Impl from FileImpl.h, created for the path; write forwards to it, and
 * toString reports the path.
 */
#include "std/FileImpl.h"

namespace io {

FileOutputStream::FileOutputStream(const std::string& path)
    : OutputStream(lang::Ptr<OutputStream>()), m_impl(new Impl(path)) {}

FileOutputStream::~FileOutputStream() = default;

void FileOutputStream::write(const void* data, int n) {
    m_impl->write(data, n);
}

std::string FileOutputStream::toString() const {
    return m_impl->m_path;
}

}  // namespace io
