// The analytics wrapper over its Linux client: the log and the events file.

#include <flurry/Flurry.h>

#include <io/detail.h>
#include <lang/log.h>
#include <util/JSONObject.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Collects, in order, the message of every log event tagged "Flurry" from construction to
// destruction. Because it registers in its constructor, a fixture member hears everything the
// wrapper logs while a test body runs, and removing itself in the destructor keeps the logger from
// calling a dead object.
class Lines : public lang::log::Listener {
public:
    Lines() { lang::log::addListener(this); }
    ~Lines() { lang::log::removeListener(this); }
    // Lines with other tags are dropped, so each test compares only the wrapper's own messages and
    // their order.
    void onLogEvent(const lang::log::Event& event) override {
        if (event.tag == "Flurry") lines.push_back(event.message);
    }
    std::vector<std::string> lines;
};

class FlurryTest : public ::testing::Test {
protected:
    // mkdtemp writes the created folder's name over the XXXXXX inside the string's own buffer, so
    // pattern names the real folder afterwards. Pointing the app-data path there gives each test a
    // fresh, empty folder for its events file.
    void SetUp() override {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/flurry-XXXXXX";
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        m_folder = pattern;
        io::detail::setAppdataPath(m_folder);
    }
    // The app-data path goes back to "." before the folder is removed, so nothing later resolves
    // files under a deleted folder.
    void TearDown() override {
        io::detail::setAppdataPath(".");
        std::filesystem::remove_all(m_folder);
    }

    // Returns the file's lines in order. A file that cannot be opened gives an empty vector rather
    // than a failure, which the size checks then catch.
    std::vector<std::string> fileLines(const std::string& name) const {
        std::ifstream in(m_folder + "/" + name);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // A line of the file without its time, which must come first.
    static std::string untimed(const std::string& line) {
        // Parses the line to check that "time" is a positive number, then drops everything up to
        // the first comma and puts "{" back. For example, {"time":5,"event":"E"} becomes
        // {"event":"E"}.
        util::JSONObject json(line.c_str());
        EXPECT_GT(json.getInt("time", 0), 0) << line;
        const size_t comma = line.find(',');
        return "{" + line.substr(comma + 1);
    }

    std::string m_folder;
    // Declared after m_folder, so it is built after the folder name and destroyed before it. It
    // listens for the whole test, SetUp and TearDown included.
    Lines m_log;
};

// An event logged before startSession still reaches both the log and the file.
TEST_F(FlurryTest, EveryFormDeliversADictionary) {
    lang::Ptr<flurry::Flurry> flurry = new flurry::Flurry("events.jsonl");
    flurry->logEvent("Before");
    flurry->startSession("ABCDEFGHIJ0123456789");
    flurry->logEvent("Plain");
    flurry->logEvent("One", "Reason", "a \"quoted\"\nline");
    flurry->logEvent("Many", {{"b", "2"}, {"a", "1"}, {"c", ""}});
    flurry->endSession();

    // Parameters come out as a JSON object sorted by key: "b","a","c" are written as a, b, c.
    // Quotes and the newline are escaped, and an empty value stays an empty string.
    const std::vector<std::string> events = {
        "{\"event\":\"Before\",\"parameters\":{}}",
        "{\"event\":\"Plain\",\"parameters\":{}}",
        "{\"event\":\"One\",\"parameters\":{\"Reason\":\"a \\\"quoted\\\"\\nline\"}}",
        "{\"event\":\"Many\",\"parameters\":{\"a\":\"1\",\"b\":\"2\",\"c\":\"\"}}",
    };
    const std::vector<std::string> log = {"Event " + events[0], "Analytics session started",
                                          "Event " + events[1], "Event " + events[2],
                                          "Event " + events[3]};
    EXPECT_EQ(m_log.lines, log);

    const std::vector<std::string> lines = fileLines("events.jsonl");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(untimed(lines[0]), events[0]);
    // The session start takes a file line of its own between Before and Plain, so the later events
    // sit one line further down, hence i + 1.
    EXPECT_EQ(untimed(lines[1]), "{\"session\":\"start\",\"secure\":true}");
    for (size_t i = 1; i < events.size(); ++i) EXPECT_EQ(untimed(lines[i + 1]), events[i]);
    // The application key passed to startSession is never written to the events file.
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("ABCDEFGHIJ"), std::string::npos) << line;
}

// Each loop pass builds a new Flurry on the same file name. The second appends rather than
// truncating, so two passes of one session line and one event give four lines.
TEST_F(FlurryTest, AppendsAcrossRunsAndWarnsAboutBadKeys) {
    // An empty key and a key that is not 20 upper-case letters and digits each log a warning, yet
    // the session still starts and events are still written.
    for (const char* key : {"", "lowercase-key"}) {
        lang::Ptr<flurry::Flurry> flurry = new flurry::Flurry("events.jsonl");
        flurry->startSession(key);
        flurry->logEvent("Run");
    }
    EXPECT_EQ(fileLines("events.jsonl").size(), 4u);
    EXPECT_NE(std::find(m_log.lines.begin(), m_log.lines.end(),
                        "Analytics session started without an application key"),
              m_log.lines.end());
    EXPECT_NE(std::find(m_log.lines.begin(), m_log.lines.end(),
                        "The analytics key is not 20 upper-case letters and digits"),
              m_log.lines.end());
    // The rejected key is not echoed in any log line.
    for (const std::string& line : m_log.lines)
        EXPECT_EQ(line.find("lowercase-key"), std::string::npos) << line;
}

// In each case events reach the log only: no file name, a name that climbs out of the app-data
// folder, a sub-folder that does not exist, and a file on a device that is always full.
TEST_F(FlurryTest, WithoutAFileEventsGoToTheLogOnly) {
    const struct {
        const char* file;
        const char* warning;
    } cases[] = {
        {"", nullptr},
        {"../outside.jsonl", "leads outside the app-data folder"},
        {"missing-folder/events.jsonl", "Cannot open the analytics events file"},
        {"full.jsonl",
         "Cannot write the analytics events file full.jsonl (No space left on device)"},
    };
    // A disk that is full.
    ASSERT_EQ(symlink("/dev/full", (m_folder + "/full.jsonl").c_str()), 0);
    for (const auto& c : cases) {
        m_log.lines.clear();
        lang::Ptr<flurry::Flurry> flurry = new flurry::Flurry(c.file);
        flurry->logEvent("E");
        flurry->logEvent("E");
        // Both events are logged even when the file cannot be opened or written.
        EXPECT_EQ(std::count(m_log.lines.begin(), m_log.lines.end(),
                             "Event {\"event\":\"E\",\"parameters\":{}}"),
                  2)
            << c.file;
        // Counts the log lines that contain this case's warning. The first case has no warning, so
        // its count must stay 0.
        int warnings = 0;
        for (const std::string& line : m_log.lines)
            if (c.warning && line.find(c.warning) != std::string::npos) ++warnings;
        // Said once, not for every event.
        EXPECT_EQ(warnings, c.warning ? 1 : 0) << c.file;
    }
    // Removes the link so that the emptiness check below holds.
    ASSERT_EQ(unlink((m_folder + "/full.jsonl").c_str()), 0);
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::path(m_folder).parent_path() / "outside.jsonl"));
    // Nothing was left in the app-data folder: no sub-folder, no events file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder),
                            std::filesystem::directory_iterator()),
              0);
}

}  // namespace
