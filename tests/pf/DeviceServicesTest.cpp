/*
 * Tests for the Linux platform services: settings read from the app-data JSON file through
 * AppSettings and UserDefaults, the device identifier and its hash, OS details, and locale codes
 * and language lists. Each settings test makes its own TempAppData and writes the file. It then
 * builds AppSettings, checks what it reads, and checks what the shared UserDefaults::standard()
 * writes back after a change. ErrorLog listens to the global log for its lifetime, so a test can
 * catch the one error or warning a bad file must raise. Pure helpers such as identifierText,
 * osReleaseValue and platformLanguages get fixed inputs, while a few tests read the real machine
 * and process environment.
 */
#include "TempAppData.h"

#include <pf/common/AppSettings.h>
#include <pf/common/DeviceID.h>
#include <pf/common/DeviceInfo.h>
#include <pf/common/Locale.h>
#include <pf/linux/DeviceIDImpl.h>
#include <pf/linux/DeviceInfoImpl.h>
#include <pf/linux/LocaleImpl.h>
#include <pf/linux/UserDefaults.h>

#include <lang/log.h>
#include <util/SHA1.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <vector>

namespace {

using pf::NetworkInterface;

// The log's lines of a priority and those above it.
class ErrorLog : public lang::log::Listener {
public:
    // Registration lasts exactly as long as the object, so each test keeps its ErrorLog as a local
    // and only sees lines logged while it lives.
    explicit ErrorLog(int least = lang::log::ERROR) : m_least(least) {
        lang::log::addListener(this);
    }
    ~ErrorLog() { lang::log::removeListener(this); }
    void onLogEvent(const lang::log::Event& event) override {
        if (event.priority <= m_least) lines.push_back(event.message);
    }
    // Messages in arrival order; tests index lines[0] as the first one logged.
    std::vector<std::string> lines;

private:
    int m_least;
};

// How often a text holds a part.
size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    // Each search resumes one past the last match, so overlapping matches count: count("aaa",
    // "aa") is 2. An empty part matches at every position and the end, so count("ab", "") is 3.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// By these cases, every stored type except null counts as a boolean. Numbers are true when
// nonzero. Strings are true when they start with t or y in either case, or hold a nonzero number
// after spaces and a sign (" +007"). "000", "no", "maybe", "" and a list read false. Null and
// absent keys are not booleans and read false.
TEST(AppSettingsTest, ValuesOfEveryTypeReadAsBooleansAsThePlatformReadsThem) {
    pftest::TempAppData appData;
    appData.write(pf::UserDefaults::FILE_NAME, R"({"on": true, "off": false, "one": 1, "zero": 0,
        "yes": "YES", "no": "no", "padded": " +007", "zeros": "000", "word": "true",
        "letter": "t", "other": "maybe", "empty": "", "list": [1], "nothing": null})");
    pf::AppSettings settings;
    const std::map<std::string, bool> cases = {
        {"on", true},     {"off", false},   {"one", true},    {"zero", false}, {"yes", true},
        {"no", false},    {"padded", true}, {"zeros", false}, {"word", true},  {"letter", true},
        {"other", false}, {"empty", false}, {"list", false}};
    for (const auto& c : cases) {
        EXPECT_TRUE(settings.isBoolean(c.first)) << c.first;
        EXPECT_EQ(settings.getBoolean(c.first), c.second) << c.first;
    }
    for (const char* missing : {"nothing", "never stored"}) {
        EXPECT_FALSE(settings.isBoolean(missing)) << missing;
        EXPECT_FALSE(settings.getBoolean(missing)) << missing;
    }
}

// No copy survives a rewrite: each write is seen by the next read on the same AppSettings.
TEST(AppSettingsTest, EveryReadSeesTheFileAsItIsNow) {
    pftest::TempAppData appData;
    pf::AppSettings settings;
    EXPECT_FALSE(settings.isBoolean("notifications"));
    appData.write(pf::UserDefaults::FILE_NAME, R"({"notifications": false})");
    EXPECT_TRUE(settings.isBoolean("notifications"));
    EXPECT_FALSE(settings.getBoolean("notifications"));
    appData.write(pf::UserDefaults::FILE_NAME, R"({"notifications": true})");
    EXPECT_TRUE(settings.getBoolean("notifications"));
}

// A file that fails to parse logs an ERROR naming its full path, reads as holding nothing, and
// stays byte for byte as it was even after a change through the shared defaults.
TEST(AppSettingsTest, AFileThatDoesNotReadIsNamedAndNeverWrittenOver) {
    pftest::TempAppData appData;
    const std::string broken = R"({"notifications": fals)";
    appData.write(pf::UserDefaults::FILE_NAME, broken);
    ErrorLog log;
    pf::AppSettings settings;
    EXPECT_FALSE(settings.isBoolean("notifications"));
    ASSERT_FALSE(log.lines.empty());
    EXPECT_NE(log.lines[0].find(appData.path(pf::UserDefaults::FILE_NAME)), std::string::npos)
        << log.lines[0];

    // A change would normally write the file; the check right after proves it left the broken text
    // alone.
    pf::UserDefaults::standard().setNumber("counter", 1);
    EXPECT_EQ(appData.read(pf::UserDefaults::FILE_NAME), broken);

    // Once it reads, changes keep what it holds.
    appData.write(pf::UserDefaults::FILE_NAME, R"({"notifications": false})");
    // Written after the file was fixed, so the change must merge into what the file now holds
    // rather than into the empty state read earlier.
    pf::UserDefaults::standard().setNumber("counter", 2);
    EXPECT_TRUE(settings.isBoolean("notifications"));
    EXPECT_FALSE(settings.getBoolean("notifications"));
    EXPECT_EQ(pf::UserDefaults::standard().getNumber("counter"), 2.);
}

// Duplicate keys: the last one wins, and a single WARNING lists each duplicated key once, nested
// ones by dotted path ("deep.a"). The next write holds each key once.
TEST(AppSettingsTest, AKeyHeldTwiceIsTheLastOneAndIsWrittenBackOnce) {
    pftest::TempAppData appData;
    appData.write(pf::UserDefaults::FILE_NAME, R"({"notifications": true, "volume": 3,
        "notifications": false, "deep": {"a": 1, "a": 2, "a": 3}})");
    ErrorLog log(lang::log::WARNING);
    pf::AppSettings settings;
    EXPECT_TRUE(settings.isBoolean("notifications"));
    EXPECT_FALSE(settings.getBoolean("notifications"));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "The settings file " + appData.path(pf::UserDefaults::FILE_NAME) +
                                " holds \"notifications\", \"deep.a\" more than once: the last "
                                "one counts, and the next change writes only that one");

    pf::UserDefaults::standard().setNumber("counter", 1);
    const std::string written = appData.read(pf::UserDefaults::FILE_NAME);
    EXPECT_EQ(count(written, "\"notifications\""), 1u) << written;
    EXPECT_EQ(count(written, "\"a\""), 1u) << written;
    EXPECT_FALSE(settings.getBoolean("notifications"));
    EXPECT_EQ(pf::UserDefaults::standard().getNumber("volume"), 3.);
    EXPECT_EQ(pf::UserDefaults::standard().getNumber("counter"), 1.);
    // The writer puts a tab after the colon; finding "a" with 3 shows the last of the three nested
    // values was kept.
    EXPECT_NE(written.find("\"a\":\t3"), std::string::npos) << written;
}

// A number beyond double range (1e400, -1E+999, 2e308) rejects the whole file. The log names where
// it sits in quotes: an array index in brackets, nested keys joined by dots, a control character
// as \x1b, the empty key as "", and several places joined by ", ". The file must survive a later
// change unchanged.
TEST(AppSettingsTest, ANumberOutOfRangeIsNamedAndTheFileKeptAsItIs) {
    pftest::TempAppData appData;
    const struct {
        std::string text;
        std::string place;
    } cases[] = {
        {R"({"notifications": true, "volume": 1e400})", "\"volume\""},
        {R"({"notifications": true, "list": [0, -1E+999]})", "\"list[1]\""},
        {R"({"notifications": true, "deep": {"x\u001b": 2e308}})", "\"deep.x\\x1b\""},
        {R"({"notifications": true, "": 1e400, "b": 1e401})", "\"\", \"b\""},
    };
    // Each case gets a fresh ErrorLog and AppSettings so its single log line is counted alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        appData.write(pf::UserDefaults::FILE_NAME, c.text);
        ErrorLog log;
        pf::AppSettings settings;
        EXPECT_FALSE(settings.isBoolean("notifications"));
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0], "The settings file " + appData.path(pf::UserDefaults::FILE_NAME) +
                                    " holds a number out of range at " + c.place +
                                    ": the settings are not read, and the file is kept as it is");
        pf::UserDefaults::standard().setNumber("counter", 1);
        EXPECT_EQ(appData.read(pf::UserDefaults::FILE_NAME), c.text);
    }
}

// Eight reads of one broken file log one ERROR, so the parse is kept until the file changes. The
// second half swaps in another file with the same size and the same access and modification times.
// Detecting a change therefore cannot rest on size and those times alone.
TEST(AppSettingsTest, TheFileIsReadOnceAndAgainOnlyWhenItChanges) {
    pftest::TempAppData appData;
    const std::string path = appData.path(pf::UserDefaults::FILE_NAME);
    // Each read of this file logs its ERROR: one line, one read.
    appData.write(pf::UserDefaults::FILE_NAME, R"({"notifications": fals})");
    ErrorLog log;
    pf::AppSettings settings;
    for (int i = 0; i < 8; ++i) EXPECT_FALSE(settings.getBoolean("notifications"));
    EXPECT_EQ(log.lines.size(), 1u);

    // Another file put in its place, of the same size and times, is read.
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    appData.write("new.json", R"({"notifications": true})");
    // "fals}" and "true}" have the same length, and copying st_atim and st_mtim makes the times
    // match too, so the renamed file differs only in being another file.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, appData.path("new.json").c_str(), times, 0), 0);
    ASSERT_EQ(::rename(appData.path("new.json").c_str(), path.c_str()), 0);
    EXPECT_TRUE(settings.getBoolean("notifications"));
    EXPECT_EQ(log.lines.size(), 1u);
}

// Each case leaves a FIFO, a link to a character device, or a sparse file of 50 << 20 = 52428800
// bytes against a cap of 1048576. Each must be refused with one ERROR before any read of its
// content. The link case shows the type reported is the target's.
TEST(AppSettingsTest, AFileThatIsNoRegularFileOrOverItsCapIsRefusedAtOnce) {
    pftest::TempAppData appData;
    const std::string path = appData.path(pf::UserDefaults::FILE_NAME);
    const struct {
        std::function<void()> make;
        std::string error;
    } cases[] = {
        {[&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         "Settings file " + path + " is not a regular file: it is a FIFO"},
        {[&] { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); },
         "Settings file " + path + " is not a regular file: it is a character device"},
        {[&] {
             appData.write(pf::UserDefaults::FILE_NAME, "{}");
             ASSERT_EQ(::truncate(path.c_str(), 50 << 20), 0);
         },
         "Settings file " + path +
             " is 52428800 bytes long, over the cap of 1048576 bytes for its kind"},
    };
    for (const auto& c : cases) {
        // Clears what the previous case left, since mkfifo and symlink fail on an existing path.
        std::filesystem::remove(path);
        c.make();
        ErrorLog log;
        // The read runs on its own thread because opening a FIFO for reading blocks until a writer
        // appears. If it has not finished in 20 seconds, a non-blocking open for writing releases
        // it so the test can fail instead of hanging.
        auto read = std::async(std::launch::async, [] {
            pf::UserDefaults::standard().synchronize();
            return pf::AppSettings().isBoolean("notifications");
        });
        if (read.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the read waited";
            ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK));
        }
        // get() waits for the worker, which has finished by now or was released by the write open
        // above.
        EXPECT_FALSE(read.get());
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find(c.error), std::string::npos) << log.lines[0];
    }
    // Still there, never written over.
    pf::UserDefaults::standard().setNumber("counter", 1);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 50 << 20);
}

// Only name, loopback and hardware address are set; every other field keeps its default.
NetworkInterface interface(const std::string& name, std::vector<uint8_t> address,
                           bool loopback = false) {
    NetworkInterface result;
    result.name = name;
    result.loopback = loopback;
    result.hardwareAddress = address;
    return result;
}

// With no name given, lo, dummy0, ib0 and tun0 are passed over and eth0's six bytes become
// upper-case colon-separated hex. A named interface that is absent or loopback gives "machine:"
// plus the machine id rather than another interface's address. With no interfaces and no id the
// text is "unavailable".
TEST(DeviceIDTest, TheIdentifierComesFromTheFirstPhysicalInterfaceOrTheNamedOne) {
    const std::vector<NetworkInterface> machine = {
        interface("lo", {0, 0, 0, 0, 0, 0}, true),
        interface("dummy0", {0, 0, 0, 0, 0, 0}),
        interface("ib0", std::vector<uint8_t>(20, 0x42)),
        interface("tun0", {}),
        interface("eth0", {0x00, 0x11, 0x22, 0xAA, 0xBB, 0xCC}),
        interface("wlan0", {0x02, 0xAB, 0x03, 0xCD, 0x04, 0xEF}),
    };
    const struct {
        std::vector<NetworkInterface> interfaces;
        std::string wanted;
        std::string machineId;
        std::string text;
    } cases[] = {
        {machine, "", "abc123", "00:11:22:AA:BB:CC"},
        {machine, "wlan0", "abc123", "02:AB:03:CD:04:EF"},
        // A named interface without an address does not fall back to another.
        {machine, "en0", "abc123", "machine:abc123"},
        {machine, "lo", "abc123", "machine:abc123"},
        {{machine[0], machine[3]}, "", "abc123", "machine:abc123"},
        {{}, "", "", "unavailable"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pf::DeviceID::Impl::identifierText(c.interfaces, c.wanted, c.machineId), c.text)
            << c.wanted;

    // As sha1sum gives it.
    const std::string text = pf::DeviceID::Impl::identifierText(machine, "", "");
    // Pins the hash as the upper-case hex SHA-1 of the text's bytes.
    EXPECT_EQ(util::SHA1::hash(text.data(), static_cast<int>(text.size())),
              "D672C85988ABCE4B88FB3BAFEACEB4011272BE6C");
}

// On the real machine the hash is 40 upper-case hex digits and the same across instances. After
// deviceIDInterface names a missing interface, the same id object must hash "machine:" plus the
// machine id. This shows the setting is read when the hash is asked for, not when the object is
// built.
TEST(DeviceIDTest, TheHashIsStableAndTheSettingNamesTheInterface) {
    pftest::TempAppData appData;
    pf::DeviceID id;
    const std::string hash = id.getDeviceIDHash();
    ASSERT_EQ(hash.size(), 40u);
    EXPECT_EQ(hash.find_first_not_of("0123456789ABCDEF"), std::string::npos) << hash;
    EXPECT_EQ(pf::DeviceID().getDeviceIDHash(), hash);
    // Never the one value every machine without the interface shares.
    EXPECT_NE(hash, "1D5EE313D50A7F8AEDF787B5A6C029EF09906C69");

    appData.write(pf::UserDefaults::FILE_NAME, R"({"deviceIDInterface": "no-such-interface"})");
    const std::string text = "machine:" + pf::DeviceID::Impl::machineId();
    if (pf::DeviceID::Impl::machineId().empty()) GTEST_SKIP() << "this machine has no identifier";
    EXPECT_EQ(id.getDeviceIDHash(), util::SHA1::hash(text.data(), static_cast<int>(text.size())));
}

// Double or single quotes are stripped and backslash escapes inside double quotes resolved. A
// commented line is ignored, so NAME is not "comment". An absent key gives "", and VERSION is
// absent even though VERSION_ID exists, so keys match whole.
TEST(DeviceInfoTest, OsReleaseValues) {
    const std::string text =
        "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
        "NAME=\"Debian GNU/Linux\"\n"
        "VERSION_ID=12\n"
        "VARIANT='Game \"Edition\"'\n"
        "ESCAPED=\"a \\\"b\\\" \\\\ c\"\n"
        "EMPTY=\n"
        "# NAME=comment\n";
    const std::map<std::string, std::string> cases = {{"NAME", "Debian GNU/Linux"},
                                                      {"VERSION_ID", "12"},
                                                      {"VARIANT", "Game \"Edition\""},
                                                      {"ESCAPED", "a \"b\" \\ c"},
                                                      {"EMPTY", ""},
                                                      {"ID", ""},
                                                      {"VERSION", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(pf::DeviceInfo::DeviceInfoImpl::osReleaseValue(text, c.first), c.second)
            << c.first;
}

// Only the model can be checked exactly, against uname's machine field; name and version vary by
// system and are only required to be non-empty.
TEST(DeviceInfoTest, TheSystemAnswers) {
    pf::DeviceInfo info;
    utsname system;
    ASSERT_EQ(uname(&system), 0);
    EXPECT_EQ(info.getModel(), system.machine);
    EXPECT_FALSE(info.getOSName().empty());
    EXPECT_FALSE(info.getOSVersion().empty());
}

// Per these cases, a bare language gains its default region in lower case (FR becomes fr_FR). The
// scripts Hans and Hant map to CN and TW with either separator, dashes turn into underscores, a
// three-part code keeps all parts, and codes of one or three letters pass through unchanged.
TEST(LocaleTest, PlatformCodesBecomeLocaleCodes) {
    const std::map<std::string, std::string> cases = {{"de", "de_DE"},
                                                      {"FR", "fr_FR"},
                                                      {"zh-Hans", "zh_CN"},
                                                      {"zh-Hant", "zh_TW"},
                                                      {"zh_Hans", "zh_CN"},
                                                      {"en-GB", "en_GB"},
                                                      {"pt_BR", "pt_BR"},
                                                      {"zh-Hant-HK", "zh_Hant_HK"},
                                                      {"", ""},
                                                      {"e", "e"},
                                                      {"ast", "ast"}};
    for (const auto& c : cases) EXPECT_EQ(pf::Locale::toLocaleCode(c.first), c.second) << c.first;
}

// The lookup is passed in so each case supplies its own environment. LC_ALL outranks LC_MESSAGES,
// which outranks LANG, and codeset and @modifier are dropped. LANGUAGE entries come first, with
// empty entries and repeats skipped. A C or POSIX locale, or no locale at all, gives no list even
// with LANGUAGE set. An empty LC_ALL counts as unset.
TEST(LocaleTest, TheEnvironmentGivesTheLanguagesInGettextsOrder) {
    using Environment = std::map<std::string, std::string>;
    const struct {
        Environment environment;
        std::vector<std::string> languages;
    } cases[] = {
        {{}, {}},
        {{{"LANG", "de_DE.UTF-8"}}, {"de_DE"}},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR"}}, {"fr_FR"}},
        {{{"LANG", "de_DE"}, {"LC_MESSAGES", "fr_FR"}, {"LC_ALL", "sr_RS@latin"}}, {"sr_RS"}},
        {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "pt_BR:de::en"}}, {"pt_BR", "de", "en", "de_DE"}},
        {{{"LANG", "de_DE"}, {"LANGUAGE", "de_DE:de_DE.UTF-8"}}, {"de_DE"}},
        // Untranslated messages take no language list.
        {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "de"}}, {}},
        {{{"LANGUAGE", "de"}}, {}},
        {{{"LANG", "de_DE"}, {"LC_ALL", ""}}, {"de_DE"}},
        {{{"LC_ALL", "POSIX"}, {"LANG", "de_DE"}}, {}},
    };
    for (const auto& c : cases) {
        // Absent names return nullptr, as getenv does.
        auto environment = [&c](const char* name) -> const char* {
            auto it = c.environment.find(name);
            return it == c.environment.end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(pf::Locale::LocaleImpl::platformLanguages(environment), c.languages)
            << testing::PrintToString(c.environment);
    }
}

// Uses the real process environment: LANGUAGE's codes pass through toLocaleCode, and LANG's de_DE,
// already present, is not added again.
TEST(LocaleTest, PreferredLanguagesFromTheProcessEnvironment) {
    for (const char* name : {"LC_ALL", "LC_MESSAGES"}) unsetenv(name);
    setenv("LANGUAGE", "de:zh-Hans:pt-BR", 1);
    setenv("LANG", "de_DE.UTF-8", 1);
    EXPECT_EQ(pf::Locale().getPreferedLanguages(),
              (std::vector<std::string>{"de_DE", "zh_CN", "pt_BR"}));
}

}  // namespace
