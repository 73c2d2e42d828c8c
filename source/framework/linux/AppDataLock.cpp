#include <framework/linux/AppDataLock.h>

#include <lang/log.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace framework {

namespace {

const char* const kTag = "Shell";

// Never through a link nor onto a FIFO; children started later do not
// inherit it, or they would hold the folder after the game ended. -1, with
// the problem, when it cannot be opened.
int openLockFile(const std::string& path, std::string* problem) {
    const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | flags, 0600);
    // A folder the player may only read can still be locked.
    if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = open(path.c_str(), O_RDONLY | flags);
    if (fd < 0) {
        *problem = std::strerror(errno);
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
    *problem = "not a regular file";
    close(fd);
    return -1;
}

// The process id that the holder wrote, or 0.
long holderOf(int fd) {
    char text[32] = "";
    const ssize_t n = pread(fd, text, sizeof(text) - 1, 0);
    if (n <= 0) return 0;
    text[n] = '\0';
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    return pid > 0 && end != text && (*end == '\n' || *end == '\0') ? pid : 0;
}

}  // namespace

AppDataLock::~AppDataLock() {
    if (m_fd >= 0) close(m_fd);
}

bool AppDataLock::take(const std::string& folder, std::string* why) {
    const std::string path = folder + "/lock";
    std::string problem;
    const int fd = openLockFile(path, &problem);
    if (fd >= 0) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (m_fd >= 0) close(m_fd);
            m_fd = fd;
            const std::string pid = std::to_string(getpid()) + "\n";
            if (ftruncate(fd, 0) == 0) {
                const ssize_t written = pwrite(fd, pid.data(), pid.size(), 0);
                (void)written;
            }
            return true;
        }
        const int error = errno;
        if (error == EWOULDBLOCK) {
            const long holder = holderOf(fd);
            close(fd);
            *why = "Another copy of the game" +
                   (holder ? " (process " + std::to_string(holder) + ")" : std::string()) +
                   " is using the app-data folder " + folder +
                   ": this one does not start, so that neither loses the saves of the other";
            return false;
        }
        problem = std::strerror(error);
        close(fd);
    }
    lang::log::log(kTag, __FILE__, __FUNCTION__, __LINE__, lang::log::WARNING,
                   "The app-data folder %s cannot be locked (%s: %s): a second copy of the game "
                   "started on it would not be kept out",
                   folder.c_str(), path.c_str(), problem.c_str());
    return true;
}

}  // namespace framework
