// A whole file written where the user names it: a regular file (or a new
// name) is replaced atomically, anything else is written as it is or
// refused, and nothing but a regular file is ever replaced.

#include <io/IOException.h>
#include <io/detail.h>

#include "RootsTest.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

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

// What run gives back when a user without privileges runs it: the test's
// own user, or nobody when the test runs as root (which may write anything).
std::string asUser(const std::function<std::string()>& run) {
    if (geteuid() != 0) return run();
    int out[2];
    if (pipe(out) != 0) return "no pipe";
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        if (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0) _exit(3);
        const std::string result = run();
        const ssize_t written = write(out[1], result.data(), result.size());
        _exit(written == ssize_t(result.size()) ? 0 : 4);
    }
    close(out[1]);
    const std::string result = readToTheEnd(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the user's run failed";
    return result;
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
    EXPECT_EQ(replace(m_dir + "/full-link", "png"),
              "Failed to write 3 bytes to " + m_dir + "/full-link");
    EXPECT_EQ(linkOf(m_dir + "/full-link"), "/dev/full");
    EXPECT_EQ(typeOf("/dev/null"), mode_t(S_IFCHR));
    EXPECT_EQ(typeOf("/dev/full"), mode_t(S_IFCHR));
    if (geteuid() != 0) return;
    // Device nodes of their own, as only root can make them.
    ASSERT_EQ(mknod((m_dir + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    ASSERT_EQ(mknod((m_dir + "/full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    EXPECT_EQ(replace(m_dir + "/null", "png"), "");
    EXPECT_EQ(replace(m_dir + "/full", "png"), "Failed to write 3 bytes to " + m_dir + "/full");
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

}  // namespace
