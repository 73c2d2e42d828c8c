// A whole file written where the user names it: a regular file (or a new
// name) is replaced atomically, anything else is written as it is or
// refused, and nothing but a regular file is ever replaced.

#include <io/AppDataOutputStream.h>
#include <io/IOException.h>
#include <io/detail.h>

#include "RootsTest.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const uid_t NOBODY = 65534;

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string linkOf(const std::string& path) {
    char target[4096];
    const ssize_t n = readlink(path.c_str(), target, sizeof target);
    return n < 0 ? std::string() : std::string(target, size_t(n));
}

mode_t typeOf(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// What comes from a descriptor until its end; it is closed then.
std::string readToTheEnd(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    close(fd);
    return text;
}

// What replacing says; "" when it went through.
std::string replace(const std::string& path, const std::string& text) {
    try {
        io::detail::replaceFile(path, text.data(), text.size());
        return "";
    } catch (const io::IOException& e) {
        return e.what();
    }
}

// What run gives back in a child process that first took on what enter
// makes (another user, mounts of its own), or "skip: " and why enter could
// not.
std::string inChild(const std::function<std::string()>& enter,
                    const std::function<std::string()>& run) {
    int out[2];
    if (pipe(out) != 0) return "no pipe";
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        const std::string refused = enter();
        const std::string result = refused.empty() ? run() : "skip: " + refused;
        const ssize_t written = write(out[1], result.data(), result.size());
        _exit(written == ssize_t(result.size()) ? 0 : 4);
    }
    close(out[1]);
    const std::string result = readToTheEnd(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's run failed";
    return result;
}

bool skipped(const std::string& result) {
    return result.rfind("skip: ", 0) == 0;
}

// What run gives back when a user without privileges runs it: the test's
// own user, or nobody when the test runs as root (which may write anything).
std::string asUser(const std::function<std::string()>& run) {
    if (geteuid() != 0) return run();
    return inChild(
        [] {
            return setgroups(0, nullptr) == 0 && setgid(NOBODY) == 0 && setuid(NOBODY) == 0
                       ? ""
                       : "the user nobody cannot be taken on";
        },
        run);
}

std::string systemWords(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// What enter does in inChild to make the file at path its standard output.
std::function<std::string()> standardOutputTo(const std::string& path) {
    return [path] {
        const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        return out >= 0 && dup2(out, STDOUT_FILENO) == STDOUT_FILENO ? std::string()
                                                                     : systemWords("no log");
    };
}

// What run gives back with mounts of its own: as root, or as the root of a
// user namespace of its own where the system allows one.
std::string withOwnMounts(const std::function<std::string()>& run) {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    return inChild(
        [&] {
            if (uid != 0) {
                if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                    return systemWords("no user namespace");
                std::ofstream("/proc/self/setgroups") << "deny";
                std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
                std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
            } else if (unshare(CLONE_NEWNS) != 0) {
                return systemWords("no mount namespace");
            }
            if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                return systemWords("the mounts cannot be made private");
            return std::string();
        },
        run);
}

// The names in a folder that begin with prefix.
std::vector<std::string> namesStartingWith(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    return names;
}

uid_t ownerOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_uid : uid_t(-1);
}

class OutputFileTest : public RootsTest {
protected:
    void SetUp() override {
        RootsTest::SetUp();
        // Open to the user of asUser.
        ASSERT_EQ(chmod(m_dir.c_str(), 0755), 0);
    }
};

TEST_F(OutputFileTest, LinksLeadToTheFileReplacedAndStay) {
    const std::string file = m_dir + "/runs/summary.txt";
    ASSERT_EQ(mkdir((m_dir + "/runs").c_str(), 0755), 0);
    std::ofstream(file) << "old";
    ASSERT_EQ(symlink("runs/summary.txt", (m_dir + "/second").c_str()), 0);
    ASSERT_EQ(symlink("second", (m_dir + "/first").c_str()), 0);
    ASSERT_EQ(symlink((m_dir + "/runs/new.txt").c_str(), (m_dir + "/dangling").c_str()), 0);

    EXPECT_EQ(replace(m_dir + "/first", "new"), "");
    EXPECT_EQ(slurp(file), "new");
    EXPECT_EQ(linkOf(m_dir + "/first"), "second");
    EXPECT_EQ(linkOf(m_dir + "/second"), "runs/summary.txt");
    // A link to nothing makes the file it leads to.
    EXPECT_EQ(replace(m_dir + "/dangling", "made"), "");
    EXPECT_EQ(slurp(m_dir + "/runs/new.txt"), "made");
    EXPECT_EQ(linkOf(m_dir + "/dangling"), m_dir + "/runs/new.txt");
}

TEST_F(OutputFileTest, DevicesAreWrittenAsTheyAre) {
    ASSERT_EQ(symlink("/dev/null", (m_dir + "/null-link").c_str()), 0);
    ASSERT_EQ(symlink("/dev/full", (m_dir + "/full-link").c_str()), 0);
    EXPECT_EQ(replace(m_dir + "/null-link", "png"), "");
    EXPECT_EQ(linkOf(m_dir + "/null-link"), "/dev/null");
    const std::string full = " (No space left on device)";
    EXPECT_EQ(replace(m_dir + "/full-link", "png"),
              "Failed to write 3 bytes to " + m_dir + "/full-link" + full);
    EXPECT_EQ(linkOf(m_dir + "/full-link"), "/dev/full");
    EXPECT_EQ(typeOf("/dev/null"), mode_t(S_IFCHR));
    EXPECT_EQ(typeOf("/dev/full"), mode_t(S_IFCHR));
    if (geteuid() != 0) return;
    // Device nodes of their own, as only root can make them.
    ASSERT_EQ(mknod((m_dir + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    ASSERT_EQ(mknod((m_dir + "/full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    EXPECT_EQ(replace(m_dir + "/null", "png"), "");
    EXPECT_EQ(replace(m_dir + "/full", "png"),
              "Failed to write 3 bytes to " + m_dir + "/full" + full);
    EXPECT_EQ(typeOf(m_dir + "/null"), mode_t(S_IFCHR));
    EXPECT_EQ(typeOf(m_dir + "/full"), mode_t(S_IFCHR));
}

TEST_F(OutputFileTest, AFifoIsWrittenForItsReaderAndNotWaitedForWithoutEnd) {
    const std::string fifo = m_dir + "/summary.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string text(200000, 's');  // more than a pipe holds
    // The reader is there before the writer, and gives up when no writer
    // comes.
    const int readEnd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(readEnd, 0);
    std::string got;
    // A stop asked for before the write began is not one of its wait.
    io::detail::stopWaiting();
    std::thread reader([&] {
        pollfd poll{readEnd, POLLIN, 0};
        char buffer[65536];
        while (::poll(&poll, 1, 20000) > 0) {
            const ssize_t n = read(readEnd, buffer, sizeof buffer);
            if (n == 0) break;
            if (n > 0) got.append(buffer, size_t(n));
        }
    });
    EXPECT_EQ(replace(fifo, text), "");
    reader.join();
    close(readEnd);
    EXPECT_EQ(got.size(), text.size());
    EXPECT_TRUE(got == text);
    EXPECT_EQ(typeOf(fifo), mode_t(S_IFIFO));
    // Nobody reads.
    EXPECT_EQ(replace(fifo, text), "No process opened the FIFO " + fifo +
                                       " for reading in 5 seconds: nothing was written");
    EXPECT_EQ(typeOf(fifo), mode_t(S_IFIFO));
}

// What replacing says when the waits are stopped while it waits: stopped
// again and again until it ends, so that it surely waits when one comes.
std::string replaceUntilStopped(const std::string& path, const std::string& text) {
    std::string said;
    std::atomic<bool> done(false);
    std::thread writer([&] {
        said = replace(path, text);
        done = true;
    });
    while (!done) {
        io::detail::stopWaiting();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    writer.join();
    return said;
}

// As the program is asked to end, an output that waits for its reader is not
// written; a request that came before the write does not stop it.
TEST_F(OutputFileTest, AWaitForAReaderEndsWhenTheWaitsAreStopped) {
    const std::string fifo = m_dir + "/summary.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(replaceUntilStopped(fifo, "summary"),
              "No process opened the FIFO " + fifo +
                  " for reading before the program was asked to end: nothing was written");
    // A reader that reads nothing, with room for one page.
    const int readEnd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(readEnd, 0);
    const int room = fcntl(readEnd, F_SETPIPE_SZ, 4096);
    ASSERT_GT(room, 0);
    EXPECT_EQ(replaceUntilStopped(fifo, std::string(100000, 's')),
              fifo + " was not read to its end before the program was asked to end: " +
                  std::to_string(room) + " of 100000 bytes were written");
    close(readEnd);
}

// /dev/stdout is such a link: the file it names is the process's own output,
// which goes on after what the process wrote there.
TEST_F(OutputFileTest, TheProcesssOwnOutputIsWrittenThroughIt) {
    const std::string link = m_dir + "/stdout";
    ASSERT_EQ(symlink("/proc/self/fd/1", link.c_str()), 0);
    const std::string log = m_dir + "/log.txt";
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    for (bool toPipe : {false, true}) {
        SCOPED_TRACE(toPipe ? "a pipe" : "a file");
        std::fflush(stdout);
        const pid_t pid = fork();
        if (pid == 0) {
            const int out =
                toPipe ? pipe[1] : open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, STDOUT_FILENO);
            std::printf("logged\n");
            _exit(replace(link, "summary\n").empty() ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        if (toPipe) {
            close(pipe[1]);
            EXPECT_EQ(readToTheEnd(pipe[0]), "logged\nsummary\n");
        } else {
            EXPECT_EQ(slurp(log), "logged\nsummary\n");
        }
        EXPECT_EQ(linkOf(link), "/proc/self/fd/1");
    }
}

// "-" names the standard output, as the tools people know take it, and is
// judged as /dev/stdout is; "./-" is a file of that name.
TEST_F(OutputFileTest, ADashIsTheStandardOutput) {
    const std::string log = m_dir + "/log.txt";
    std::fflush(stdout);
    const std::string result = inChild(standardOutputTo(log), [&] {
        std::printf("logged\n");
        std::string said = io::detail::isStandardOutput("-") ? "standard" : "not standard";
        said += "|" + io::detail::outputProblem("-") + "|" + replace("-", "summary\n");
        if (chdir(m_dir.c_str()) != 0) return systemWords("chdir");
        said += "|" + std::string(io::detail::isStandardOutput("./-") ? "standard" : "a file");
        said += "|" + replace("./-", "a file");
        // Onto a file of the kernel, as /dev/stdout would lead there.
        const int kernel = open("/proc/version", O_RDONLY | O_CLOEXEC);
        if (kernel < 0 || dup2(kernel, STDOUT_FILENO) != STDOUT_FILENO)
            return systemWords("no /proc/version");
        return said + "|" + replace("-", "x");
    });
    EXPECT_EQ(result,
              "standard|||a file||- cannot be written: it is a file of the kernel (procfs), not "
              "an output");
    EXPECT_EQ(slurp(log), "logged\nsummary\n");
    EXPECT_EQ(slurp(m_dir + "/-"), "a file");
}

// What a run reads stays as it is: an output that leads into a folder it
// reads, by any name of a file there, is told, and so is one whose folder is
// not made yet; standard output and the devices write no file there.
TEST_F(OutputFileTest, AnOutputIntoAFolderIsToldByAnyNameOfItsFile) {
    const std::string saves = m_dir + "/saves";
    std::filesystem::create_directories(saves + "/sub");
    std::ofstream(saves + "/sub/settings.lua") << "plays = 6\n";
    std::ofstream(m_dir + "/elsewhere.lua") << "x";
    std::ofstream(m_dir + "/outside.lua") << "x";
    // A save kept elsewhere, and a loop that the look through the folder
    // must not walk.
    ASSERT_EQ(symlink("../elsewhere.lua", (saves + "/linked.lua").c_str()), 0);
    ASSERT_EQ(symlink("..", (saves + "/sub/up").c_str()), 0);
    const struct {
        std::string output;
        std::string folder;
        bool into;
    } cases[] = {
        {saves + "/sub/settings.lua", saves, true},
        {saves + "/new.lua", saves, true},
        {m_dir + "/elsewhere.lua", saves, true},
        {m_dir + "/outside.lua", saves, false},
        {m_dir + "/saves2.lua", saves, false},
        {m_dir + "/new/deeper/x.lua", m_dir + "/new", true},
        {m_dir + "/new", m_dir + "/new/../new", true},
        {m_dir + "/newer.lua", m_dir + "/new", false},
        {"/dev/null", "/dev", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(io::detail::writesInto(c.output, c.folder), c.into)
            << c.output << " into " << c.folder;
    EXPECT_TRUE(io::detail::writesOver(m_dir + "/new.txt", m_dir + "/saves/../new.txt"));
    EXPECT_FALSE(io::detail::writesOver("/dev/null", "/dev/null"));

    const std::string log = saves + "/log.txt";
    std::fflush(stdout);
    const std::string result = inChild(standardOutputTo(log), [&] {
        std::string said;
        for (const char* output : {"-", "/dev/stdout"})
            said += std::string(io::detail::writesInto(output, saves) ? "into" : "not") +
                    (io::detail::writesOver(output, log) ? " over|" : " not|");
        return said;
    });
    EXPECT_EQ(result, "not not|not not|");
}

// A file the user made read-only is refused, though the folder would let a
// new file take its place; root may write any file, as an open would.
TEST_F(OutputFileTest, AFileTheUserMayNotWriteIsRefused) {
    const std::string folder = m_dir + "/runs";
    const std::string file = folder + "/summary.txt";
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    std::ofstream(file) << "kept";
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(file.c_str(), NOBODY, NOBODY), 0);
    }
    const std::string refusal =
        file + " cannot be written: it may not be written (Permission denied)";
    EXPECT_EQ(asUser([&] { return replace(file, "new"); }), refusal);
    EXPECT_EQ(asUser([&] { return io::detail::outputProblem(file); }),
              "it may not be written (Permission denied)");
    EXPECT_EQ(slurp(file), "kept");
    if (geteuid() != 0) return;
    EXPECT_EQ(io::detail::outputProblem(file), "");
    EXPECT_EQ(replace(file, "root's"), "");
    EXPECT_EQ(slurp(file), "root's");
}

// What stands against an output is known before the run that writes it.
TEST_F(OutputFileTest, ProblemsAreNamedBeforeAnythingIsWritten) {
    const std::string file = m_dir + "/file";
    std::ofstream(file) << "x";
    const std::string fifo = m_dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        std::string problem;
    } cases[] = {
        {m_dir + "/new.txt", ""},
        {file, ""},
        {fifo, ""},  // a reader may come later
        {"/dev/null", ""},
        {m_dir + "/missing/summary.txt", "the folder " + m_dir + "/missing does not exist"},
        {file + "/summary.txt", file + " is not a folder"},
        {file + "/deeper/summary.txt",
         "the folder " + file + "/deeper cannot be reached (Not a directory)"},
        {m_dir, "it is a folder"},
        {m_dir + "/", "it is a folder"},
    };
    for (const auto& c : cases) EXPECT_EQ(io::detail::outputProblem(c.path), c.problem) << c.path;
    EXPECT_EQ(replace(m_dir, "x"), m_dir + " cannot be written: it is a folder");
    // A folder of root's, seen by a user.
    EXPECT_EQ(asUser([&] { return io::detail::outputProblem(m_dir + "/new.txt"); }),
              geteuid() == 0 ? "the folder " + m_dir + " may not be written (Permission denied)"
                             : std::string());
    if (mknod((m_dir + "/disk").c_str(), S_IFBLK | 0600, makedev(7, 0)) != 0)
        GTEST_SKIP() << "no block device node can be made here";
    EXPECT_EQ(io::detail::outputProblem(m_dir + "/disk"), "it is a block device");
    EXPECT_EQ(replace(m_dir + "/disk", "x"),
              m_dir + "/disk cannot be written: it is a block device");
    EXPECT_EQ(typeOf(m_dir + "/disk"), mode_t(S_IFBLK));
}

// The kernel's own files are refused before the run and by the write itself,
// through links too, and none of them is opened for writing. The write is
// tried only where the check refused already, so that no test can write into
// a setting of the kernel.
TEST_F(OutputFileTest, TheKernelsOwnFilesAreNoOutputs) {
    ASSERT_EQ(symlink("/proc/version", (m_dir + "/version").c_str()), 0);
    const struct {
        std::string path;
        std::string problem;
    } cases[] = {
        {"/proc/version", "it is a file of the kernel (procfs), not an output"},
        {m_dir + "/version", "it is a file of the kernel (procfs), not an output"},
        {"/sys/kernel/mm/ksm/pages_to_scan", "it is a file of the kernel (sysfs), not an output"},
        {"/proc/summary.txt", "it would be a file of the kernel (procfs), not an output"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const bool exists = access(c.path.c_str(), F_OK) == 0;
        if (!exists && c.path.rfind("/sys/", 0) == 0) continue;  // not on every kernel
        const std::string before = exists ? slurp(c.path) : std::string();
        const std::string problem = io::detail::outputProblem(c.path);
        EXPECT_EQ(problem, c.problem);
        if (problem != c.problem) continue;
        EXPECT_EQ(replace(c.path, "frames: 3\n"), c.path + " cannot be written: " + c.problem);
        EXPECT_EQ(access(c.path.c_str(), F_OK) == 0, exists);
        if (exists) {
            EXPECT_EQ(slurp(c.path), before);
        }
    }
}

// What a link of the kernel leads to is written: /proc/self/fd/N to a pipe, a
// new file through /proc/self/root, and a terminal (devpts) as /dev/stdout
// may be one.
TEST_F(OutputFileTest, WhatTheKernelsLinksLeadToIsWritten) {
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const std::string end = "/proc/self/fd/" + std::to_string(pipe[1]);
    EXPECT_EQ(io::detail::outputProblem(end), "");
    EXPECT_EQ(replace(end, "summary"), "");
    close(pipe[1]);
    EXPECT_EQ(readToTheEnd(pipe[0]), "summary");

    const std::string rooted = "/proc/self/root" + m_dir + "/summary.txt";
    EXPECT_EQ(io::detail::outputProblem(rooted), "");
    EXPECT_EQ(replace(rooted, "summary"), "");
    EXPECT_EQ(slurp(m_dir + "/summary.txt"), "summary");

    const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0)
        GTEST_SKIP() << systemWords("no pseudo-terminal");
    const std::string device = ptsname(terminal);
    EXPECT_EQ(io::detail::outputProblem(device), "");
    EXPECT_EQ(replace(device, "summary"), "");
    pollfd ready{terminal, POLLIN, 0};
    std::string got;
    char buffer[64];
    while (got.size() < 7 && poll(&ready, 1, 5000) > 0) {
        const ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, size_t(n));
    }
    close(terminal);
    EXPECT_EQ(got, "summary");
}

// Where the system refuses the replace of a file the user may write, the
// check before the run passes and the file is written in place: each name
// and the owner stay, and no temporary is left.
struct Refusal {
    const char* what;
    // Makes the case in folder (the output is folder/summary.txt, holding
    // "old one"); "" or why the machine cannot make it.
    std::string (*make)(const std::string& folder);
    // Run with mounts of its own, where the output is mounted on its own.
    bool mounted;
};

const Refusal REFUSALS[] = {
    {"a folder the user may not write",
     [](const std::string& folder) {
         // Root's folder is closed to nobody; the test's own user closes its own.
         if (geteuid() == 0)
             return chown((folder + "/summary.txt").c_str(), NOBODY, NOBODY) == 0
                        ? std::string()
                        : systemWords("chown");
         return chmod(folder.c_str(), 0555) == 0 ? std::string() : systemWords("chmod");
     },
     false},
    {"a sticky folder and another owner",
     [](const std::string& folder) {
         if (geteuid() != 0) return std::string("only root can give a file to another owner");
         return chmod(folder.c_str(), 01777) == 0 &&
                        chmod((folder + "/summary.txt").c_str(), 0666) == 0
                    ? std::string()
                    : systemWords("chmod");
     },
     false},
    {"a file mounted on its own",
     [](const std::string& folder) {
         std::ofstream(folder + "/mounted.txt") << "old one";
         return std::string();
     },
     true},
};

class RefusedReplaceTest : public OutputFileTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedReplaceTest, TheFileIsWrittenInPlace) {
    const Refusal& c = GetParam();
    const std::string folder = m_dir + "/runs";
    const std::string file = folder + "/summary.txt";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::ofstream(file) << "old one";
    const std::string cannot = c.make(folder);
    if (!cannot.empty()) GTEST_SKIP() << cannot;
    // The bytes that the output's name shows, wherever they are.
    const std::string written = c.mounted ? folder + "/mounted.txt" : file;
    const uid_t owner = ownerOf(written);
    const auto write = [&] {
        if (c.mounted && mount(written.c_str(), file.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return "skip: " + systemWords("no bind mount");
        const std::string problem = io::detail::outputProblem(file);
        const std::string failure = replace(file, "new");
        return problem + "|" + failure + "|" + slurp(file);
    };
    const std::string result = c.mounted ? withOwnMounts(write) : asUser(write);
    chmod(folder.c_str(), 0755);
    if (skipped(result)) GTEST_SKIP() << result;
    EXPECT_EQ(result, "||new");
    EXPECT_EQ(slurp(written), "new");
    EXPECT_EQ(ownerOf(written), owner);
    EXPECT_EQ(namesStartingWith(folder, "summary.txt."), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(OutputFileTest, RefusedReplaceTest, ::testing::ValuesIn(REFUSALS),
                         [](const ::testing::TestParamInfo<Refusal>& info) {
                             std::string name;
                             for (const char* c = info.param.what; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

// A file that no way can write is refused before the run, as one the user
// may not write: an immutable file, and one that may only grow.
TEST_F(OutputFileTest, AFileThatNoWayCanWriteIsRefusedBeforehand) {
    const std::string file = m_dir + "/summary.txt";
    for (const int attribute : {FS_IMMUTABLE_FL, FS_APPEND_FL}) {
        SCOPED_TRACE(attribute == FS_IMMUTABLE_FL ? "immutable" : "append-only");
        std::ofstream(file) << "kept";
        const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        int flags = 0;
        bool set = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags |= attribute;
        set = set && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (!set) {
            const std::string why = systemWords("the attribute cannot be set here");
            close(fd);
            GTEST_SKIP() << why;
        }
        const std::string problem = io::detail::outputProblem(file);
        const std::string refusal = replace(file, "new");
        const std::string kept = slurp(file);
        flags &= ~attribute;
        EXPECT_EQ(ioctl(fd, FS_IOC_SETFLAGS, &flags), 0);
        close(fd);
        EXPECT_EQ(problem, "it may not be written (Operation not permitted)");
        EXPECT_EQ(refusal, file +
                               " cannot be written: it may not be written (Operation not "
                               "permitted)");
        EXPECT_EQ(kept, "kept");
        ASSERT_EQ(unlink(file.c_str()), 0);
    }
}

// Every name of a file leads to the new bytes, which keep their owner.
TEST_F(OutputFileTest, AFileWithMoreThanOneNameIsWrittenInPlace) {
    const std::string file = m_dir + "/summary.txt";
    const std::string other = m_dir + "/runs-summary.txt";
    std::ofstream(file) << "old one";
    ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(file.c_str(), NOBODY, NOBODY), 0);
    }
    const uid_t owner = ownerOf(file);
    EXPECT_EQ(replace(file, "new"), "");
    EXPECT_EQ(slurp(file), "new");
    EXPECT_EQ(slurp(other), "new");
    EXPECT_EQ(ownerOf(file), owner);
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, nlink_t(2));
}

// What each name of a file holds, one line a name.
std::string underEachName(const std::vector<std::string>& names) {
    std::string held;
    for (const std::string& name : names) held += slurp(name) + "\n";
    return held;
}

// A full disk: each failed write and flush says why, with the system's
// words, as the opens do. A file written in place takes its room before a
// byte of it changes, so a full disk leaves it whole under every name.
TEST_F(OutputFileTest, AWriteToAFullDiskSaysWhy) {
    const std::string disk = m_dir + "/disk";
    ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
    const std::string shot = disk + "/shot.png", other = disk + "/shot-2.png";
    const std::string old = "the old shot";
    const std::string result = withOwnMounts([&] {
        if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
            return "skip: " + systemWords("no tmpfs");
        std::ofstream(shot) << old;
        if (link(shot.c_str(), other.c_str()) != 0) return "skip: " + systemWords("no link");
        // Filled to its last byte.
        const int filler = open((disk + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const std::string page(4096, 'f');
        while (write(filler, page.data(), page.size()) > 0) {
        }
        while (write(filler, page.data(), 1) > 0) {
        }
        close(filler);
        std::string said;
        // A write larger than the stream's buffer fails at once, a small one
        // when it is flushed.
        said += replace(disk + "/large.txt", std::string(100000, 'x')) + "\n";
        said += replace(disk + "/small.txt", "small") + "\n";
        io::detail::setAppdataPath(disk);
        try {
            io::AppDataOutputStream save("save.lua");
            save.write(std::string(100000, 'x').data(), 100000);
            said += "written\n";
        } catch (const io::IOException& e) {
            said += std::string(e.what()) + "\n";
        }
        said += replace(shot, std::string(100000, 'n')) + "\n";
        said += underEachName({shot, other});
        // Fewer bytes than the old file's need no room, and cut it once
        // they are all written.
        said += replace(shot, "small") + "\n";
        return said + underEachName({shot, other});
    });
    if (skipped(result)) GTEST_SKIP() << result;
    const std::string full = " (No space left on device)";
    EXPECT_EQ(result, "Failed to write 100000 bytes to " + disk + "/large.txt" + full + "\n" +
                          "Failed to write 5 bytes to " + disk + "/small.txt" + full + "\n" +
                          "Failed to write 100000 bytes to " + disk + "/save.lua" + full + "\n" +
                          "Failed to write 100000 bytes to " + shot + full +
                          ": the previous file stays\n" + old + "\n" + old + "\n" +
                          "\nsmall\nsmall\n");
}

// Where the system fails a write in place after its first bytes, the file is
// named as left partly written; a file system that cannot reserve room is
// written all the same.
TEST_F(OutputFileTest, AWriteInPlaceThatFailsMidwaySaysTheFileWasLeftPartlyWritten) {
    const std::string disk = m_dir + "/disk";
    ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
    const std::string shot = disk + "/shot.png", other = disk + "/shot-2.png";
    const std::string result = withOwnMounts([&] {
        // ramfs takes no reservation.
        if (mount("ramfs", disk.c_str(), "ramfs", 0, nullptr) != 0)
            return "skip: " + systemWords("no ramfs");
        std::ofstream(shot) << "old one";
        if (link(shot.c_str(), other.c_str()) != 0) return "skip: " + systemWords("no link");
        std::string said = replace(shot, std::string(100, 'n')) + "\n";
        said += std::to_string(slurp(other).size()) + "\n";
        // Files of this process may grow to 10 bytes; a write past that
        // fails (and sends no signal).
        const rlimit limit{10, 10};
        if (std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return "skip: " + systemWords("no limit on the size of files");
        return said + replace(shot, std::string(100, 'm'));
    });
    if (skipped(result)) GTEST_SKIP() << result;
    EXPECT_EQ(result, "\n100\nFailed to write 100 bytes to " + shot +
                          " (File too large): the file was left partly written");
}

// The path of a program of the system, looked for where root's are too; ""
// when it is nowhere.
std::string programPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(std::string(path ? path : "") + ":/usr/sbin:/sbin");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0)
            return folder + "/" + name;
    return "";
}

// Runs a program of the system to its end: "", or why it did not go through.
std::string runProgram(const std::vector<std::string>& args) {
    const std::string program = programPath(args[0]);
    if (program.empty()) return args[0] + " is not installed";
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return systemWords(args[0].c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
    return args[0] + " failed with status " + std::to_string(WEXITSTATUS(status));
}

// The bytes free on the file system of path, once what it holds reached it.
unsigned long long freeBytes(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        syncfs(fd);
        close(fd);
    }
    struct statvfs fs;
    return statvfs(path.c_str(), &fs) == 0 ? fs.f_bfree * fs.f_frsize : 0;
}

// What the room that a file holds on its disk says of it.
std::string roomOf(const std::string& path) {
    struct stat st;
    struct statvfs fs;
    if (stat(path.c_str(), &st) != 0 || statvfs(path.c_str(), &fs) != 0) return "no file";
    const unsigned long long block = fs.f_frsize;
    const unsigned long long needed = (st.st_size + block - 1) / block * block;
    const unsigned long long held = st.st_blocks * 512ULL;
    return held == needed ? "the room of its bytes"
                          : std::to_string(held) + " bytes of room for " +
                                std::to_string(st.st_size) + " bytes";
}

// ext4 keeps the blocks of a reservation that a full disk refused (tmpfs
// gives them back itself): the write in place gives them back, so that the
// disk keeps its free room for the next write. A write that fails after its
// reservation went through gives back what its bytes do not fill.
TEST_F(OutputFileTest, AWriteInPlaceThatFailsGivesBackTheRoomItTook) {
    const std::string image = m_dir + "/disk.img", disk = m_dir + "/disk";
    ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
    const std::string shot = disk + "/shot.png", other = disk + "/shot-2.png";
    const std::string filler = disk + "/filler";
    const std::string result = withOwnMounts([&] {
        std::ofstream(image).close();
        if (truncate(image.c_str(), 16 << 20) != 0) return "skip: " + systemWords("no disk image");
        const std::string made = runProgram({"mkfs.ext4", "-q", "-F", image});
        if (!made.empty()) return "skip: " + made;
        const std::string mounted = runProgram({"mount", "-o", "loop", image, disk});
        if (!mounted.empty()) return "skip: the disk image cannot be mounted: " + mounted;
        std::ofstream(shot) << "abcd";
        if (link(shot.c_str(), other.c_str()) != 0) return "skip: " + systemWords("no link");
        // A disk with 400 KB free, which a write of 1 MB does not fit.
        const int fill = open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const unsigned long long free = freeBytes(disk);
        if (fill < 0 || fallocate(fill, 0, 0, off_t(free - 400 * 1024)) != 0)
            return "skip: " + systemWords("the disk cannot be filled");
        close(fill);
        const unsigned long long before = freeBytes(disk);
        std::string said = replace(shot, std::string(1 << 20, 'n')) + "\n";
        said += underEachName({shot, other});
        const unsigned long long after = freeBytes(disk);
        said += after == before ? "the free room stays\n"
                                : "free room " + std::to_string(before) + " before, " +
                                      std::to_string(after) + " after\n";
        unlink(filler.c_str());
        // Files of this process may grow to 10 KB: the reservation of 100 KB
        // goes through, and the write stops at 10 KB.
        const rlimit limit{10240, 10240};
        if (std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return "skip: " + systemWords("no limit on the size of files");
        said += replace(shot, std::string(100000, 'm')) + "\n";
        said += roomOf(shot);
        umount2(disk.c_str(), 0);
        return said;
    });
    if (skipped(result)) GTEST_SKIP() << result;
    EXPECT_EQ(result, "Failed to write 1048576 bytes to " + shot +
                          " (No space left on device): the previous file stays\nabcd\nabcd\n"
                          "the free room stays\nFailed to write 100000 bytes to " +
                          shot + " (File too large): the file was left partly written\n" +
                          "the room of its bytes");
}

}  // namespace
