
/*
 * Reads a file under the application-data directory. The file is opened at construction as a
 * FileInputStream, at the path rootPath builds from appdataPath and the name. The base InputStream
 * gets an empty pointer, and each override here forwards to m_impl->m_file.
 */
#include <io/AppDataInputStream.h>
#include <io/FileInputStream.h>
#include <io/detail.h>

namespace io {

class AppDataInputStream::Impl : public lang::Object {
public:
    Impl(const std::string& name, const FileKind& kind)
        : m_file(new FileInputStream(detail::rootPath(detail::appdataPath(), name), kind)) {}

    lang::Ptr<FileInputStream> m_file;
};

// Without an explicit kind, fileKindOf derives one from the name.
AppDataInputStream::AppDataInputStream(const std::string& name)
    : AppDataInputStream(name, fileKindOf(name)) {}

AppDataInputStream::AppDataInputStream(const std::string& name, const FileKind& kind)
    : InputStream(lang::Ptr<InputStream>()), m_impl(new Impl(name, kind)) {}

AppDataInputStream::~AppDataInputStream() = default;

int AppDataInputStream::read(void* buffer, int n) {
    return m_impl->m_file->read(buffer, n);
}

int AppDataInputStream::skip(int n) {
    return m_impl->m_file->skip(n);
}

bool AppDataInputStream::seek(int offset, SeekMode mode) {
    return m_impl->m_file->seek(offset, mode);
}

int AppDataInputStream::available() const {
    return m_impl->m_file->available();
}

std::string AppDataInputStream::toString() const {
    return m_impl->m_file->toString();
}

}  // namespace io
