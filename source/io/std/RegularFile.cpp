/*
 * Opens and reads the files a run loads, checking each against the size cap of its kind, which
 * fileKindOf picks from the name's extension. openRegularFile opens the file read-only, confirms
 * through the open descriptor that it reached a regular file within the cap, and hands the
 * descriptor over. readRegularFile reads that file whole and checks the cap again as bytes arrive.
 */
#include "FileImpl.h"

#include <io/FileKind.h>
#include <io/IOException.h>

#include <lang/string.h>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

namespace io {

namespace {

// These are the words messages use for a file that is not regular; a mode none of these tests
// match falls to "not a plain file".
const char* typeOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a plain file";
}

IOException overCap(const std::string& path, const FileKind& kind, long long size) {
    return IOException(lang::Format(
        "{0} {1} is {2} bytes long, over the cap of {3} bytes for its "
        "kind: it is not read",
        kind.name, detail::messagePath(path), std::to_string(size), std::to_string(kind.maxSize)));
}

// Owns a descriptor and closes it on leaving scope unless release handed it on, so every throw in
// openRegularFile closes the file.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

}  // namespace

namespace detail {

void checkCap(const std::string& path, const FileKind& kind, long long end) {
    if (end > kind.maxSize)
        throw IOException(
            lang::Format("{0} {1} is longer than the cap of {2} bytes for its kind: it is not read",
                         kind.name, messagePath(path), std::to_string(kind.maxSize)));
}

}  // namespace detail

const FileKind& fileKindOf(const std::string& name) {
    // Only a dot after the last slash or backslash counts, so "dir.d/file" is a resource file;
    // case is folded, so "A.JSON" is a settings file.
    const size_t slash = name.find_last_of("/\\");
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return RESOURCE_FILE;
    const std::string extension = lang::string::tolower(name.substr(dot));
    if (extension == ".json") return SETTINGS_FILE;
    if (extension == ".fx" || extension == ".fxh") return EFFECT_FILE;
    if (extension == ".vsh" || extension == ".fsh" || extension == ".glsl") return GLSL_FILE;
    if (extension == ".lua") return DATA_FILE;
    return RESOURCE_FILE;
}

int openRegularFile(const std::string& path, const FileKind& kind, struct stat* info) {
    int opened;
    do {
        // O_NONBLOCK keeps an open of a FIFO with no writer from waiting; it is cleared below once
        // the file is known to be regular.
        opened = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (opened < 0 && errno == EINTR);
    if (opened < 0) {
        const int error = errno;
        throw detail::openFailure(path, error);
    }
    Descriptor fd(opened);
    // The file itself is checked, not the name, which could be swapped in
    // between.
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) {
        const int error = errno;
        throw detail::openFailure(path, error);
    }
    if (!S_ISREG(st.st_mode))
        throw IOException(lang::Format("{0} {1} is not a regular file: it is {2}", kind.name,
                                       detail::messagePath(path), typeOf(st.st_mode)));
    // A file already over the cap is refused before any byte is read.
    if (st.st_size > kind.maxSize) throw overCap(path, kind, st.st_size);
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        throw detail::openFailure(path, error);
    }
    if (info) *info = st;
    return fd.release();
}

std::string readRegularFile(const std::string& path, const FileKind& kind, struct stat* info) {
    struct stat st;
    Descriptor fd(openRegularFile(path, kind, &st));
    std::string text;
    // The size at open only sizes the first allocation; the loop reads to end of file whatever the
    // length.
    text.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof(buffer));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            throw IOException(lang::Format("Failed to read {0} bytes from {1}",
                                           static_cast<int>(sizeof(buffer)),
                                           detail::messagePath(path)));
        }
        if (count == 0) break;
        // The cap is checked before the append, so text never exceeds it: with a cap of 100 and 90
        // bytes held, a read of 20 throws.
        detail::checkCap(path, kind, static_cast<long long>(text.size()) + count);
        text.append(buffer, static_cast<size_t>(count));
    }
    if (info) *info = st;
    return text;
}

}  // namespace io
