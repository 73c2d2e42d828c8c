// The one rule of every file the runtime reads: a regular file, of at most
// its kind's cap, refused at once otherwise, naming the file.

#include <io/AppDataInputStream.h>
#include <io/BundleInputStream.h>
#include <io/ByteArrayInputStream.h>
#include <io/FileInputStream.h>
#include <io/FileKind.h>
#include <io/IOException.h>
#include <io/detail.h>

#include "RootsTest.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace {

class FileRuleTest : public RootsTest {
protected:
    // Records each FIFO so error() can release an open that blocks on it; a failed mkfifo is
    // reported but the path is still returned.
    std::string fifo(const std::string& path) {
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
        m_fifos.push_back(path);
        return path;
    }

    // A sparse file of that many bytes.
    static void sized(const std::string& path, off_t size) {
        // One byte is written and truncate sets the length, leaving a hole, so even 16 MB + 1
        // bytes cost next to nothing on disk.
        std::ofstream(path) << "x";
        ASSERT_EQ(::truncate(path.c_str(), size), 0) << path;
    }

    // What opening throws; "" when it opens. An open that waits fails the
    // test, and a writer that comes and goes lets it return.
    std::string error(const std::function<void()>& open) {
        // The open runs on its own thread because opening a FIFO for reading waits for a writer;
        // on the test thread, a stream that wrongly opened one would hang the suite.
        auto result = std::async(std::launch::async, [&open]() -> std::string {
            try {
                open();
                return "";
            } catch (const io::IOException& e) {
                return e.what();
            }
        });
        // After 20 seconds the open counts as stuck. A non-blocking write open succeeds only on a
        // FIFO with a waiting reader, lets that open return, and the close gives it end of file;
        // FIFOs without a reader refuse it and are passed over.
        if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the open waited";
            for (const std::string& path : m_fifos) {
                const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0) ::close(writer);
            }
        }
        // get waits for the thread either way, which keeps the captured reference to open valid;
        // exceptions other than IOException are rethrown here.
        return result.get();
    }

    std::vector<std::string> m_fifos;
};

TEST_F(FileRuleTest, OnlyRegularFilesOpenAndTheRestIsRefusedAtOnce) {
    const std::string levelFifo = fifo(m_bundle + "/data/level.lua");
    const std::string settingsFifo = fifo(m_appdata + "/appsettings.json");
    const std::string replayFifo = fifo(m_dir + "/replay.txt");
    const std::string soundFifo = fifo(m_dir + "/sound.fifo");
    ASSERT_EQ(::symlink("/dev/zero", (m_bundle + "/images/sheet.png").c_str()), 0);
    ASSERT_EQ(::symlink(soundFifo.c_str(), (m_bundle + "/data/hit.mp3").c_str()), 0);
    ASSERT_EQ(::mkdir((m_bundle + "/data/sprite.fx").c_str(), 0700), 0);
    std::ofstream(m_dir + "/real.lua") << "return 1";
    // linked.lua leads out of the bundle to a regular file; its empty expected text shows such a
    // link is followed and opened.
    ASSERT_EQ(::symlink((m_dir + "/real.lua").c_str(), (m_bundle + "/data/linked.lua").c_str()), 0);

    const struct {
        std::function<void()> open;
        std::string error;
    } cases[] = {
        {[] { io::BundleInputStream("data/level.lua"); },
         "Data file " + levelFifo + " is not a regular file: it is a FIFO"},
        {[] { io::AppDataInputStream("appsettings.json"); },
         "Settings file " + settingsFifo + " is not a regular file: it is a FIFO"},
        {[&] { io::FileInputStream(replayFifo, io::REPLAY_FILE); },
         "Replay file " + replayFifo + " is not a regular file: it is a FIFO"},
        // A link is judged by what it leads to.
        {[] { io::BundleInputStream("images/sheet.png"); },
         "File " + m_bundle + "/images/sheet.png is not a regular file: it is a character device"},
        {[] { io::BundleInputStream("data/hit.mp3"); },
         "File " + m_bundle + "/data/hit.mp3 is not a regular file: it is a FIFO"},
        {[] { io::BundleInputStream("data/sprite.fx"); },
         "Effect file " + m_bundle + "/data/sprite.fx is not a regular file: it is a folder"},
        {[] { io::BundleInputStream("data/linked.lua"); }, ""},
        {[] { io::BundleInputStream("data/missing.lua"); },
         "Failed to open " + m_bundle +
             "/data/missing.lua with errno 2 (No such file or directory)"},
    };
    // "" in a case means the open threw no IOException.
    for (const auto& c : cases) EXPECT_EQ(error(c.open), c.error);
}

// With MB = 1048576, MB + 1 = 1048577 is refused while localnotifications.json at exactly MB
// opens, so a size equal to the cap passes.
TEST_F(FileRuleTest, AFileOverItsKindsCapIsRefusedBeforeItIsRead) {
    const off_t MB = 1 << 20;
    sized(m_appdata + "/appsettings.json", MB + 1);
    sized(m_appdata + "/localnotifications.json", MB);
    sized(m_bundle + "/data/2d.vsh", MB + 1);
    sized(m_bundle + "/data/big.lua", 16 * MB + 1);
    // big.dat has a resource kind and opens at 16 MB + 1.
    sized(m_bundle + "/data/big.dat", 16 * MB + 1);
    sized(m_dir + "/replay.txt", 16 * MB + 1);
    const struct {
        std::function<void()> open;
        std::string error;
    } cases[] = {
        {[] { io::AppDataInputStream("appsettings.json"); },
         "Settings file " + m_appdata +
             "/appsettings.json is 1048577 bytes long, over the cap of 1048576 bytes for its "
             "kind: it is not read"},
        {[] { io::AppDataInputStream("localnotifications.json", io::NOTIFICATIONS_FILE); }, ""},
        {[] { io::BundleInputStream("data/2d.vsh"); },
         "GLSL file " + m_bundle +
             "/data/2d.vsh is 1048577 bytes long, over the cap of 1048576 bytes for its kind: it "
             "is not read"},
        {[] { io::BundleInputStream("data/big.lua"); },
         "Data file " + m_bundle +
             "/data/big.lua is 16777217 bytes long, over the cap of 16777216 bytes for its "
             "kind: it is not read"},
        // A resource's readers budget what they decode.
        {[] { io::BundleInputStream("data/big.dat"); }, ""},
        {[&] { io::FileInputStream(m_dir + "/replay.txt", io::REPLAY_FILE); },
         "Replay file " + m_dir +
             "/replay.txt is 16777217 bytes long, over the cap of 16777216 bytes for its kind: "
             "it is not read"},
    };
    for (const auto& c : cases) EXPECT_EQ(error(c.open), c.error);

    // A file whose size the system does not tell is stopped at the cap.
    const io::FileKind small{"Small file", 16};
    // /proc/self/cmdline reports a size of 0 yet has content, so a non-empty result shows reading
    // goes on past the stated size.
    EXPECT_EQ(io::readRegularFile("/proc/self/cmdline", io::RESOURCE_FILE).empty(), false);
    try {
        // /proc/self/maps also reports 0; with a 16-byte cap the message says "longer than" rather
        // than giving a size, as none was known.
        io::readRegularFile("/proc/self/maps", small);
        FAIL() << "no exception";
    } catch (const io::IOException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Small file /proc/self/maps is longer than the cap of 16 bytes for its kind: it "
                  "is not read");
    }
}

// Every way of reading a whole stream: read to the end, or size a buffer by
// what the stream says it holds.
std::string readToTheEnd(io::InputStream& in) {
    std::string text;
    char buffer[65536];
    // Reads 64 KiB at a time until read returns 0 or less; an IOException from read passes out to
    // the caller.
    for (int n; (n = in.read(buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    return text;
}

std::string readByAvailable(io::InputStream& in) {
    io::ByteArrayInputStream copy(in);
    return std::string(reinterpret_cast<const char*>(copy.data()), copy.size());
}

// The size at open is only what the file was then: a file that grows after
// it opened is stopped where it passes its cap, whichever stream reads it.
TEST_F(FileRuleTest, AFileThatGrowsAfterItOpenedIsStoppedAtItsCap) {
    const off_t MB = 1 << 20;
    const struct {
        std::string path;
        std::function<io::InputStream*()> open;
        std::string kind;
        off_t cap;
    } cases[] = {
        {m_bundle + "/data/level.lua", [] { return new io::BundleInputStream("data/level.lua"); },
         "Data file", 16 * MB},
        {m_appdata + "/appsettings.json",
         [] { return new io::AppDataInputStream("appsettings.json"); }, "Settings file", MB},
        {m_dir + "/replay.txt",
         [this] { return new io::FileInputStream(m_dir + "/replay.txt", io::REPLAY_FILE); },
         "Replay file", 16 * MB},
    };
    for (const auto& c : cases) {
        // Both ways of reading run on every stream, each time with the file reset and a fresh
        // stream.
        for (const auto read : {readToTheEnd, readByAvailable}) {
            SCOPED_TRACE(c.path);
            // Each pass starts at 10 bytes, under every cap, so the open's check passes and only
            // the limit while reading is tested.
            sized(c.path, 10);
            lang::Ptr<io::InputStream> in(c.open());
            // At its cap it is whole.
            ASSERT_EQ(::truncate(c.path.c_str(), c.cap), 0);
            // Exactly cap bytes, e.g. 16777216 for a Data file, come back whole.
            EXPECT_EQ(read(*in).size(), size_t(c.cap));
            ASSERT_TRUE(in->seek(0, io::InputStream::SEEKMODE_BEGIN));
            // One byte more, and no read gets past it.
            ASSERT_EQ(::truncate(c.path.c_str(), c.cap + 1), 0);
            EXPECT_EQ(error([&] { read(*in); }),
                      c.kind + " " + c.path + " is longer than the cap of " +
                          std::to_string(c.cap) + " bytes for its kind: it is not read");
            // Starting at the cap does not get the extra byte either; int holds 16 MB.
            ASSERT_TRUE(in->seek(int(c.cap), io::InputStream::SEEKMODE_BEGIN));
            EXPECT_NE(error([&] { read(*in); }), "");
        }
    }
}

// A file of the system that says it holds nothing and yet has more to give
// than an effect file's cap.
TEST_F(FileRuleTest, AFileOfTheSystemWithoutASizeIsStoppedAtItsCap) {
    const std::string source = "/proc/kallsyms";
    std::ifstream probe(source, std::ios::binary);
    std::vector<char> probed(size_t(io::EFFECT_FILE.maxSize) + 1);
    probe.read(probed.data(), std::streamsize(probed.size()));
    // Where the file gives fewer than cap + 1 bytes here, the test cannot show the cap and is
    // skipped.
    if (probe.gcount() < std::streamsize(probed.size()))
        GTEST_SKIP() << source << " holds no more than " << io::EFFECT_FILE.maxSize
                     << " bytes here";
    struct stat st;
    ASSERT_EQ(::stat(source.c_str(), &st), 0);
    // A reported size of 0 lets the open pass, so only the limit while reading can stop the
    // stream.
    ASSERT_EQ(st.st_size, 0);
    ASSERT_EQ(::mkdir((m_bundle + "/shaders").c_str(), 0700), 0);
    // The .fx name makes the link an Effect file, capped at 1048576 bytes.
    ASSERT_EQ(::symlink(source.c_str(), (m_bundle + "/shaders/2d.fx").c_str()), 0);
    io::BundleInputStream in("shaders/2d.fx");
    EXPECT_EQ(error([&] { readToTheEnd(in); }),
              "Effect file " + m_bundle +
                  "/shaders/2d.fx is longer than the cap of 1048576 bytes for its kind: it is not "
                  "read");
}

TEST(FileKindTest, TheKindOfANameIsThatOfItsExtension) {
    // Kinds are compared by address, so each name must map to the kind's own object; the extension
    // is matched regardless of case.
    EXPECT_EQ(&io::fileKindOf("appsettings.json"), &io::SETTINGS_FILE);
    EXPECT_EQ(&io::fileKindOf("shaders/2d.FX"), &io::EFFECT_FILE);
    EXPECT_EQ(&io::fileKindOf("shaders/2d-pass.fxh"), &io::EFFECT_FILE);
    EXPECT_EQ(&io::fileKindOf("shaders/2d.fsh"), &io::GLSL_FILE);
    EXPECT_EQ(&io::fileKindOf("levels/level1.lua"), &io::DATA_FILE);
    EXPECT_EQ(&io::fileKindOf("images/sheet.png"), &io::RESOURCE_FILE);
    // Only the last part of the path counts: sheet, under a folder named a.lua, and highscores
    // have no extension and fall to RESOURCE_FILE.
    EXPECT_EQ(&io::fileKindOf("a.lua/sheet"), &io::RESOURCE_FILE);
    EXPECT_EQ(&io::fileKindOf("highscores"), &io::RESOURCE_FILE);
}

}  // namespace
