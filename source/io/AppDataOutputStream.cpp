/*
 * Writes a file under the application-data directory through an Impl opened at construction. write
 * and close forward to it, and toString reports its resolved path.
 */
#include "std/FileImpl.h"

#include <io/detail.h>

namespace io {

AppDataOutputStream::AppDataOutputStream(const std::string& name)
    : OutputStream(lang::Ptr<OutputStream>()),
      m_impl(new Impl(detail::rootPath(detail::appdataPath(), name))) {}

AppDataOutputStream::~AppDataOutputStream() = default;

void AppDataOutputStream::write(const void* data, int n) {
    m_impl->write(data, n);
}

void AppDataOutputStream::close() {
    m_impl->close();
}

std::string AppDataOutputStream::toString() const {
    return m_impl->m_path;
}

}  // namespace io
