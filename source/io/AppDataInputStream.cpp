
#include <io/AppDataInputStream.h>
#include <io/FileInputStream.h>
#include <io/detail.h>

namespace io {

class AppDataInputStream::Impl : public lang::Object {
public:
    explicit Impl(const std::string& name)
        : m_file(new FileInputStream(detail::rootPath(detail::appdataPath(), name))) {}

    lang::Ptr<FileInputStream> m_file;
};

AppDataInputStream::AppDataInputStream(const std::string& name)
    : InputStream(lang::Ptr<InputStream>()), m_impl(new Impl(name)) {}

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
