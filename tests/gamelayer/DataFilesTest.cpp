// Saves and table files are data: hostile ones neither hang the start nor
// take the game's memory, and what cannot be read says why.

#include "../HostileText.h"
#include "ChainSupport.h"
#include "GameTest.h"

#include "encrypt.h"
#include "uniqueid.h"

#include <lang/Exception.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

class DataFilesTest : public GameTest {
protected:
    std::string save(const std::string& name) const { return appData() + "/" + name; }

    static std::vector<unsigned char> bytes(const std::string& text) {
        return std::vector<unsigned char>(text.begin(), text.end());
    }

    std::vector<unsigned char> sealed(const std::string& text) {
        std::vector<unsigned char> out;
        EXPECT_TRUE(
            encrypt(testKeys().save, std::vector<unsigned char>(text.begin(), text.end()), out));
        return out;
    }

    size_t keptAside(const std::string& name) const {
        size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(appData()))
            if (entry.path().filename().string().rfind(name + ".unreadable-", 0) == 0) ++count;
        return count;
    }

    // The log line that starts with the text, "" when there is none.
    std::string logLine(const std::string& start) const {
        for (const std::string& line : log.all)
            if (line.rfind(start, 0) == 0) return line;
        return std::string();
    }

    // Packs the text into the test's own bundle under the data folder.
    void pack(const std::string& root, const std::string& name, const std::string& text) {
        const std::string source = folder + "/source.lua";
        writeText(source, text);
        ASSERT_EQ(runPacker({"pack", "--key-file", KB_GAMELAYER_KEYS, root + "/data_iphone/" + name,
                             source}),
                  0);
    }
};

TEST_F(DataFilesTest, HostileSavesAreSetAside) {
    const struct {
        const char* what;
        std::vector<unsigned char> file;
        const char* reason;
    } cases[] = {
        {"a pattern that never ends, as plain text",
         bytes("r = (('a'):rep(40)):find(('a*'):rep(40)..'b')"),
         "- as text: [string \"settings.lua\"]:1: attempt to index a string value"},
        {"a gigabyte string", sealed("s = ('x'):rep(2^30)"),
         "- with the save key: [string \"settings.lua\"]:1: attempt to index a string value"},
        {"a doubling string", sealed("s = 'x' while true do s = s .. s end"),
         "- with the save key: settings.lua: the data needs more than 16777216 bytes of memory "
         "and was refused"},
        // Its words reach the log as text to read.
        {"a name that would retitle the terminal, as plain text",
         bytes("t = {}\nx = t['\033]0;PWNED\007'].y"),
         "- as text: [string \"settings.lua\"]:2: attempt to index field '\\x1b]0;PWNED\\x07' (a "
         "nil value)\nCall stack:\n"},
        {"a token that would clear it", sealed("s = \"\033[2J\n"),
         "- with the save key: Error while compiling Lua: [string \"settings.lua\"]:1: "
         "unfinished string near "
         "'\"\\x1b[2J'\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(appData());
        std::filesystem::create_directory(appData());
        writeBytes(save("settings.lua"), c.file);
        log.all.clear();
        start();
        EXPECT_TRUE(boolean("settings.r == nil and settings.s == nil"));
        EXPECT_EQ(keptAside("settings.lua"), 1u);
        const std::string line =
            logLine("The save file " + save("settings.lua") + " reads neither with a key");
        EXPECT_NE(line.find(c.reason), std::string::npos) << lang::string::shown(line, 2000);
        EXPECT_TRUE(hostile::showsOnlyText(line));
        app.reset();
    }
}

TEST_F(DataFilesTest, ASaveTooLongToReadIsSetAside) {
    // Longer than any save the game writes: not read into memory, and kept.
    writeText(save("bi_data.lua"), std::string((16u << 20) + 1, ' '));
    start();
    EXPECT_TRUE(log.has("The save file " + save("bi_data.lua") + " cannot be read: Data file " +
                        save("bi_data.lua") +
                        " is 16777217 bytes long, over the cap of 16777216 bytes for its kind: it "
                        "is not read"));
    EXPECT_EQ(keptAside("bi_data.lua"), 1u);
}

TEST_F(DataFilesTest, ASaveThatIsNoRegularFileIsSetAsideAtOnce) {
    // Neither may hold the start or be read; the next save may not replace it.
    ASSERT_EQ(::mkfifo(save("bi_data.lua").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", save("settings.lua").c_str()), 0);
    start();
    EXPECT_TRUE(log.has("The save file " + save("bi_data.lua") + " cannot be read: Data file " +
                        save("bi_data.lua") + " is not a regular file: it is a FIFO"));
    EXPECT_TRUE(log.has("The save file " + save("settings.lua") + " cannot be read: Data file " +
                        save("settings.lua") + " is not a regular file: it is a character device"));
    EXPECT_EQ(keptAside("bi_data.lua"), 1u);
    EXPECT_EQ(keptAside("settings.lua"), 1u);
}

TEST_F(DataFilesTest, AnUnreadableSaveLogsTheReasonOfEachAttempt) {
    writeBytes(save("bi_data.lua"), sealed("score = 10\nbroken = nil .. 1\n"));
    // Unless the padding check passes the device key, as it does about once
    // in 256: then its text does not read. Told before the start, which sets
    // the file aside.
    const std::vector<unsigned char> deviceKey =
        CipherKeys::deviceKey(testKeys().bundle, getUniqueID());
    const bool deviceKeyDeciphers = deciphers(deviceKey, save("bi_data.lua"));
    start();
    const std::string line =
        logLine("The save file " + save("bi_data.lua") + " reads neither with a key");
    // The save key's reason first: the later attempts only read cipher text.
    EXPECT_NE(line.find("\n- with the save key: [string \"bi_data.lua\"]:2: attempt to "
                        "concatenate a nil value"),
              std::string::npos)
        << line;
    EXPECT_NE(line.find(deviceKeyDeciphers ? "\n- with the device key: "
                                           : "\n- the device key does not decipher it"),
              std::string::npos)
        << line;
    EXPECT_NE(line.find("\n- as text: "), std::string::npos) << line;
    EXPECT_EQ(keptAside("bi_data.lua"), 1u);
}

TEST_F(DataFilesTest, TableFilesAreDataToo) {
    const std::string root = ownBundle();
    pack(root, "chain/hostile.lua", "r = (('a'):rep(40)):find(('a*'):rep(40)..'b')");
    pack(root, "chain/functions.lua", "answer = 42 function helper() end");
    start();
    run("target = 'before'");
    run("loadLuaFile('chain/hostile.lua', 'target')");
    EXPECT_EQ(text("target"), "before");
    EXPECT_TRUE(log.has("Unable to load lua file chain/hostile.lua"));
    // Data has no functions: they stay behind, the rest arrives.
    run("loadLuaFile('chain/functions.lua', 'target')");
    EXPECT_EQ(number("target.answer"), 42);
    EXPECT_TRUE(boolean("target.helper == nil"));
}

// The key is tried on the game script before any save is read, so that the
// saves are not set aside as unreadable under a key that is not theirs.
TEST_F(DataFilesTest, AWrongBundleKeyNamesTheScriptAndWhy) {
    DallowmereKova::setKeyFile(KB_GAMELAYER_OTHER_KEYS);
    context = new gr::RecordingContext();
    framework::App::Configuration config;
    framework::configure(config, os);
    try {
        app = std::make_unique<DallowmereKova>(&os, context.ptr());
        FAIL() << "the game started";
    } catch (const lang::Exception& e) {
        const std::string message = e.what();
        const std::string script =
            std::string(KB_GAMELAYER_BUNDLE) + "/data_iphone/scripts/gamelogic.lua";
        // Where the padding check passes the other key (about once in 256),
        // the bytes it gives are no archive.
        const CipherKeys other = CipherKeys::readFile(KB_GAMELAYER_OTHER_KEYS);
        const std::string why =
            deciphers(other.bundle, script)
                ? "Error opening 7zip file. Error 17: not a 7z archive in " + script
                : "Cannot decipher " + script + ": it was not enciphered with the bundle key";
        EXPECT_EQ(message.rfind("The game's data cannot be read: " + why, 0), 0u) << message;
    }
}

}  // namespace
