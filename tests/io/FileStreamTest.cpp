#include <io/AppDataInputStream.h>
#include <io/AppDataOutputStream.h>
#include <io/BundleInputStream.h>
#include <io/ByteArrayInputStream.h>
#include <io/FileInputStream.h>
#include <io/FileOutputStream.h>
#include <io/IOException.h>
#include <io/detail.h>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void spit(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

std::string readAll(io::InputStream& in) {
    io::ByteArrayInputStream copy(in);
    return std::string(reinterpret_cast<const char*>(copy.data()), copy.size());
}

// Each test gets fresh bundle and app-data roots in a folder of its own.
class FileStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/io_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_bundle = m_dir + "/bundle";
        m_appdata = m_dir + "/appdata";
        mkdir(m_bundle.c_str(), 0700);
        mkdir((m_bundle + "/data").c_str(), 0700);
        mkdir(m_appdata.c_str(), 0700);
        io::detail::setBundlePath(m_bundle);
        io::detail::setAppdataPath(m_appdata);
    }
    void TearDown() override {
        io::detail::setBundlePath(".");
        io::detail::setAppdataPath(".");
        std::system(("rm -rf '" + m_dir + "'").c_str());
    }

    std::string m_dir, m_bundle, m_appdata;
};

TEST_F(FileStreamTest, PlainFilesReadSkipSeekAndAvailable) {
    const std::string path = m_dir + "/plain.bin";
    {
        io::FileOutputStream out(m_dir + "/./x/../plain.bin");
        EXPECT_EQ(out.toString(), path);
        out.write("0123456789", 10);
    }
    io::FileInputStream in(m_dir + "//plain.bin");
    EXPECT_EQ(in.available(), 10);
    EXPECT_EQ(in.available(), 10);  // measuring leaves the position
    char buffer[16] = {};
    EXPECT_EQ(in.read(buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "012");
    EXPECT_EQ(in.skip(2), 2);
    EXPECT_EQ(in.available(), 5);
    EXPECT_TRUE(in.seek(-2, io::InputStream::SEEKMODE_END));
    EXPECT_EQ(in.read(buffer, 16), 2);
    EXPECT_EQ(std::string(buffer, 2), "89");
    EXPECT_TRUE(in.seek(1, io::InputStream::SEEKMODE_BEGIN));
    EXPECT_EQ(in.read(buffer, 1), 1);
    EXPECT_EQ(buffer[0], '1');
    EXPECT_FALSE(in.seek(-5, io::InputStream::SEEKMODE_BEGIN));
    EXPECT_EQ(in.skip(100), 100);  // past the end is allowed
    EXPECT_EQ(in.read(buffer, 4), 0);
    EXPECT_EQ(in.available(), 0);
}

TEST_F(FileStreamTest, OpenErrorsNameTheFile) {
    const std::string missing = m_dir + "/missing.bin";
    try {
        io::FileInputStream in(missing);
        FAIL() << "no exception";
    } catch (const io::IOException& e) {
        EXPECT_EQ(std::string(e.what()), "Failed to open " + missing + " with errno 2");
    }
    try {
        io::FileOutputStream out(m_dir + "/no/such/folder.bin");
        FAIL() << "no exception";
    } catch (const io::IOException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Failed to open " + m_dir + "/no/such/folder.bin for writing with errno 2");
    }
    // Over 128 characters: "... " and the last 124.
    const std::string longName = m_dir + "/" + std::string(129 - m_dir.size() - 1, 'n');
    ASSERT_EQ(longName.size(), 129u);
    try {
        io::FileInputStream in(longName);
        FAIL() << "no exception";
    } catch (const io::IOException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Failed to open ... " + longName.substr(5) + " with errno 2");
    }
    try {
        io::AppDataOutputStream out("no/such/save.lua");
        FAIL() << "no exception";
    } catch (const io::IOException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Failed to open " + m_appdata + "/no/such/save.lua for writing, with errno 2");
    }
}

TEST_F(FileStreamTest, RootRelativeNames) {
    spit(m_bundle + "/data/level.lua", "bundle text");
    spit(m_appdata + "/save.lua", "saved text");
    for (const char* name : {"data/level.lua", "/data/level.lua", "data/./x/../level.lua"}) {
        io::BundleInputStream in(name);
        EXPECT_EQ(in.toString(), m_bundle + "/data/level.lua") << name;
        EXPECT_EQ(readAll(in), "bundle text") << name;
    }
    for (const char* name : {"save.lua", "/save.lua"}) {
        io::AppDataInputStream in(name);
        EXPECT_EQ(in.toString(), m_appdata + "/save.lua");
        EXPECT_EQ(readAll(in), "saved text");
    }
    try {
        io::BundleInputStream in("data/none.lua");
        FAIL() << "no exception";
    } catch (const io::IOException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Failed to open " + m_bundle + "/data/none.lua with errno 2");
    }
}

TEST_F(FileStreamTest, RootsDefaultToTheCurrentFolder) {
    io::detail::setBundlePath(".");
    EXPECT_EQ(io::detail::bundlePath(), ".");
    const std::string name = "io_test_cwd_" + std::to_string(getpid()) + ".txt";
    spit(name, "here");
    {
        io::BundleInputStream in(name);
        EXPECT_EQ(in.toString(), name);
        EXPECT_EQ(readAll(in), "here");
    }
    std::remove(name.c_str());
}

TEST_F(FileStreamTest, NamesCannotClimbOutOfTheirRoot) {
    spit(m_dir + "/secret.txt", "secret");
    spit(m_bundle + "/inside.txt", "inside");
    const char* escapes[] = {"../secret.txt",
                             "/../secret.txt",
                             "data/../../secret.txt",
                             "..\\secret.txt",
                             "./../secret.txt",
                             "data/x/../../..",
                             "..",
                             "//../secret.txt"};
    for (const char* name : escapes) {
        try {
            io::BundleInputStream in(name);
            FAIL() << name << " opened " << in.toString();
        } catch (const io::IOException& e) {
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
        EXPECT_THROW(io::AppDataInputStream in(name), io::IOException) << name;
        EXPECT_THROW(io::AppDataOutputStream out(name), io::IOException) << name;
    }
    EXPECT_FALSE(exists(m_dir + "/secret.txt.tmp"));
    // Folding that stays inside is fine.
    io::BundleInputStream in("data/../inside.txt");
    EXPECT_EQ(readAll(in), "inside");
    // An empty root keeps names relative to the current folder.
    io::detail::setBundlePath("");
    try {
        io::BundleInputStream abs(m_dir + "/secret.txt");
        FAIL() << "opened " << abs.toString();
    } catch (const io::IOException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Failed to open " + m_dir.substr(1) + "/secret.txt with errno 2");
    }
}

TEST_F(FileStreamTest, SaveReplacesTheTargetOnlyWhenReleased) {
    const std::string target = m_appdata + "/save.lua";
    spit(target, "old");
    {
        lang::Ptr<io::AppDataOutputStream> out(new io::AppDataOutputStream("/save.lua"));
        EXPECT_EQ(out->toString(), target);
        out->write("new ", 4);
        out->write("contents", 8);
        EXPECT_EQ(slurp(target), "old");
        EXPECT_TRUE(exists(target + ".tmp"));
    }
    EXPECT_EQ(slurp(target), "new contents");
    EXPECT_FALSE(exists(target + ".tmp"));

    // No writes and no error: the target becomes empty.
    { io::AppDataOutputStream out("save.lua"); }
    EXPECT_TRUE(exists(target));
    EXPECT_EQ(slurp(target), "");
    EXPECT_FALSE(exists(target + ".tmp"));
}

// Runs a save in a child whose file size limit stops it part-way, and returns
// the child's exit code.
int saveWithSizeLimit(const std::string& name, size_t limit, size_t bytes) {
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl = {limit, limit};
        setrlimit(RLIMIT_FSIZE, &rl);
        int code = 0;
        try {
            io::AppDataOutputStream out(name);
            const std::string data(bytes, 'n');
            out.write(data.data(), int(data.size()));
            code = 1;  // the write went into the stdio buffer
        } catch (const io::IOException&) {
            code = 2;  // the write itself failed
        }
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(FileStreamTest, FailedSaveKeepsTheOldFile) {
    const std::string target = m_appdata + "/highscores.lua";
    const std::string old(3000, 'o');
    struct Case {
        size_t limit, bytes;
        int code;  // where the failure showed
    } cases[] = {
        {1000, 100000, 2},  // a write larger than the buffer fails at once
        {100, 1000, 1},     // a buffered write fails only when flushed
    };
    for (const Case& c : cases) {
        spit(target, old);
        EXPECT_EQ(saveWithSizeLimit("highscores.lua", c.limit, c.bytes), c.code);
        EXPECT_EQ(slurp(target), old) << "limit " << c.limit;
        EXPECT_FALSE(exists(target + ".tmp")) << "limit " << c.limit;
    }
    // The same save without the limit goes through.
    EXPECT_EQ(saveWithSizeLimit("highscores.lua", RLIM_INFINITY, 1000), 1);
    EXPECT_EQ(slurp(target), std::string(1000, 'n'));
}

TEST_F(FileStreamTest, FailedPlainWriteThrows) {
    if (!exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    io::FileOutputStream out("/dev/full");
    const std::string data(100000, 'x');
    try {
        out.write(data.data(), int(data.size()));
        FAIL() << "no exception";
    } catch (const io::IOException& e) {
        EXPECT_STREQ(e.what(), "Failed to write 100000 bytes to /dev/full");
    }
}

}  // namespace
