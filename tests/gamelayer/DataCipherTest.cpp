// The data cipher, the key file and the device identifier.

#include "CipherKeys.h"
#include "encrypt.h"
#include "uniqueid.h"

#include "ChainSupport.h"

#include <lang/Exception.h>
#include <lang/log.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Copies the string's characters into a byte vector unchanged.
std::vector<unsigned char> bytes(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

// A 32-byte key holding the values 0 to 31, the same bytes that BUNDLE_HEX spells in hex.
std::vector<unsigned char> countingKey() {
    std::vector<unsigned char> key(32);
    for (int i = 0; i < 32; ++i) key[i] = static_cast<unsigned char>(i);
    return key;
}

// The cipher text is 16, 16 and 32 bytes long: an input that is already a multiple of 16 still
// gains a whole block.
TEST(DataCipher, KnownAnswers) {
    // Computed with openssl enc -aes-256-cbc -K 000102..1f -iv 00..00.
    const struct {
        const char* plain;
        const char* cipher;
    } cases[] = {
        {"", "9f3b7504926f8bd36e3118e903a4cd4a"},
        {"x = 1", "93ab2eb062ccf44c0163e2b6f527feaa"},
        {"0123456789abcdef", "d8c95758e3353e530fa52bd10e73b9864f6ba30222074c4d477c3f294f12a82f"},
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> out;
        ASSERT_TRUE(encrypt(countingKey(), bytes(c.plain), out)) << c.plain;
        EXPECT_EQ(hex(out), c.cipher) << c.plain;
        std::vector<unsigned char> back;
        ASSERT_TRUE(decrypt(countingKey(), out, back));
        EXPECT_EQ(back, bytes(c.plain));
    }
}

TEST(DataCipher, RoundTripsOfEveryPaddingLength) {
    // Output is always rounded up past the input to the next multiple of 16. For example, 0
    // becomes 16, 15 becomes 16, 16 becomes 32, 17 becomes 32 and 4096 becomes 4112.
    for (size_t length : {0, 1, 15, 16, 17, 4096}) {
        std::vector<unsigned char> plain(length);
        for (size_t i = 0; i < length; ++i) plain[i] = static_cast<unsigned char>(i * 7);
        std::vector<unsigned char> cipher;
        ASSERT_TRUE(encrypt(countingKey(), plain, cipher));
        EXPECT_EQ(cipher.size(), (length / 16 + 1) * 16);
        // The same vector as input and output.
        ASSERT_TRUE(decrypt(countingKey(), cipher, cipher));
        EXPECT_EQ(cipher, plain) << length;
    }
}

TEST(DataCipher, FailuresLeaveTheOutputAtInputPlusSixteen) {
    std::vector<unsigned char> cipher;
    ASSERT_TRUE(encrypt(countingKey(), bytes("settings = {volume = 1}"), cipher));
    std::vector<unsigned char> wrong = countingKey();
    // Changes only the lowest bit of the last key byte.
    wrong[31] ^= 1;
    std::vector<unsigned char> out;
    // A wrong key fails at the padding check (for this input, as for most).
    EXPECT_FALSE(decrypt(wrong, cipher, out));
    // On failure the output is left sized at the input length plus 16, not emptied.
    EXPECT_EQ(out.size(), cipher.size() + 16);
    // No whole block, or none at all, never deciphers.
    for (size_t length : {0, 5, 17}) {
        EXPECT_FALSE(decrypt(countingKey(), std::vector<unsigned char>(length, 'a'), out));
        EXPECT_EQ(out.size(), length + 16);
    }
}

TEST(DataCipher, KeysAreCutOrPaddedToThirtyTwoBytes) {
    const std::vector<unsigned char> plain = bytes("x = 1");
    // A 3-byte key enciphers exactly like the same bytes followed by 29 zeros. A 33-byte key
    // enciphers like its first 32 bytes.
    std::vector<unsigned char> shortKey = {1, 2, 3};
    std::vector<unsigned char> padded(32, 0);
    padded[0] = 1, padded[1] = 2, padded[2] = 3;
    std::vector<unsigned char> a, b;
    ASSERT_TRUE(encrypt(shortKey, plain, a));
    ASSERT_TRUE(encrypt(padded, plain, b));
    EXPECT_EQ(a, b);
    std::vector<unsigned char> longKey = countingKey();
    longKey.push_back(99);
    ASSERT_TRUE(encrypt(longKey, plain, a));
    ASSERT_TRUE(encrypt(countingKey(), plain, b));
    EXPECT_EQ(a, b);
}

// Each byte is the bundle byte XORed with the id character at the same position. Positions past
// the id's end are zero rather than the bundle byte, so shortKey[10..31] are 0. A 40-character id
// is cut to 32, and an empty id gives 32 zeros.
TEST(DataCipher, DeviceKeyCombinesAtMostThirtyTwoBytes) {
    const std::vector<unsigned char> bundle = countingKey();
    const std::vector<unsigned char> shortKey = CipherKeys::deviceKey(bundle, "ABCDEFGHIJ");
    ASSERT_EQ(shortKey.size(), 32u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(shortKey[i], bundle[i] ^ ("ABCDEFGHIJ"[i])) << i;
    for (int i = 10; i < 32; ++i) EXPECT_EQ(shortKey[i], 0) << i;

    const std::string longId(40, 'F');
    const std::vector<unsigned char> longKey = CipherKeys::deviceKey(bundle, longId);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(longKey[i], bundle[i] ^ 'F') << i;
    EXPECT_EQ(CipherKeys::deviceKey(bundle, ""), std::vector<unsigned char>(32, 0));
}

// Matches countingKey. Each test searches messages for the first 16 digits of this and of SAVE_HEX
// to prove that neither key is shown.
const std::string BUNDLE_HEX = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
const std::string SAVE_HEX = "FFEEDDCCBBAA99887766554433221100FFEEDDCCBBAA99887766554433221100";

TEST(KeyFile, ReadsBothKeysAndTheAnalyticsKey) {
    // The parser skips # comments and blank lines, and accepts CRLF and trailing spaces after a
    // key.
    const CipherKeys keys = CipherKeys::parse(
        "# test keys\r\n\nbundle=" + BUNDLE_HEX + "\r\nsave=" + SAVE_HEX + "  \nanalytics=AB12\n",
        "keys.txt");
    EXPECT_EQ(keys.bundle, countingKey());
    EXPECT_EQ(keys.save[0], 0xFF);
    EXPECT_EQ(keys.save[31], 0x00);
    EXPECT_EQ(keys.analytics, "AB12");
    // What keygen writes reads back.
    const CipherKeys again = CipherKeys::parse(keys.toText(), "again");
    EXPECT_EQ(again.bundle, keys.bundle);
    EXPECT_EQ(again.save, keys.save);
    EXPECT_EQ(again.analytics, keys.analytics);
}

// Each case gives the text and a part of the error it must raise. An empty file fails for lack of
// a bundle key before anything else is checked.
TEST(KeyFile, AnythingElseIsRefusedWithoutShowingTheKeys) {
    const std::string save = "save=" + SAVE_HEX + "\n";
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {save, "Key file k has no bundle key"},
        {"bundle=" + BUNDLE_HEX + "\n", "Key file k has no save key"},
        {"bundle=" + BUNDLE_HEX.substr(2) + "\n" + save,
         "Key file k, line 1: the bundle key must be 64 hexadecimal digits (32 bytes), not 62 "
         "characters"},
        {"bundle=" + BUNDLE_HEX + "00\n" + save, "not 66 characters"},
        {"bundle=" + BUNDLE_HEX.substr(0, 63) + "g\n" + save,
         "line 1: the bundle key holds a character that is not a hexadecimal digit"},
        {save + "save=" + SAVE_HEX + "\n", "Key file k, line 2: a second save key"},
        {"bundle " + BUNDLE_HEX + "\n" + save, "line 1: expected bundle=, save= or analytics="},
        {"bundle=" + BUNDLE_HEX + "\n" + save + "analytics=abc\n",
         "line 3: the analytics key must be upper-case letters and digits"},
        {"", "Key file k has no bundle key"},
    };
    for (const auto& c : cases) {
        try {
            CipherKeys::parse(c.text, "k");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const lang::Exception& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
            EXPECT_EQ(message.find(BUNDLE_HEX.substr(0, 16)), std::string::npos) << message;
            EXPECT_EQ(message.find(SAVE_HEX.substr(0, 16)), std::string::npos) << message;
        }
    }
}

TEST(KeyFile, OnlyARegularFileIsReadAndOneOthersCanReadIsNamed) {
    // Collects the text of warning-level log events for as long as it is in scope.
    struct Warnings : lang::log::Listener {
        Warnings() { lang::log::addListener(this); }
        ~Warnings() { lang::log::removeListener(this); }
        void onLogEvent(const lang::log::Event& e) override {
            if (e.priority == lang::log::WARNING) texts.push_back(e.message);
        }
        std::vector<std::string> texts;
    };
    // The folder name includes the process id so that runs at the same time do not share it.
    const std::string folder =
        std::filesystem::temp_directory_path() / ("kbkeys-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string text = "bundle=" + BUNDLE_HEX + "\nsave=" + SAVE_HEX + "\n";
    const std::string fifo = folder + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    const struct {
        std::string path;
        mode_t mode;  // of a regular file written here; 0: the path as it is
        const char* error;
        bool warned;
    } cases[] = {
        {folder + "/private", 0600, nullptr, false},
        {folder + "/owner-only", 0400, nullptr, false},
        {folder + "/shared", 0644, nullptr, true},
        {folder + "/group", 0640, nullptr, true},
        // A FIFO without a writer would hold the start for ever.
        {fifo, 0, "is not a regular file", false},
        {folder, 0, "is not a regular file", false},
        {"/dev/null", 0, "Key file /dev/null is not a regular file", false},
        {folder + "/missing", 0, "Failed to open", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.mode) {
            writeText(c.path, text);
            ASSERT_EQ(::chmod(c.path.c_str(), c.mode), 0);
        }
        // Built fresh for each case so that only this case's warnings are counted.
        Warnings warnings;
        try {
            const CipherKeys keys = CipherKeys::readFile(c.path);
            EXPECT_EQ(c.error, nullptr);
            EXPECT_EQ(keys.bundle, countingKey());
        } catch (const lang::Exception& e) {
            ASSERT_NE(c.error, nullptr) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
        }
        bool warned = false;
        for (const std::string& warning : warnings.texts)
            warned = warned || warning.find("can be read by other users") != std::string::npos;
        EXPECT_EQ(warned, c.warned);
        for (const std::string& warning : warnings.texts) {
            EXPECT_EQ(warning.find(BUNDLE_HEX.substr(0, 16)), std::string::npos) << warning;
            EXPECT_EQ(warning.find(SAVE_HEX.substr(0, 16)), std::string::npos) << warning;
        }
    }
    std::filesystem::remove_all(folder);
}

// The environment variable's value for the test's scope, then as it was.
class ScopedVariable {
public:
    // Remembers whether the variable was set and its value, then sets it, or unsets it when value
    // is null.
    ScopedVariable(const char* name, const char* value) : m_name(name) {
        const char* before = std::getenv(name);
        m_had = before != nullptr;
        if (before) m_before = before;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Puts back the earlier value, or unsets the variable if it was not set before.
    ~ScopedVariable() {
        if (m_had)
            setenv(m_name, m_before.c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    // The pointer is kept, not copied, so the name must outlive the object. String literals do
    // here.
    const char* m_name;
    std::string m_before;
    bool m_had = false;
};

TEST(UserKeyFile, LiesInTheConfigurationFolderOfXDGOrHome) {
    // An absolute XDG_CONFIG_HOME is used as it is. A relative one is ignored in favour of
    // HOME/.config. When neither gives an absolute folder, the error points to --key-file.
    const struct {
        const char* xdg;
        const char* home;
        const char* expected;  // null: neither is known
    } cases[] = {
        {"/x/config", "/h", "/x/config/dallowmere/keys.txt"},
        {"relative", "/h", "/h/.config/dallowmere/keys.txt"},
        {nullptr, "/h", "/h/.config/dallowmere/keys.txt"},
        {"", "relative", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
        ScopedVariable xdg("XDG_CONFIG_HOME", c.xdg);
        ScopedVariable home("HOME", c.home);
        try {
            EXPECT_EQ(CipherKeys::userKeyFile("dallowmere"), c.expected);
        } catch (const lang::Exception& e) {
            EXPECT_EQ(c.expected, nullptr) << e.what();
            EXPECT_NE(std::string(e.what()).find("--key-file"), std::string::npos) << e.what();
        }
    }
}

TEST(UserKeyFile, IsMadeOncePrivateAndThenKept) {
    const std::string folder =
        std::filesystem::temp_directory_path() / ("kbuserkeys-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    const std::string path = folder + "/config/dallowmere/keys.txt";
    // The first call makes the file with mode 0600 inside a folder with mode 0700 and returns
    // KEY_SIZE bytes. Later calls return the same key.
    const std::vector<unsigned char> key = CipherKeys::userSaveKey(path);
    EXPECT_EQ(key.size(), size_t(CipherKeys::KEY_SIZE));
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((folder + "/config/dallowmere").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(CipherKeys::userSaveKey(path), key);
    // The save key alone: nothing else is read from, or written to, it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder + "/config/dallowmere"),
                            std::filesystem::directory_iterator()),
              1);
    writeText(path, "bundle=" + BUNDLE_HEX + "\nsave=" + SAVE_HEX + "\n");
    try {
        CipherKeys::userSaveKey(path);
        ADD_FAILURE() << "a bundle key was read";
    } catch (const lang::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("Key file " + path + ", line 1: expected save="),
                  std::string::npos)
            << e.what();
    }
    // A folder that cannot be made is named.
    writeText(folder + "/file", "x");
    try {
        // The path runs through a regular file, so the folder cannot be made.
        CipherKeys::userSaveKey(folder + "/file/dallowmere/keys.txt");
        ADD_FAILURE() << "made under a file";
    } catch (const lang::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot make the key file " + folder + "/file/"),
                  std::string::npos)
            << e.what();
    }
    std::filesystem::remove_all(folder);
}

// A file system that has no hard links (FAT, some network and FUSE ones)
// refuses the link that puts the new key file in place: the file is then
// made in place, exclusively, and the start goes on. Another failure of the
// link is named and leaves no file.
TEST(UserKeyFile, IsMadeInPlaceWhereLinksAreRefused) {
    // Static so that the lambda, which captures nothing, can read the errno to return.
    static int s_error = 0;
    struct Refusing {
        Refusing() {
            CipherKeys::linkFile = [](const char*, const char*) {
                errno = s_error;
                return -1;
            };
        }
        // Puts the real link call back even if an assertion ends the test early.
        ~Refusing() { CipherKeys::linkFile = ::link; }
    } refusing;
    const std::string folder =
        std::filesystem::temp_directory_path() / ("kblinkless-" + std::to_string(::getpid()));
    // EPERM, EOPNOTSUPP and ENOSYS are treated as a file system without links, and the file is
    // made in place. EIO is an error that leaves no file.
    for (int error : {EPERM, EOPNOTSUPP, ENOSYS, EIO}) {
        SCOPED_TRACE(error);
        s_error = error;
        std::filesystem::remove_all(folder);
        const std::string path = folder + "/dallowmere/keys.txt";
        bool made = false;
        try {
            const std::vector<unsigned char> key = CipherKeys::userSaveKey(path, &made);
            EXPECT_NE(error, EIO);
            EXPECT_TRUE(made);
            struct stat st;
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            EXPECT_EQ(CipherKeys::userSaveKey(path, &made), key);
            // The second call finds the file and makes nothing.
            EXPECT_FALSE(made);
        } catch (const lang::Exception& e) {
            EXPECT_EQ(error, EIO) << e.what();
            EXPECT_EQ(std::string(e.what()),
                      "Cannot make the key file " + path +
                          ": linking it into place failed: " + std::strerror(EIO));
            EXPECT_FALSE(std::filesystem::exists(path));
        }
        // No temporary stays beside it.
        size_t files = 0;
        // Counts every entry except the key file, so a leftover temporary would make the count
        // nonzero.
        for (const auto& entry : std::filesystem::directory_iterator(folder + "/dallowmere"))
            files += entry.path() != path;
        EXPECT_EQ(files, 0u);
    }
    std::filesystem::remove_all(folder);
}

// The key file and every name made for it reach the disk before a save is
// made with its key, or a crash could lose the key and keep the saves: the
// file, then its folder and each one that holds a folder made for it,
// whether it was linked into place or made there.
TEST(UserKeyFile, ReachesTheDiskWithEveryNameMadeForIt) {
    // Records the real path behind each synced descriptor by reading its /proc/self/fd link, then
    // syncs it.
    static std::vector<std::string> s_synced;
    struct Watching {
        Watching() {
            CipherKeys::syncFile = [](int fd) {
                s_synced.push_back(
                    std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd)));
                return ::fsync(fd);
            };
        }
        ~Watching() {
            // Restores both calls, because the loop below replaces linkFile.
            CipherKeys::syncFile = ::fsync;
            CipherKeys::linkFile = ::link;
        }
    } watching;
    const std::string base =
        std::filesystem::temp_directory_path() / ("kbsynced-" + std::to_string(::getpid()));
    for (bool links : {true, false}) {
        SCOPED_TRACE(links ? "linked into place" : "made in place");
        CipherKeys::linkFile = links ? ::link : [](const char*, const char*) {
            errno = EPERM;
            return -1;
        };
        std::filesystem::remove_all(base);
        std::filesystem::create_directory(base);
        // The /proc links give resolved paths, and the temporary folder may be reached through a
        // symlink.
        const std::string real = std::filesystem::canonical(base);
        s_synced.clear();
        CipherKeys::userSaveKey(base + "/config/dallowmere/keys.txt");
        // Made in place, it is written a second time.
        ASSERT_EQ(s_synced.size(), links ? 4u : 5u);
        // The last three syncs are the folders, from the innermost out to base. The sync just
        // before them is the key file.
        const auto folders = s_synced.end() - 3;
        EXPECT_EQ(std::vector<std::string>(folders, s_synced.end()),
                  (std::vector<std::string>{real + "/config/dallowmere", real + "/config", real}));
        // Under its own name, or the one it is linked from.
        EXPECT_EQ(folders[-1], real + "/config/dallowmere/keys.txt" +
                                   (links ? ".new-" + std::to_string(::getpid()) : ""));
    }
    std::filesystem::remove_all(base);
}

TEST(UniqueID, IsFortyHexDigitsDerivedFromTheMachine) {
    const std::string id = getUniqueID();
    // The id stays the same from one call to the next.
    EXPECT_EQ(id, getUniqueID());
    if (readText("/etc/machine-id").empty() && readText("/var/lib/dbus/machine-id").empty())
        GTEST_SKIP() << "this machine has no machine identifier";
    ASSERT_EQ(id.size(), 40u);
    // Only digits and the upper-case letters A to F appear.
    for (char c : id) EXPECT_TRUE(std::isdigit(c) || (c >= 'A' && c <= 'F')) << id;
    // The machine's own identifier never shows through.
    const std::string machine = readText("/etc/machine-id");
    if (machine.size() >= 8) {
        EXPECT_EQ(id.find(machine.substr(0, 8)), std::string::npos);
    }

    // A trailing newline is ignored, a one-character change gives a different id, and a blank
    // machine id gives an empty one.
    EXPECT_EQ(uniqueIDFromMachineID("0123abcd\n"), uniqueIDFromMachineID("0123abcd"));
    EXPECT_NE(uniqueIDFromMachineID("0123abcd"), uniqueIDFromMachineID("0123abce"));
    EXPECT_EQ(uniqueIDFromMachineID("\n"), "");
}

}  // namespace
