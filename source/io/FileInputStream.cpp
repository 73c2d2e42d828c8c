/*
 * Reads a file through the Impl declared in FileImpl.h; each stream call forwards to it, and
 * toString reports its path. The one-argument constructor derives the kind with fileKindOf.
 */
#include "std/FileImpl.h"

namespace io {

FileInputStream::FileInputStream(const std::string& path)
    : FileInputStream(path, fileKindOf(path)) {}

FileInputStream::FileInputStream(const std::string& path, const FileKind& kind)
    : InputStream(lang::Ptr<InputStream>()), m_impl(new Impl(path, kind)) {}

FileInputStream::~FileInputStream() = default;

int FileInputStream::read(void* buffer, int n) {
    return m_impl->read(buffer, n);
}

int FileInputStream::skip(int n) {
    return m_impl->skip(n);
}

bool FileInputStream::seek(int offset, SeekMode mode) {
    return m_impl->seek(offset, mode);
}

int FileInputStream::available() const {
    return m_impl->available();
}

std::string FileInputStream::toString() const {
    return m_impl->m_path;
}

}  // namespace io
