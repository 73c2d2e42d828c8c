/*
 * Puts several files in place together. add writes each new file into a fresh folder beside its
 * target and keeps what the target was as folder/old. putInPlace renames them in order and, when
 * one rename fails, restores the earlier ones. cleanUp removes the folders, also through the
 * destructor, except the ones marked kept. The call order is add for each file, then putInPlace,
 * then cleanUp.
 */
#include "Staging.h"

#include "Paths.h"
#include "Refused.h"
#include "Signals.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace shot {

namespace {

// "a/b.txt" gives "a", "b.txt" gives "." and "/b" gives "/".
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Writes a new file whole, synced; false with errno set when it cannot.
bool writeNew(const std::string& path, const std::string& bytes, mode_t mode) {
    // O_EXCL refuses a name that already exists. O_CLOEXEC keeps the descriptor from programs the
    // tool starts.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return false;
    size_t done = 0;
    // open's mode is narrowed by the umask; fchmod sets exactly the mode asked for.
    bool ok = fchmod(fd, mode) == 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        // A write that a signal interrupts is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of nothing makes no progress, so it ends the loop with an errno that the
            // message can name.
            if (n == 0) errno = EIO;
            ok = false;
        } else {
            done += size_t(n);
        }
    }
    ok = ok && fsync(fd) == 0;
    // The first failure's errno is kept through close. A close that fails after everything else
    // succeeded reports its own errno instead.
    const int error = errno;
    if (close(fd) != 0 && ok) return false;
    errno = error;
    return ok;
}

// What stands at path, kept at copy: the same file by another name where the
// system allows it, else a copy of it (a link as a link).
bool keepOld(const std::string& path, const std::string& copy) {
    // A hard link makes no copy. The other paths handle cases where link fails.
    if (link(path.c_str(), copy.c_str()) == 0) return true;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        // readlink does not end the text with a null, so one byte is left for it.
        const ssize_t n = readlink(path.c_str(), target, sizeof(target) - 1);
        if (n < 0) return false;
        target[n] = '\0';
        return symlink(target, copy.c_str()) == 0;
    }
    // Only regular files and links are copied. Anything else is refused.
    if (!S_ISREG(st.st_mode)) return false;
    std::error_code error;
    if (std::filesystem::copy_file(path, copy, error)) return true;
    errno = error.value();
    return false;
}

}  // namespace

Staging::~Staging() {
    cleanUp();
}

void Staging::add(const std::string& target, const std::string& bytes) {
    // The message uses errno from the call that just failed.
    auto fail = [&]() {
        throw Refused(shownPath(target) + " cannot be written (" + std::strerror(errno) +
                      "); nothing was kept.");
    };
    // The folder sits beside the target, so the later rename stays on one file system. mkdtemp
    // fills in the X's in the string itself.
    std::string folder = folderOf(target) + "/.keep-shot.XXXXXX";
    if (!mkdtemp(&folder[0])) fail();
    // The entry is recorded before the write, so cleanUp removes the folder even when the write
    // fails.
    m_files.push_back({target, folder});
    if (!writeNew(folder + "/new", bytes, 0644)) fail();
    struct stat st;
    // Nothing to keep: none there, or a folder, which the rename will not
    // replace.
    if (lstat(target.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return;
    if (!keepOld(target, folder + "/old")) fail();
    // Set only after the old file is safely kept, so putInPlace restores only what exists.
    m_files.back().old = true;
}

void Staging::putInPlace() {
    for (size_t i = 0; i < m_files.size(); ++i) {
        // rename replaces the target in one step, and replaces a link rather than writing through
        // it.
        if (rename((m_files[i].folder + "/new").c_str(), m_files[i].target.c_str()) == 0) {
            if (i == 0) signals::testPoint("renaming");
            continue;
        }
        const std::string failed =
            shownPath(m_files[i].target) + " cannot be put in place (" + std::strerror(errno) + ")";
        std::string putBack, changed;
        // Only the entries before i are undone. The failed rename left its own target untouched.
        for (size_t j = 0; j < i; ++j) {
            File& file = m_files[j];
            const std::string old = file.folder + "/old";
            if (file.old) {
                if (rename(old.c_str(), file.target.c_str()) == 0) {
                    putBack += ", " + shownPath(file.target);
                    continue;
                }
                // What it replaced stays where it was kept.
                changed += ", " + shownPath(file.target) + " (the one it replaced is " +
                           shownPath(old) + ")";
                // Marked kept so cleanUp does not delete the only copy of the old file.
                file.kept = true;
            } else if (unlink(file.target.c_str()) == 0) {
                putBack += ", " + shownPath(file.target) + " (removed: it was new)";
            } else {
                changed += ", " + shownPath(file.target) + " (it was new)";
            }
        }
        if (changed.empty())
            throw Refused(
                failed + "; nothing was kept" +
                (putBack.empty() ? "" : " (put back as they were: " + putBack.substr(2) + ")") +
                ".");
        throw Refused(
            failed + "; these are the new run's and could not be put back: " + changed.substr(2) +
            (putBack.empty() ? "" : "; put back as they were: " + putBack.substr(2)) + ".");
    }
    // The renames themselves outlast a crash of the machine.
    for (const File& file : m_files) {
        // Syncing each target's folder writes its new entry to disk. A folder that cannot be
        // opened is skipped.
        const int fd = open(folderOf(file.target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) continue;
        fsync(fd);
        close(fd);
    }
    signals::testPoint("renamed");
}

void Staging::cleanUp() {
    bool first = true;
    for (File& file : m_files) {
        // Clearing folder after removal turns a second call, such as the destructor's after an
        // explicit one, into nothing.
        if (file.kept || file.folder.empty()) continue;
        std::error_code ignored;
        std::filesystem::remove_all(file.folder, ignored);
        file.folder.clear();
        if (first) signals::testPoint("cleaning");
        first = false;
    }
}

}  // namespace shot
