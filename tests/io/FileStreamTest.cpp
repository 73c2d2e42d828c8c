/*
 * Tests the library's file streams against the real file system: plain reading, skipping and
 * seeking, error texts that name the file, and names resolved under the bundle and app data roots
 * that may never climb out of them. Saves through AppDataOutputStream and detail::replaceFile must
 * land whole or not at all: the target keeps its old bytes until commit, temporaries left by dead
 * processes are cleared, and each failure is counted by failedSaves. Forked children give a save a
 * file size limit, a rival writer or a kill part-way through. The helpers at the top read and
 * write files with the standard library, so every check is independent of the streams under test.
 */
#include <io/AppDataInputStream.h>
#include <io/AppDataOutputStream.h>
#include <io/BundleInputStream.h>
#include <io/ByteArrayInputStream.h>
#include <io/FileInputStream.h>
#include <io/FileOutputStream.h>
#include <io/IOException.h>
#include <io/detail.h>

#include "RootsTest.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads with the standard library, not the streams under test; a missing file gives "".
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

using FileStreamTest = RootsTest;

TEST_F(FileStreamTest, PlainFilesReadSkipSeekAndAvailable) {
    const std::string path = m_dir + "/plain.bin";
    {
        // The folder x does not exist, so "./x/../" is folded from the text alone, as the toString
        // check shows.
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
    // Reading 3 and skipping 2 leave position 5; seeking 2 before the end of 10 bytes lands on 8,
    // so only "89" remains.
    EXPECT_TRUE(in.seek(-2, io::InputStream::SEEKMODE_END));
    EXPECT_EQ(in.read(buffer, 16), 2);
    EXPECT_EQ(std::string(buffer, 2), "89");
    EXPECT_TRUE(in.seek(1, io::InputStream::SEEKMODE_BEGIN));
    EXPECT_EQ(in.read(buffer, 1), 1);
    EXPECT_EQ(buffer[0], '1');
    EXPECT_FALSE(in.seek(-5, io::InputStream::SEEKMODE_BEGIN));
    EXPECT_EQ(in.skip(100), 100);  // past the end is allowed
    // After skipping past the end, read gives 0 and available 0 rather than a negative count.
    EXPECT_EQ(in.read(buffer, 4), 0);
    EXPECT_EQ(in.available(), 0);
}

TEST_F(FileStreamTest, OpenErrorsNameTheFile) {
    const std::string missing = m_dir + "/missing.bin";
    // Input opens say "Failed to open", output opens add "for writing", and AppDataOutputStream
    // adds a comma before "with".
    try {
        io::FileInputStream in(missing);
        FAIL() << "no exception";
    } catch (const io::IOException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Failed to open " + missing + " with errno 2 (No such file or directory)");
    }
    try {
        io::FileOutputStream out(m_dir + "/no/such/folder.bin");
        FAIL() << "no exception";
    } catch (const io::IOException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Failed to open " + m_dir +
                      "/no/such/folder.bin for writing with errno 2 (No such file or directory)");
    }
    try {
        io::FileOutputStream out(m_dir);
        FAIL() << "no exception";
    } catch (const io::IOException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Failed to open " + m_dir + " for writing with errno 21 (Is a directory)");
    }
    // Over 128 characters: "... " and the last 124.
    const std::string longName = m_dir + "/" + std::string(129 - m_dir.size() - 1, 'n');
    // The padding needs m_dir to be under 128 bytes; then substr(5) below is exactly the last 124
    // characters.
    ASSERT_EQ(longName.size(), 129u);
    try {
        io::FileInputStream in(longName);
        FAIL() << "no exception";
    } catch (const io::IOException& e) {
        EXPECT_EQ(std::string(e.what()), "Failed to open ... " + longName.substr(5) +
                                             " with errno 2 (No such file or directory)");
    }
    try {
        io::AppDataOutputStream out("no/such/save.lua");
        FAIL() << "no exception";
    } catch (const io::IOException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Failed to open " + m_appdata +
                      "/no/such/save.lua for writing, with errno 2 (No such file or directory)");
    }
}

TEST_F(FileStreamTest, RootRelativeNames) {
    spit(m_bundle + "/data/level.lua", "bundle text");
    spit(m_appdata + "/save.lua", "saved text");
    // A leading slash and a detour through the missing folder x fold to the same path under the
    // bundle root.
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
                  "Failed to open " + m_bundle +
                      "/data/none.lua with errno 2 (No such file or directory)");
    }
}

TEST_F(FileStreamTest, RootsDefaultToTheCurrentFolder) {
    // With "." as the root, toString gives the bare name without a "./" prefix; the pid in the
    // name keeps test processes running at once from sharing a file.
    io::detail::setBundlePath(".");
    EXPECT_EQ(io::detail::bundlePath(), ".");
    const std::string name = "io_test_cwd_" + std::to_string(getpid()) + ".txt";
    spit(name, "here");
    {
        io::BundleInputStream in(name);
        EXPECT_EQ(in.toString(), name);
        EXPECT_EQ(readAll(in), "here");
    }
    // The file lies in the current folder, so it is removed here by hand.
    std::remove(name.c_str());
}

// Every form of root against names that fold inside it and names that leave
// it. A name inside must open the file under that root (the system's own
// resolution says so, not ours); one outside is refused by every stream with
// the same text, before any file is touched.
TEST_F(FileStreamTest, NamesStayInsideTheirRoot) {
    mkdir((m_bundle + "/etc").c_str(), 0700);
    mkdir((m_bundle + "/data/etc").c_str(), 0700);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // Relative roots such as ".", "" and "data" are taken from the current folder, so the test
    // moves into the bundle; "../bundle/data/" thus leads back into it through its parent.
    ASSERT_EQ(chdir(m_bundle.c_str()), 0);
    const struct {
        const char* root;
        std::string folder;  // what the root stands for
    } roots[] = {
        {".", m_bundle},
        {"", m_bundle},
        {"./", m_bundle},
        {"data", m_bundle + "/data"},
        {"../bundle/data/", m_bundle + "/data"},
        {nullptr, m_bundle},  // the absolute form
    };
    // Backslashes count as separators, doubled separators and "." vanish, and ".." that stays at
    // or below the root is allowed, so each name folds to etc/hostname.
    const char* inside[] = {"//etc/hostname",         "\\\\etc\\hostname", "/./etc/hostname",
                            "etc/x/../hostname",      "/etc//hostname",    "etc\\./hostname",
                            "a/b/../../etc/hostname", "etc/hostname/."};
    // Each of these climbs above the root at some step, whatever follows it.
    const char* outside[] = {"../etc/hostname",
                             "/../etc/hostname",
                             "..\\etc\\hostname",
                             "etc/../../etc/hostname",
                             "etc/x/y/../../../../hostname",
                             "etc/x/../../..",
                             "..",
                             "//../etc/hostname",
                             "./../x",
                             "etc/..\\../x",
                             "\\\\..\\x",
                             "a/./b/../../../x"};
    for (const auto& r : roots) {
        const std::string root = r.root ? r.root : m_bundle;
        const std::string file = r.folder + "/etc/hostname";
        io::detail::setBundlePath(root);
        io::detail::setAppdataPath(root);
        // The root's real path, so links in the fixture's folders do not upset the comparison
        // below.
        char* realFolder = realpath(r.folder.c_str(), nullptr);
        ASSERT_NE(realFolder, nullptr);
        for (const char* name : inside) {
            SCOPED_TRACE("root \"" + root + "\", name " + name);
            // Rewritten each time, as the output step below replaces its contents with "written".
            spit(file, "inside");
            {
                io::BundleInputStream in(name);
                // The system resolves the stream's path, so the check does not rely on the
                // library's own folding.
                char* real = realpath(in.toString().c_str(), nullptr);
                ASSERT_NE(real, nullptr) << in.toString();
                EXPECT_EQ(std::string(real), std::string(realFolder) + "/etc/hostname");
                std::free(real);
                EXPECT_EQ(readAll(in), "inside");
            }
            io::AppDataInputStream saved(name);
            EXPECT_EQ(readAll(saved), "inside");
            {
                io::AppDataOutputStream out(name);
                out.write("written", 7);
                out.close();
            }
            // Read back by the folder's path, which shows the save went to the same file the
            // inputs read.
            EXPECT_EQ(slurp(file), "written");
        }
        for (const char* name : outside) {
            SCOPED_TRACE("root \"" + root + "\", name " + name);
            // An empty root is named "." in the message.
            const std::string text = std::string("Invalid file name ") + name +
                                     ": it leads outside the folder " +
                                     (root.empty() ? std::string(".") : root);
            const auto refused = [&](const std::function<void()>& open) {
                try {
                    open();
                    ADD_FAILURE() << "opened";
                } catch (const io::IOException& e) {
                    EXPECT_EQ(std::string(e.what()), text);
                }
            };
            refused([&] { io::BundleInputStream in(name); });
            refused([&] { io::AppDataInputStream in(name); });
            refused([&] { io::AppDataOutputStream out(name); });
            // rootPath itself refuses with the same text, and climbsOut is true for every name
            // here whatever the root.
            refused([&] { io::detail::rootPath(root, name); });
            EXPECT_TRUE(io::detail::climbsOut(name));
        }
        std::free(realFolder);
    }
    ASSERT_EQ(chdir(cwd), 0);
    // Nothing was made outside: no temporary, no file.
    EXPECT_FALSE(exists(m_dir + "/x"));
    EXPECT_FALSE(exists(m_dir + "/etc"));
}

// The files of a folder whose names begin with the prefix.
std::vector<std::string> filesStartingWith(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        // rfind at position 0 matches only at the start, so this is a prefix test; entries come in
        // readdir's order and a folder that cannot be opened gives none.
        while (const dirent* entry = readdir(dir))
            if (std::string(entry->d_name).rfind(prefix, 0) == 0) names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

TEST_F(FileStreamTest, SaveReplacesTheTargetOnlyWhenReleased) {
    const std::string target = m_appdata + "/save.lua";
    spit(target, "old");
    {
        lang::Ptr<io::AppDataOutputStream> out(new io::AppDataOutputStream("/save.lua"));
        EXPECT_EQ(out->toString(), target);
        out->write("new ", 4);
        out->write("contents", 8);
        // Written but not yet committed: the target still holds its old text.
        EXPECT_EQ(slurp(target), "old");
        // The temporary is this stream's own: the process and a serial number.
        const std::vector<std::string> temporaries =
            filesStartingWith(m_appdata, "save.lua.tmp." + std::to_string(getpid()) + ".");
        EXPECT_EQ(temporaries.size(), 1u);
    }
    // Leaving the block releases out, which commits, and the temporary goes with it.
    EXPECT_EQ(slurp(target), "new contents");
    EXPECT_TRUE(filesStartingWith(m_appdata, "save.lua.").empty());

    // No writes and no error: the target becomes empty.
    { io::AppDataOutputStream out("save.lua"); }
    EXPECT_TRUE(exists(target));
    EXPECT_EQ(slurp(target), "");

    // close commits at once; writing afterwards fails.
    io::AppDataOutputStream out("save.lua");
    out.write("closed", 6);
    out.close();
    EXPECT_EQ(slurp(target), "closed");
    EXPECT_THROW(out.write("x", 1), io::IOException);
    EXPECT_TRUE(filesStartingWith(m_appdata, "save.lua.").empty());
}

TEST_F(FileStreamTest, AFailedCommitIsReportedAndLeavesNothing) {
    // A folder where the save should go: the rename cannot replace it.
    const std::string target = m_appdata + "/blocked.lua";
    mkdir(target.c_str(), 0700);
    // failedSaves is a running count, so each step below is checked against its value before.
    const unsigned failed = io::detail::failedSaves();
    io::AppDataOutputStream out("blocked.lua");
    out.write("data", 4);
    try {
        // close throws the commit's failure; the message names the step that failed, rename, with
        // its cause.
        out.close();
        FAIL() << "no exception";
    } catch (const io::IOException& e) {
        EXPECT_EQ(std::string(e.what()), "Failed to save " + target + ": rename: Is a directory");
    }
    EXPECT_EQ(io::detail::failedSaves(), failed + 1);
    // The temporary is removed after the failed rename.
    EXPECT_TRUE(filesStartingWith(m_appdata, "blocked.lua.").empty());
    // Replacing a plain file fails the same way.
    EXPECT_THROW(io::detail::replaceFile(target, "x", 1), io::IOException);
    EXPECT_EQ(io::detail::failedSaves(), failed + 2);
    // And a stream released without close counts too.
    { io::AppDataOutputStream released("blocked.lua"); }
    EXPECT_EQ(io::detail::failedSaves(), failed + 3);
}

TEST_F(FileStreamTest, ReplacingAFileKeepsItsPermissionsAndDropsDeadWritersLeftovers) {
    const std::string target = m_dir + "/level.lua";
    spit(target, "old");
    chmod(target.c_str(), 0640);
    // What a writer killed mid-save left, and one of a writer that still runs.
    pid_t gone = fork();
    // The child exits at once and is reaped, so its pid names a process that no longer exists.
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    const std::string dead = "level.lua.tmp." + std::to_string(gone) + ".0";
    // The parent of the test process is still running, so its temporary must survive the replace.
    const std::string alive = "level.lua.tmp." + std::to_string(getppid()) + ".0";
    spit(m_dir + "/" + dead, "cut");
    spit(m_dir + "/" + alive, "busy");
    io::detail::replaceFile(target, "new", 3);
    EXPECT_EQ(slurp(target), "new");
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    // The new file carries the old 0640 mode.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(filesStartingWith(m_dir, "level.lua."), std::vector<std::string>{alive});
}

// Runs a save in a child whose file size limit stops it part-way (as a full
// disk would), and returns the child's exit code: where the failure showed.
int saveWithSizeLimit(const std::string& name, size_t limit, size_t bytes, bool plain) {
    const pid_t pid = fork();
    if (pid == 0) {
        // SIGXFSZ is ignored so that a write past the limit fails with an error instead of killing
        // the child.
        signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limits are both set to limit bytes, the most any file of the child may
        // grow to.
        struct rlimit rl = {limit, limit};
        setrlimit(RLIMIT_FSIZE, &rl);
        const std::string data(bytes, 'n');
        if (plain) {
            try {
                io::detail::replaceFile(name, data.data(), data.size());
            } catch (const io::IOException&) {
                _exit(4);
            }
            _exit(0);
        }
        // code records the last step reached, so the exit code tells where the exception came
        // from; _exit skips the atexit handlers inherited from the test process.
        int code = 0;
        try {
            io::AppDataOutputStream out(name);
            code = 2;  // the write itself failed
            out.write(data.data(), int(data.size()));
            code = 3;  // the write went into the stdio buffer; close failed
            out.close();
            code = 0;
        } catch (const io::IOException&) {
        }
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal gives -1, which matches no expected code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(FileStreamTest, AFullDiskKeepsTheOldFileAndSaysSo) {
    const std::string target = m_appdata + "/highscores.lua";
    // The old file is 3000 bytes, over every limit, but the limit only stops new writes, so
    // finding it intact shows the commit never happened.
    const std::string old(3000, 'o');
    struct Case {
        size_t limit, bytes;
        bool plain;
        int code;
    } cases[] = {
        {1000, 100000, false, 2},  // a write larger than the buffer fails at once
        {100, 1000, false, 3},     // a buffered write fails only when flushed
        {100, 1000, true, 4},      // a replaced plain file
    };
    for (const Case& c : cases) {
        spit(target, old);
        EXPECT_EQ(saveWithSizeLimit(c.plain ? target : "highscores.lua", c.limit, c.bytes, c.plain),
                  c.code)
            << "limit " << c.limit;
        EXPECT_EQ(slurp(target), old) << "limit " << c.limit;
        EXPECT_TRUE(filesStartingWith(m_appdata, "highscores.lua.").empty()) << "limit " << c.limit;
    }
    // The same save without the limit goes through.
    EXPECT_EQ(saveWithSizeLimit("highscores.lua", RLIM_INFINITY, 1000, false), 0);
    EXPECT_EQ(slurp(target), std::string(1000, 'n'));
}

// One save's text: its writer's letter and round, then filler, then an end
// mark, so that a reader can tell a whole file from a cut or mixed one.
std::string saveText(char writer, int round) {
    // For example saveText('a', 3) is "a3:", 29000 'a', then "<end>"; lengths vary with round % 7,
    // so a cut or a mix of two saves shows.
    std::string text = std::string(1, writer) + std::to_string(round) + ":";
    text += std::string(size_t(20000 + (round % 7) * 3000), writer);
    return text + "<end>";
}

bool whole(const std::string& text) {
    // Shorter than 7 bytes or without the end mark is not whole; otherwise the round is read from
    // after the letter and the text must equal the save rebuilt from it.
    if (text.size() < 7 || text.compare(text.size() - 5, 5, "<end>") != 0) return false;
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    const int round = std::atoi(text.c_str() + 1);
    return text == saveText(text[0], round);
}

TEST_F(FileStreamTest, TwoProcessesSavingOneFileNeverMixOrCutIt) {
    const std::string target = m_appdata + "/settings.lua";
    spit(target, saveText('o', 0));
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = fork();
        if (writers[w] == 0) {
            // Each child runs 150 saves and exits 1 if any of them threw.
            int failures = 0;
            for (int round = 1; round <= 150; ++round) {
                try {
                    io::AppDataOutputStream out("settings.lua");
                    const std::string text = saveText(char('a' + w), round);
                    out.write(text.data(), int(text.size()));
                    out.close();
                } catch (const io::IOException&) {
                    ++failures;
                }
            }
            _exit(failures ? 1 : 0);
        }
    }
    // Read while they write: every read is one whole save.
    int reads = 0, bad = 0;
    // The parent reads until neither writer is running; WNOHANG makes waitpid return 0 at once for
    // a child still alive.
    for (bool running = true; running;) {
        running = false;
        for (pid_t pid : writers)
            if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) running = true;
        const std::string text = slurp(target);
        ++reads;
        if (!whole(text)) ++bad;
    }
    int status = 0;
    for (pid_t pid : writers) {
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed";
    }
    EXPECT_EQ(bad, 0) << "of " << reads << " reads";
    EXPECT_TRUE(whole(slurp(target)));
    // No temporaries are left once both writers are done.
    EXPECT_TRUE(filesStartingWith(m_appdata, "settings.lua.").empty());
}

TEST_F(FileStreamTest, AKillDuringASaveLeavesTheOldOrTheNewFileWhole) {
    const std::string plain = m_dir + "/level.lua";
    const std::string target = m_appdata + "/save.lua";
    for (int round = 0; round < 40; ++round) {
        spit(plain, saveText('o', round));
        spit(target, saveText('o', round));
        const pid_t pid = fork();
        if (pid == 0) {
            for (int n = 1;; ++n) {
                const std::string text = saveText('n', n);
                // Each pass of the endless loop replaces both files, so the kill can land inside
                // either kind of save.
                io::detail::replaceFile(plain, text.data(), text.size());
                io::AppDataOutputStream out("save.lua");
                out.write(text.data(), int(text.size()));
                out.close();
            }
        }
        // The wait varies by round from 500 µs up to about 20.5 ms: round 3 waits 500 + 4119 =
        // 4619 µs, so kills fall at different points of a save.
        usleep(useconds_t(500 + (round * 1373) % 20000));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        // After a SIGKILL each file must equal one complete save, the old or one of the new.
        EXPECT_TRUE(whole(slurp(plain))) << "round " << round;
        EXPECT_TRUE(whole(slurp(target))) << "round " << round;
    }
    // The killed writers' temporaries go with the next save.
    io::detail::replaceFile(plain, "x", 1);
    { io::AppDataOutputStream out("save.lua"); }
    EXPECT_TRUE(filesStartingWith(m_dir, "level.lua.").empty());
    EXPECT_TRUE(filesStartingWith(m_appdata, "save.lua.").empty());
}

// A folder of nested folders whose path is length bytes long, made one
// folder at a time.
std::string nestedFolder(const std::string& base, size_t length) {
    std::string path = base;
    EXPECT_EQ(mkdir(path.c_str(), 0700), 0) << path;
    while (path.size() < length) {
        // Trace with a 50-byte base and length 600: steps of 200, 200 and 147 end exactly at 600.
        // Taking left - 10 when left is just over 200 keeps at least 9 bytes for the last name.
        const size_t left = length - path.size() - 1;
        // No folder name of 1 to 3 bytes is left for the last step.
        const size_t name = left > 200 ? std::min<size_t>(left - 10, 200) : left;
        path += "/" + std::string(name, 'd');
        EXPECT_EQ(mkdir(path.c_str(), 0700), 0) << path.size();
    }
    return path;
}

// Every path the system takes works, whatever the streams and the replace
// add to it: roots, saves, their temporaries and names as long as a name
// can be.
TEST_F(FileStreamTest, PathsAsLongAsTheSystemTakesWork) {
    const std::string longest(NAME_MAX, 'n');
    // The second length leaves room for "/summary.txt", 12 bytes, so that file's path is PATH_MAX
    // - 1 bytes, the longest the system takes; a temporary's name beside save.lua is longer than
    // that.
    for (size_t length : {size_t(600), size_t(PATH_MAX - 1 - 12)}) {
        SCOPED_TRACE(length);
        const std::string root = nestedFolder(m_dir + "/r" + std::to_string(length), length);
        ASSERT_EQ(root.size(), length);
        io::detail::setBundlePath(root);
        io::detail::setAppdataPath(root);
        {
            io::AppDataOutputStream out("/save.lua");
            out.write("saved", 5);
            out.close();
        }
        io::AppDataInputStream saved("save.lua");
        EXPECT_EQ(saved.toString(), root + "/save.lua");
        EXPECT_EQ(readAll(saved), "saved");
        io::detail::replaceFile(root + "/summary.txt", "summary", 7);
        io::BundleInputStream summary("summary.txt");
        EXPECT_EQ(readAll(summary), "summary");
        EXPECT_EQ(io::detail::outputProblem(root + "/summary.txt"), "");
        EXPECT_TRUE(filesStartingWith(root, "save.lua.").empty());
    }
    // A name of NAME_MAX bytes leaves no room for a temporary's suffix in the same folder, yet
    // replacing it works twice and leaves only that file among names sharing its first 200 bytes.
    io::detail::replaceFile(m_dir + "/" + longest, "long", 4);
    EXPECT_EQ(slurp(m_dir + "/" + longest), "long");
    io::detail::replaceFile(m_dir + "/" + longest, "longer", 6);
    EXPECT_EQ(slurp(m_dir + "/" + longest), "longer");
    EXPECT_EQ(filesStartingWith(m_dir, longest.substr(0, 200)), std::vector<std::string>{longest});
}

TEST_F(FileStreamTest, FailedPlainWriteThrows) {
    if (!exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // Every write to /dev/full fails with ENOSPC, so the 100000 bytes are refused and the message
    // gives the count and the cause.
    io::FileOutputStream out("/dev/full");
    const std::string data(100000, 'x');
    try {
        out.write(data.data(), int(data.size()));
        FAIL() << "no exception";
    } catch (const io::IOException& e) {
        EXPECT_STREQ(e.what(),
                     "Failed to write 100000 bytes to /dev/full (No space left on device)");
    }
}

}  // namespace
