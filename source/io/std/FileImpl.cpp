/*
 * File-backed streams. FileInputStream::Impl reads a file opened by openRegularFile through stdio
 * and keeps its own position, which it hands to detail::checkCap after each read.
 * FileOutputStream::Impl writes a path directly with fopen. AppDataOutputStream::Impl writes
 * through AtomicFile, so the target changes only on a successful commit. Failures become
 * IOException, with long paths shortened for messages; failed app-data saves are counted and
 * logged. The destructors never throw and log a failure instead.
 */
#include "FileImpl.h"

#include <io/IOException.h>
#include <io/PathName.h>
#include <io/detail.h>

#include <lang/log.h>

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace io {

namespace detail {

// A path longer than 128 characters keeps only its last 124 behind "... "; a 300-character path
// becomes 128 characters that still end in the file's name.
std::string messagePath(const std::string& path) {
    if (path.size() <= 128) return path;
    return "... " + path.substr(path.size() - 124);
}

IOException openFailure(const std::string& path, int error) {
    return IOException(
        lang::Format("Failed to open {0} with errno {1}", messagePath(path), errnoText(error)));
}

IOException openForWritingFailure(const std::string& path, int error) {
    return IOException(lang::Format("Failed to open {0} for writing with errno {1}",
                                    messagePath(path), errnoText(error)));
}

IOException writeFailure(const std::string& path, size_t count, int error) {
    return IOException(lang::Format("Failed to write {0} bytes to {1} ({2})", std::to_string(count),
                                    path, std::strerror(error)));
}

}  // namespace detail

namespace {

static_assert(SEEK_SET == InputStream::SEEKMODE_BEGIN &&
                  SEEK_CUR == InputStream::SEEKMODE_CURRENT &&
                  SEEK_END == InputStream::SEEKMODE_END,
              "seek modes are handed to fseek as they are");

void logError(const char* function, int line, const std::string& message) {
    lang::log::log("io", __FILE__, function, line, lang::log::ERROR, "%s", message.c_str());
}

}  // namespace

FileInputStream::Impl::Impl(const std::string& path, const FileKind& kind)
    : m_path(PathName(path).path()), m_kind(kind), m_position(0) {
    const int fd = openRegularFile(m_path, kind, nullptr);
    m_file = ::fdopen(fd, "rb");
    // errno is taken at once, before close can change it.
    const int error = errno;
    if (!m_file) {
        ::close(fd);
        throw detail::openFailure(m_path, error);
    }
}

FileInputStream::Impl::~Impl() {
    std::fclose(m_file);
}

int FileInputStream::Impl::read(void* buffer, int n) {
    if (n <= 0) return 0;
    const size_t count = std::fread(buffer, 1, n, m_file);
    // A short count without ferror is the end of the file and returns what was read. clearerr
    // keeps the error flag from failing later reads.
    if (count < size_t(n) && std::ferror(m_file)) {
        std::clearerr(m_file);
        throw IOException(
            lang::Format("Failed to read {0} bytes from {1}", n, detail::messagePath(m_path)));
    }
    m_position += static_cast<long long>(count);
    // The position is advanced before the check, so it is the read that crosses the cap that
    // fails.
    detail::checkCap(m_path, m_kind, m_position);
    return static_cast<int>(count);
}

int FileInputStream::Impl::skip(int n) {
    if (std::fseek(m_file, n, SEEK_CUR) != 0)
        throw IOException(
            lang::Format("Failed to skip {0} bytes from {1}", n, detail::messagePath(m_path)));
    // fseek may go past the end; available then reports 0.
    m_position += n;
    return n;
}

bool FileInputStream::Impl::seek(int offset, int origin) {
    if (std::fseek(m_file, offset, origin) != 0) return false;
    m_position = std::ftell(m_file);
    return true;
}

int FileInputStream::Impl::available() const {
    const long position = std::ftell(m_file);
    long end = -1;
    if (position >= 0 && std::fseek(m_file, 0, SEEK_END) == 0) end = std::ftell(m_file);
    // The position is put back even when finding the end failed, so a const call leaves the stream
    // where it was.
    const bool restored = position >= 0 && std::fseek(m_file, position, SEEK_SET) == 0;
    if (end < 0 || !restored || std::ferror(m_file))
        throw IOException(lang::Format("Failed to seek {0}", detail::messagePath(m_path)));
    // Past the end (after a skip) nothing is left. What lies past the cap is
    // never read, so a reader that sizes its buffer by this one asks for no
    // more than the byte that fails its read.
    long long left = end > position ? end - position : 0;
    // For example, with maxSize 100, position 40 and a 500-byte file, left is min(460, 61) = 61.
    // Reading those 61 bytes brings the position to 101 and trips the cap.
    left = std::min(left, std::max(m_kind.maxSize - position + 1, 0LL));
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

FileOutputStream::Impl::Impl(const std::string& path) : m_path(PathName(path).path()) {
    m_file = std::fopen(m_path.c_str(), "wb");
    const int error = errno;
    if (!m_file) throw detail::openForWritingFailure(m_path, error);
}

FileOutputStream::Impl::~Impl() {
    // Nothing may be thrown from here; a failed close loses data, so say so.
    if (std::fclose(m_file) != 0)
        logError(__func__, __LINE__, "Failed to close " + m_path + ": " + std::strerror(errno));
}

void FileOutputStream::Impl::write(const void* data, int n) {
    if (n <= 0) return;
    if (std::fwrite(data, 1, n, m_file) < size_t(n)) {
        const int error = errno;
        throw detail::writeFailure(detail::messagePath(m_path), size_t(n), error);
    }
}

AppDataOutputStream::Impl::Impl(const std::string& path) : m_path(path), m_file(path) {
    int error = 0;
    if (!m_file.open(error)) {
        // A save that cannot even start counts as failed.
        detail::noteFailedSave();
        throw IOException(lang::Format("Failed to open {0} for writing, with errno {1}", m_path,
                                       errnoText(error)));
    }
}

void AppDataOutputStream::Impl::write(const void* data, int n) {
    if (n <= 0) return;
    // The commit that follows fails, and counts the save as failed.
    if (!m_file.write(data, size_t(n)))
        throw detail::writeFailure(m_path, size_t(n), m_file.error());
}

void AppDataOutputStream::Impl::close() {
    std::string reason;
    // failed counts and logs the save before the throw, so the destructor, which finds the file
    // finished, does not count it again.
    if (!m_file.commit(reason)) {
        failed(reason);
        throw IOException(lang::Format("Failed to save {0}: {1}", m_path, reason));
    }
}

AppDataOutputStream::Impl::~Impl() {
    // The old file is replaced only by a whole new one; a broken save is
    // dropped so that it can never stand in for the last good one.
    if (m_file.finished()) return;
    std::string reason;
    if (!m_file.commit(reason)) failed(reason);
}

void AppDataOutputStream::Impl::failed(const std::string& reason) {
    detail::noteFailedSave();
    logError(__func__, __LINE__,
             "Save to " + m_path + " failed (" + reason + "); the previous file stays");
}

}  // namespace io
