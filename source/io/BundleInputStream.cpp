
/*
 * Reads a file inside the bundle directory. The file is opened at construction as a
 * FileInputStream, at the path rootPath builds from bundlePath and the name. The base InputStream
 * gets an empty pointer, and each override here forwards to m_impl->m_file.
 */
#include <io/BundleInputStream.h>
#include <io/FileInputStream.h>
#include <io/detail.h>

namespace io {

class BundleInputStream::Impl : public lang::Object {
public:
    Impl(const std::string& name, const FileKind& kind)
        : m_file(new FileInputStream(detail::rootPath(detail::bundlePath(), name), kind)) {}

    lang::Ptr<FileInputStream> m_file;
};

// Without an explicit kind, fileKindOf derives one from the name.
BundleInputStream::BundleInputStream(const std::string& name)
    : BundleInputStream(name, fileKindOf(name)) {}

BundleInputStream::BundleInputStream(const std::string& name, const FileKind& kind)
    : InputStream(lang::Ptr<InputStream>()), m_impl(new Impl(name, kind)) {}

BundleInputStream::~BundleInputStream() = default;

int BundleInputStream::read(void* buffer, int n) {
    return m_impl->m_file->read(buffer, n);
}

int BundleInputStream::skip(int n) {
    return m_impl->m_file->skip(n);
}

bool BundleInputStream::seek(int offset, SeekMode mode) {
    return m_impl->m_file->seek(offset, mode);
}

int BundleInputStream::available() const {
    return m_impl->m_file->available();
}

std::string BundleInputStream::toString() const {
    return m_impl->m_file->toString();
}

}  // namespace io
