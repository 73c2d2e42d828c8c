#include "AtomicFile.h"
#include "FileImpl.h"

#include <io/IOException.h>
#include <io/PathName.h>
#include <io/detail.h>

#include <lang/log.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace io {
namespace detail {

namespace {

const char* const STANDARD_OUTPUT = "-";

// How long a FIFO that nobody reads yet is given for a reader to come.
const int FIFO_WAIT_SECONDS = 5;

std::atomic<unsigned> s_stops(0);
static_assert(std::atomic<unsigned>::is_always_lock_free, "a signal handler stops the waits");

// How a whole file is written at a path, decided by what stands there.
struct Target {
    enum Way {
        // A regular file with one name, or a name that does not exist yet:
        // replaced atomically at path, where the links lead.
        REPLACE,
        // A device, a FIFO, or a regular file with more than one name (so
        // that every name keeps leading to the new bytes): opened and written
        // as it is.
        IN_PLACE,
        // The process's own standard output or error: written through it,
        // after what the process already wrote there.
        STANDARD,
        REFUSED,
    };
    Way way = REFUSED;
    std::string path;
    // A regular file stands at path.
    bool regular = false;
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

// The file systems of the kernel's own settings and reports. Their files look
// like regular ones (and some take a write as root), but a write there sets
// the kernel, never keeps an output.
const struct {
    unsigned long magic;
    const char* name;
} KERNEL_FILE_SYSTEMS[] = {
    {PROC_SUPER_MAGIC, "procfs"},
    {SYSFS_MAGIC, "sysfs"},
    {DEBUGFS_MAGIC, "debugfs"},
    {TRACEFS_MAGIC, "tracefs"},
    {SECURITYFS_MAGIC, "securityfs"},
    {0x62656570, "configfs"},  // not among the system's headers
    {CGROUP_SUPER_MAGIC, "cgroup"},
    {CGROUP2_SUPER_MAGIC, "cgroup2"},
    {EFIVARFS_MAGIC, "efivarfs"},
    {BPF_FS_MAGIC, "bpf"},
    {PSTOREFS_MAGIC, "pstore"},
    {BINFMTFS_MAGIC, "binfmt_misc"},
    {SELINUX_MAGIC, "selinuxfs"},
    {SMACK_MAGIC, "smackfs"},
    {AAFS_MAGIC, "apparmorfs"},
    {RDTGROUP_SUPER_MAGIC, "resctrl"},
    {0x65735543, "fusectl"},  // not among the system's headers
    {OPENPROM_SUPER_MAGIC, "openpromfs"},
    {XENFS_SUPER_MAGIC, "xenfs"},
    {NSFS_MAGIC, "nsfs"},
};

// The kernel file system that what path leads to lies on, or nullptr. The
// links are followed to the end: /dev/stdout and /proc/self/fd/1 lie on
// procfs themselves, but what they lead to (a pipe, a terminal, a file) is
// what is written.
const char* kernelFileSystem(const struct statfs& fs) {
    for (const auto& kernel : KERNEL_FILE_SYSTEMS)
        if (static_cast<unsigned long>(fs.f_type) == kernel.magic) return kernel.name;
    return nullptr;
}

const char* kernelFileSystemOf(const std::string& path) {
    struct statfs fs;
    return ::statfs(path.c_str(), &fs) == 0 ? kernelFileSystem(fs) : nullptr;
}

const char* kernelFileSystemOf(int fd) {
    struct statfs fs;
    return ::fstatfs(fd, &fs) == 0 ? kernelFileSystem(fs) : nullptr;
}

bool mayWrite(const std::string& path, std::string& reason) {
    // The effective ids decide, as they would for an open.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return true;
    reason = "it may not be written" + because(errno);
    return false;
}

// A regular file is opened to tell: that also meets what its mode does not
// show (an immutable or append-only file, a read-only mount), and opening
// alone changes nothing in it.
bool mayOpen(const std::string& path, std::string& reason) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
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

// The process's own standard output or error, when the file is one of them.
bool standardDescriptorOf(const struct stat& file, int& descriptor) {
    if (S_ISDIR(file.st_mode)) return false;
    for (int standard : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat st;
        if (::fstat(standard, &st) == 0 && st.st_dev == file.st_dev && st.st_ino == file.st_ino) {
            descriptor = standard;
            return true;
        }
    }
    return false;
}

// "-", as the tools people know take it: what the process's standard output
// leads to, judged as /dev/stdout is, without a name in /dev to go through.
Target standardOutput() {
    Target t;
    t.path = STANDARD_OUTPUT;
    struct stat st;
    if (::fstat(STDOUT_FILENO, &st) != 0) {
        t.reason = std::strerror(errno);
        return t;
    }
    if (const char* kernel = kernelFileSystemOf(STDOUT_FILENO)) {
        t.reason = std::string("it is a file of the kernel (") + kernel + "), not an output";
        return t;
    }
    t.way = Target::STANDARD;
    t.descriptor = STDOUT_FILENO;
    return t;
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
        if (!followLinks(t.path, t.reason)) return t;
        if (const char* kernel = kernelFileSystemOf(folderOf(t.path))) {
            t.reason =
                std::string("it would be a file of the kernel (") + kernel + "), not an output";
            return t;
        }
        t.way = Target::REPLACE;
        return t;
    }
    // Refused before anything opens it for writing: a file of the kernel is
    // not to be touched at all.
    const char* kernel = S_ISDIR(st.st_mode) ? nullptr : kernelFileSystemOf(path);
    if (kernel) {
        t.reason = std::string("it is a file of the kernel (") + kernel + "), not an output";
        return t;
    }
    if (standardDescriptorOf(st, t.descriptor)) {
        t.way = Target::STANDARD;
        return t;
    }
    if (S_ISREG(st.st_mode)) {
        char* real = ::realpath(path.c_str(), nullptr);
        if (!real) {
            t.reason = std::strerror(errno);
            return t;
        }
        t.path = real;
        std::free(real);
        t.regular = true;
        if (mayOpen(t.path, t.reason)) t.way = st.st_nlink > 1 ? Target::IN_PLACE : Target::REPLACE;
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

bool stoppedSince(unsigned since) {
    return s_stops.load(std::memory_order_relaxed) != since;
}

// Opens a file, a device or a FIFO for writing as it is; a FIFO that nobody
// reads is given a while for its reader to come, and is not waited for
// without end (ECANCELED: the waits were stopped).
int openInPlace(const Target& t, unsigned since, int& error) {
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
        if (stoppedSince(since)) {
            error = ECANCELED;
            return -1;
        }
        ::usleep(20000);
        waited += 20;
    }
}

// Writes all of data: 0, or the error number (ECANCELED: the waits were
// stopped while a pipe had no room), with the count written. A pipe takes
// the bytes as its reader makes room, at most a page at a time, so that the
// wait for room can be stopped.
int writeAll(int fd, const void* data, size_t n, unsigned since, size_t& written) {
    struct stat st;
    const bool pipe = ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
    const char* bytes = static_cast<const char*>(data);
    for (written = 0; written < n;) {
        if (pipe) {
            pollfd room{fd, POLLOUT, 0};
            const int ready = ::poll(&room, 1, 20);
            if (ready < 0 && errno != EINTR) return errno;
            if (ready <= 0) {
                if (stoppedSince(since)) return ECANCELED;
                continue;
            }
        }
        const size_t step = pipe ? std::min(n - written, size_t(PIPE_BUF)) : n - written;
        const ssize_t count = ::write(fd, bytes + written, step);
        // A pipe that another process made non-blocking is waited for too.
        if (count < 0 && (errno == EINTR || (pipe && errno == EAGAIN))) continue;
        if (count < 0) return errno;
        if (count == 0) return EIO;
        written += size_t(count);
    }
    return 0;
}

// Takes the room of n bytes from the start of the file before any byte of it
// changes, so that a full disk refuses the write while the old file is whole;
// the size stays, so the reservation alone changes nothing a reader sees. 0,
// or the error number. Where the file system cannot reserve, the bytes are
// written without: glibc's posix_fallocate would then write into the file
// itself (a zero byte into each block, racing with any other writer of it,
// and a longer file left behind when the disk fills midway), the very change
// that reserving is to keep from the old file.
int reserve(int fd, size_t n) {
    if (n == 0) return 0;
    int result;
    do {
        result = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(n));
    } while (result != 0 && errno == EINTR);
    if (result == 0 || errno == EOPNOTSUPP || errno == ENOSYS) return 0;
    return errno;
}

// Gives back the room that a reservation took past the end of the file: ext4
// and XFS keep what a refused reservation had taken, and what stays past the
// end stays with the file, after the program too, taking the disk's free room
// from every later write. Both free it on a cut to the size the file has.
void giveBackRoom(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return;
    while (::ftruncate(fd, st.st_size) != 0 && errno == EINTR) continue;
}

[[noreturn]] void fail(const IOException& failure) {
    noteFailedSave();
    throw failure;
}

void writeInPlace(const Target& t, const std::string& name, const void* data, size_t n) {
    const unsigned since = s_stops.load(std::memory_order_relaxed);
    int fd = t.descriptor;
    if (t.way == Target::STANDARD) {
        // What the process's own streams hold comes first.
        std::fflush(t.descriptor == STDOUT_FILENO ? stdout : stderr);
    } else {
        int error = 0;
        fd = openInPlace(t, since, error);
        if (fd < 0 && error == ECANCELED)
            fail(
                IOException(lang::Format("No process opened the FIFO {0} for reading before the "
                                         "program was asked to end: nothing was written",
                                         messagePath(name))));
        if (fd < 0 && t.fifo && error == ENXIO)
            fail(IOException(lang::Format(
                "No process opened the FIFO {0} for reading in {1} seconds: nothing was written",
                messagePath(name), FIFO_WAIT_SECONDS)));
        if (fd < 0) fail(openForWritingFailure(name, error));
    }
    size_t written = 0;
    int error = t.regular ? reserve(fd, n) : 0;
    if (!error) error = writeAll(fd, data, n, since, written);
    // A file ends where the new bytes do (cut only once they are all there),
    // which reach the disk as those of a replaced file would.
    bool cut = false;
    if (!error && t.regular) {
        cut = ::ftruncate(fd, off_t(n)) == 0;
        if (!cut || ::fsync(fd) != 0) error = errno;
    }
    // A refused reservation, or a write that stopped short of the room it
    // took, leaves that room past the file's end.
    if (error && t.regular) giveBackRoom(fd);
    if (t.way != Target::STANDARD && ::close(fd) != 0 && !error) error = errno;
    if (error == ECANCELED)
        fail(IOException(
            lang::Format("{0} was not read to its end before the program was asked "
                         "to end: {1} of {2} bytes were written",
                         messagePath(name), std::to_string(written), std::to_string(n))));
    if (!error) return;
    const IOException failure = writeFailure(messagePath(name), n, error);
    if (!t.regular) fail(failure);
    // Once a byte was written the old file is gone, and the new one is not
    // whole.
    fail(IOException(lang::Format(
        "{0}: {1}", failure.what(),
        written > 0 || cut ? "the file was left partly written" : "the previous file stays")));
}

// How the system refuses a replace where the file itself may be written: a
// folder the user may not write, a sticky folder and another owner, a file
// mounted on its own, a read-only mount that holds a writable file.
bool refused(int error) {
    return error == EACCES || error == EPERM || error == EBUSY || error == EROFS;
}

// Replaces the file whole; false, with nothing changed, where the system
// refuses it for a file that stands there.
bool replaceWhole(const Target& t, const std::string& name, const void* data, size_t n) {
    AtomicFile file(t.path);
    int error = 0;
    if (!file.open(error)) {
        if (t.regular && refused(error)) return false;
        fail(openForWritingFailure(name, error));
    }
    if (!file.write(data, n)) fail(writeFailure(messagePath(name), n, file.error()));
    std::string reason;
    if (file.commit(reason)) return true;
    if (!file.renameFailed()) fail(writeFailure(messagePath(name), n, file.error()));
    if (t.regular && refused(file.error())) return false;
    fail(IOException(lang::Format("Failed to replace {0} ({1}): the previous file stays",
                                  messagePath(name), reason)));
}

// The name of an output as messages give it: "-" as it is, since folding
// would make "./-" (a file named "-") the same.
std::string nameOf(const std::string& path) {
    return path == STANDARD_OUTPUT ? path : std::string(PathName(path).path());
}

Target outputTarget(const std::string& path) {
    return path == STANDARD_OUTPUT ? standardOutput() : targetOf(nameOf(path));
}

// What an output or a file that a run reads leads to, as far as they are
// compared.
struct Identity {
    bool known = false;
    // A file that stands there (dev and ino), else a new name.
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    // Where it lies, every link resolved: the file's own path, or the new
    // name in its folder as the system resolves it. Empty for the process's
    // own output.
    std::string path;
    bool device = false;
    bool standard = false;
};

// The path a name leads to, every link resolved, whether or not anything
// stands there yet: the deepest of its folders that stands, as the system
// resolves it, and the rest as it is written.
std::string resolvedPath(const std::string& path) {
    std::string rest;
    for (std::string name = path;;) {
        char* real = ::realpath(name.c_str(), nullptr);
        if (real) {
            const std::string resolved = real;
            std::free(real);
            return rest.empty() ? resolved : inFolder(resolved, rest);
        }
        const size_t slash = name.rfind('/');
        const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
        if (!last.empty()) rest = rest.empty() ? last : last + "/" + rest;
        name = slash == std::string::npos ? "." : folderOf(name);
    }
}

// What the name of a file leads to, through its links.
Identity fileIdentity(const std::string& path) {
    Identity id;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        id.exists = true;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
        id.device = S_ISCHR(st.st_mode);
        id.path = resolvedPath(path);
    } else {
        // A new name, however it is spelt: where its links lead.
        std::string target = path, reason;
        if (!followLinks(target, reason)) return id;
        id.path = resolvedPath(target);
    }
    id.known = true;
    return id;
}

Identity outputIdentity(const std::string& path) {
    const Target t = outputTarget(path);
    if (t.way == Target::REFUSED) return Identity();
    if (t.way != Target::STANDARD) return fileIdentity(t.path);
    Identity id;
    struct stat st;
    if (::fstat(t.descriptor, &st) != 0) return id;
    id.known = id.exists = id.standard = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.device = S_ISCHR(st.st_mode);
    return id;
}

bool same(const Identity& x, const Identity& y) {
    if (!x.known || !y.known || x.exists != y.exists) return false;
    if (!x.exists) return x.path == y.path;
    // A device takes each output in its turn as it comes (/dev/null does
    // nothing with them): only the process's own output is one stream.
    return x.dev == y.dev && x.ino == y.ino && (!x.device || (x.standard && y.standard));
}

// An output as it may take the place of a file that the run reads: the
// process's own output and the devices are written as they are, and replace
// no file (unknown).
Identity replacingIdentity(const std::string& output) {
    const Identity id = outputIdentity(output);
    return id.standard || id.device ? Identity() : id;
}

bool isFolder(const std::string& path, const struct stat& folder) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == folder.st_dev &&
           st.st_ino == folder.st_ino;
}

// How deep below a folder its names are looked through: no game keeps its
// files deeper.
const int MAX_DEPTH = 32;

// Whether a name in folder, or in a folder below it, leads to the file: a
// hard link of it, or a symbolic link to it. Links to folders are not
// followed, so that no loop is walked.
bool holds(const std::string& folder, const Identity& file, int depth) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    bool found = false;
    while (!found) {
        const dirent* entry = ::readdir(dir);
        if (!entry) break;
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = inFolder(folder, name);
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            found = depth < MAX_DEPTH && holds(path, file, depth + 1);
            continue;
        }
        if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0) continue;
        found = st.st_dev == file.dev && st.st_ino == file.ino;
    }
    ::closedir(dir);
    return found;
}

}  // namespace

bool sameOutput(const std::string& a, const std::string& b) {
    return same(outputIdentity(a), outputIdentity(b));
}

bool writesOver(const std::string& output, const std::string& input) {
    return same(replacingIdentity(output), fileIdentity(nameOf(input)));
}

bool writesInto(const std::string& output, const std::string& folder) {
    const Identity id = replacingIdentity(output);
    if (!id.known) return false;
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        // Not there yet: made where its name leads.
        const std::string made = resolvedPath(nameOf(folder));
        return id.path == made || id.path.rfind(made == "/" ? made : made + "/", 0) == 0;
    }
    // By its own path, the folder reached by whichever name (a bind mount
    // too)...
    for (std::string path = id.path; path.size() > 1;) {
        path = folderOf(path);
        if (isFolder(path, st)) return true;
    }
    // ...or through another name of it there.
    return id.exists && holds(folder, id, 0);
}

std::string outputProblem(const std::string& path) {
    const Target t = outputTarget(path);
    if (t.way == Target::REFUSED) return t.reason;
    // A file that stands there is written in place where it cannot be
    // replaced: only a new one needs the folder.
    return t.way == Target::REPLACE && !t.regular ? folderProblem(t.path) : std::string();
}

bool isStandardOutput(const std::string& path) {
    const Target t = outputTarget(path);
    return t.way == Target::STANDARD && t.descriptor == STDOUT_FILENO;
}

void stopWaiting() {
    s_stops.fetch_add(1, std::memory_order_relaxed);
}

void replaceFile(const std::string& path, const void* data, size_t n) {
    const std::string name = nameOf(path);
    const Target t = outputTarget(path);
    if (t.way == Target::REFUSED)
        fail(IOException(lang::Format("{0} cannot be written: {1}", messagePath(name), t.reason)));
    if (t.way == Target::REPLACE && replaceWhole(t, name, data, n)) return;
    writeInPlace(t, name, data, n);
}

}  // namespace detail
}  // namespace io
