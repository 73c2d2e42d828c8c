#include "AtomicFile.h"
#include "FileImpl.h"

#include <io/IOException.h>
#include <io/PathName.h>
#include <io/detail.h>

#include <lang/log.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace io {
namespace detail {

namespace {

// How long a FIFO that nobody reads yet is given for a reader to come.
const int FIFO_WAIT_SECONDS = 5;

// How a whole file is written at a path, decided by what stands there.
struct Target {
    enum Way {
        // A regular file, or a name that does not exist yet: replaced
        // atomically at path, where the links lead.
        REPLACE,
        // A device or a FIFO: opened and written as it is.
        IN_PLACE,
        // The process's own standard output or error: written through it,
        // after what the process already wrote there.
        STANDARD,
        REFUSED,
    };
    Way way = REFUSED;
    std::string path;
    bool fifo = false;
    int descriptor = -1;
    std::string reason;
};

std::string inFolder(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string because(int error) {
    return std::string(" (") + std::strerror(error) + ")";
}

bool mayWrite(const std::string& path, std::string& reason) {
    // The effective ids decide, as they would for an open.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return true;
    reason = "it may not be written" + because(errno);
    return false;
}

// The name that the links of a path lead to (a link to nothing leads to the
// file it would make).
bool followLinks(std::string& path, std::string& reason) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        std::string target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), &target[0], target.size());
        if (n < 0) {
            reason = std::strerror(errno);
            return false;
        }
        target.resize(size_t(n));
        path = target[0] == '/' ? target : inFolder(folderOf(path), target);
    }
    reason = std::strerror(ELOOP);
    return false;
}

Target targetOf(const std::string& path) {
    Target t;
    t.path = path;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        const int error = errno;
        if (error != ENOENT && error != ENOTDIR) {
            t.reason = std::strerror(error);
            return t;
        }
        // Nothing there yet: a new file, where the links lead.
        if (followLinks(t.path, t.reason)) t.way = Target::REPLACE;
        return t;
    }
    for (int descriptor : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat standard;
        if (!S_ISDIR(st.st_mode) && ::fstat(descriptor, &standard) == 0 &&
            standard.st_dev == st.st_dev && standard.st_ino == st.st_ino) {
            t.way = Target::STANDARD;
            t.descriptor = descriptor;
            return t;
        }
    }
    if (S_ISREG(st.st_mode)) {
        char* real = ::realpath(path.c_str(), nullptr);
        if (!real) {
            t.reason = std::strerror(errno);
            return t;
        }
        t.path = real;
        std::free(real);
        if (mayWrite(t.path, t.reason)) t.way = Target::REPLACE;
    } else if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
        t.fifo = S_ISFIFO(st.st_mode);
        if (mayWrite(path, t.reason)) t.way = Target::IN_PLACE;
    } else if (S_ISDIR(st.st_mode)) {
        t.reason = "it is a folder";
    } else if (S_ISBLK(st.st_mode)) {
        // A disk: never what a run means to write.
        t.reason = "it is a block device";
    } else {
        t.reason = "it is a socket";
    }
    return t;
}

std::string folderProblem(const std::string& path) {
    const std::string folder = folderOf(path);
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0)
        return errno == ENOENT ? "the folder " + folder + " does not exist"
                               : "the folder " + folder + " cannot be reached" + because(errno);
    if (!S_ISDIR(st.st_mode)) return folder + " is not a folder";
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return "the folder " + folder + " may not be written" + because(errno);
    return std::string();
}

// Opens a device or a FIFO for writing; a FIFO that nobody reads is given
// a while for its reader to come, and is not waited for without end.
int openInPlace(const Target& t, int& error) {
    for (int waited = 0;;) {
        const int fd = ::open(t.path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            const int flags = ::fcntl(fd, F_GETFL);
            if (flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) return fd;
            error = errno;
            ::close(fd);
            return -1;
        }
        error = errno;
        if (error == EINTR) continue;
        if (!t.fifo || error != ENXIO || waited >= FIFO_WAIT_SECONDS * 1000) return -1;
        ::usleep(20000);
        waited += 20;
    }
}

bool writeAll(int fd, const void* data, size_t n) {
    const char* bytes = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t count = ::write(fd, bytes, n);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        bytes += count;
        n -= size_t(count);
    }
    return true;
}

[[noreturn]] void fail(const IOException& failure) {
    noteFailedSave();
    throw failure;
}

IOException writeFailure(const std::string& name, size_t n) {
    return IOException(
        lang::Format("Failed to write {0} bytes to {1}", std::to_string(n), messagePath(name)));
}

void writeInPlace(const Target& t, const std::string& name, const void* data, size_t n) {
    int fd = t.descriptor;
    if (t.way == Target::STANDARD) {
        // What the process's own streams hold comes first.
        std::fflush(t.descriptor == STDOUT_FILENO ? stdout : stderr);
    } else {
        int error = 0;
        fd = openInPlace(t, error);
        if (fd < 0 && t.fifo && error == ENXIO)
            fail(IOException(lang::Format(
                "No process opened the FIFO {0} for reading in {1} seconds: nothing was written",
                messagePath(name), FIFO_WAIT_SECONDS)));
        if (fd < 0) fail(openForWritingFailure(name, error));
    }
    const bool written = writeAll(fd, data, n);
    const bool closed = t.way == Target::STANDARD || ::close(fd) == 0;
    if (!written || !closed) fail(writeFailure(name, n));
}

}  // namespace

std::string outputProblem(const std::string& path) {
    const Target t = targetOf(PathName(path).path());
    if (t.way == Target::REFUSED) return t.reason;
    return t.way == Target::REPLACE ? folderProblem(t.path) : std::string();
}

void replaceFile(const std::string& path, const void* data, size_t n) {
    const std::string name = PathName(path).path();
    const Target t = targetOf(name);
    if (t.way == Target::REFUSED)
        fail(IOException(lang::Format("{0} cannot be written: {1}", messagePath(name), t.reason)));
    if (t.way != Target::REPLACE) return writeInPlace(t, name, data, n);

    AtomicFile file(t.path);
    int error = 0;
    if (!file.open(error)) throw openForWritingFailure(name, error);
    if (!file.write(data, n)) throw writeFailure(name, n);
    std::string reason;
    if (!file.commit(reason)) {
        lang::log::log(
            "io", __FILE__, __func__, __LINE__, lang::log::ERROR, "%s",
            ("Save to " + name + " failed (" + reason + "); the previous file stays").c_str());
        throw IOException(lang::Format("Failed to save {0}: {1}", messagePath(name), reason));
    }
}

}  // namespace detail
}  // namespace io
