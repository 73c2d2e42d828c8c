/*
 * Saves a file whole or not at all. open holds the target's folder open and makes an exclusive
 * temporary in it; write appends through stdio and turns the file BROKEN on the first failure;
 * commit flushes, syncs, closes and renames the temporary over the target, then syncs the folder
 * and removes temporaries left by writers that are gone. The state runs from CLOSED through OPEN
 * or BROKEN to FAILED or COMMITTED, and the destructor removes the temporary of a file that never
 * reached either end. Two process-wide counters are kept: failed saves, which callers report, and
 * a serial that numbers temporaries.
 */
#include "AtomicFile.h"

#include <io/detail.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace io {
namespace detail {

namespace {

std::atomic<unsigned> s_failedSaves(0);
// Shared by every AtomicFile in the process, so threads saving at once draw different numbers for
// their temporaries.
std::atomic<unsigned> s_serial(0);

std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool digits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

unsigned failedSaves() {
    return s_failedSaves.load();
}

void noteFailedSave() {
    ++s_failedSaves;
}

AtomicFile::AtomicFile(const std::string& path)
    : m_path(path),
      m_name(nameOf(path)),
      m_folder(-1),
      m_file(nullptr),
      m_state(CLOSED),
      m_error(0),
      m_renameFailed(false) {}

AtomicFile::~AtomicFile() {
    // Dropped before a commit: the old file stays.
    if (m_state == OPEN || m_state == BROKEN) discard();
    if (m_folder >= 0) ::close(m_folder);
}

bool AtomicFile::open(int& error) {
    m_folder = ::open(folderOf(m_path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_folder < 0) {
        error = m_error = errno;
        return false;
    }
    std::string stem = ".tmp." + std::to_string(getpid()) + ".";
    // The name is cut so that the stem plus a serial of up to 10 digits still fits NAME_MAX; with
    // pid 4242 the stem ".tmp.4242." is 10 characters, so at most NAME_MAX - 20 characters of the
    // name are kept.
    stem = m_name.substr(0, NAME_MAX - stem.size() - 10) + stem;
    int fd = -1;
    // A name taken (by a leftover of an earlier process with this pid) is
    // skipped, never reused.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        m_temporary = stem + std::to_string(s_serial++);
        fd = ::openat(m_folder, m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Any error other than EEXIST ends the attempts, and that errno is what open reports;
        // after 100 taken names it reports EEXIST.
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        error = m_error = errno;
        return false;
    }
    // The new file keeps the permissions of the one it replaces.
    struct stat old;
    // Only a regular file's mode is copied. With no target, or when fchmod fails, the temporary
    // keeps 0666 as the umask narrows it.
    if (::fstatat(m_folder, m_name.c_str(), &old, 0) == 0 && S_ISREG(old.st_mode))
        (void)::fchmod(fd, old.st_mode & 07777);
    m_file = ::fdopen(fd, "wb");
    // The state stays CLOSED, so a later commit refuses, and the destructor has no temporary left
    // to remove.
    if (!m_file) {
        error = m_error = errno;
        ::close(fd);
        ::unlinkat(m_folder, m_temporary.c_str(), 0);
        return false;
    }
    m_state = OPEN;
    return true;
}

bool AtomicFile::write(const void* data, size_t n) {
    if (m_state != OPEN) return false;
    if (n == 0) return true;
    if (std::fwrite(data, 1, n, m_file) == n) return true;
    m_error = errno;
    m_reason = std::strerror(m_error);
    // BROKEN makes commit skip the sync and the rename; it only closes the temporary, removes it,
    // and answers with this reason.
    m_state = BROKEN;
    return false;
}

bool AtomicFile::commit(std::string& reason) {
    if (m_state == COMMITTED) return true;
    if (m_state == FAILED || m_state == CLOSED) {
        reason = m_reason.empty() ? "the file was never opened" : m_reason;
        return false;
    }
    // Once this is false, the remaining steps run only to release the file, and a later failure
    // does not overwrite the first reason; a BROKEN file is flushed and closed but never renamed.
    bool whole = m_state == OPEN;
    const auto failed = [&](const char* step) {
        m_error = errno;
        m_reason = std::string(step) + ": " + std::strerror(m_error);
        whole = false;
    };
    if (std::fflush(m_file) != 0 && whole) failed("flush");
    if (whole && ::fsync(fileno(m_file)) != 0) failed("sync");
    if (std::fclose(m_file) != 0 && whole) failed("close");
    // Cleared even when fclose fails, because fclose releases the stream either way.
    m_file = nullptr;
    if (whole && ::renameat(m_folder, m_temporary.c_str(), m_folder, m_name.c_str()) != 0) {
        failed("rename");
        m_renameFailed = true;
    }
    if (!whole) {
        ::unlinkat(m_folder, m_temporary.c_str(), 0);
        m_state = FAILED;
        reason = m_reason;
        return false;
    }
    // COMMITTED is set before the folder sync: the new file already stands, so a failed sync is
    // not reported.
    m_state = COMMITTED;
    // The rename itself must reach the disk, or a crash can bring the old
    // file back; the new one is in place either way.
    const int folder = ::openat(m_folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        (void)::fsync(folder);
        ::close(folder);
    }
    removeLeftovers();
    return true;
}

void AtomicFile::discard() {
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
    ::unlinkat(m_folder, m_temporary.c_str(), 0);
    m_state = FAILED;
}

void AtomicFile::removeLeftovers() const {
    const int fd = ::openat(m_folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* folder = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!folder) {
        if (fd >= 0) ::close(fd);
        return;
    }
    // rfind finds the ".tmp." that open appended, even when the target's own name contains
    // ".tmp.", so the prefix is the cut name plus ".tmp.".
    const size_t stem = m_temporary.rfind(".tmp.");
    const std::string prefix = m_temporary.substr(0, stem + 5);
    const pid_t self = getpid();
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string rest = name.substr(prefix.size());
        const size_t dot = rest.find('.');
        // Only names shaped as prefix, a pid of one to nine digits, a dot and a serial are taken.
        // For example, "save.lua.tmp.4242.7" gives pid 4242.
        if (dot == std::string::npos || !digits(rest.substr(0, dot)) ||
            !digits(rest.substr(dot + 1)) || dot > 9)
            continue;
        // Signal 0 only probes the pid. Only ESRCH shows the process is gone; EPERM means a live
        // process of another user still holds that pid.
        const pid_t pid = pid_t(std::atol(rest.substr(0, dot).c_str()));
        // Only a writer that is gone: a live one may be about to rename.
        if (pid == self || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        ::unlinkat(m_folder, name.c_str(), 0);
    }
    ::closedir(folder);
}

}  // namespace detail
}  // namespace io
