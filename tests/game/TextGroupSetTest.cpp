/*
 * Tests TextGroupSet, which reads locale codes and per-locale text groups from a chunked resource
 * file. The files come from the test bundle or are built here with ChunkWriter. Calls follow one
 * order: loadLocaleCodes first, then loadTextGroup for one locale or for "ALL", getTextGroup for a
 * locale already loaded, and releaseTextGroup to drop it. Each case checks the texts read, the
 * exact exception message, or the warnings logged when a file yields no texts.
 */
#include "GameTestSupport.h"

#include <game/TextGroupSet.h>
#include <io/BundleInputStream.h>
#include <io/IOException.h>

#include "ChunkWriter.h"
#include "LogRecorder.h"

#include <gtest/gtest.h>

#include <functional>

namespace game {
namespace {

using reswriter::chunkId;
using reswriter::ChunkWriter;

// Runs the work and returns the exception message, or an empty string when nothing is thrown, so
// errors can be compared as text.
std::string errorOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// Writes a list chunk: a short count, then each text as UTF.
void writeList(ChunkWriter& out, int id, const std::vector<std::string>& texts) {
    out.beginChunk(id);
    out.writeShort(static_cast<int>(texts.size()));
    for (const std::string& text : texts) out.writeUTF(text);
    out.endChunk();
}

// Writes a TXGP chunk holding only the texts, with no count before them as writeList writes.
void writeGroup(ChunkWriter& out, const std::vector<std::string>& texts) {
    out.beginChunk(chunkId("TXGP"));
    for (const std::string& text : texts) out.writeUTF(text);
    out.endChunk();
}

class TextGroupSetTest : public ::testing::Test {
protected:
    void SetUp() override { test::useBundle(); }
};

// loadTextGroup returns the group it stores, so getTextGroup for the same locale gives back the
// same pointer.
TEST_F(TextGroupSetTest, WriterFilesReadBackFieldByField) {
    TextGroupSet set("res/texts.txt");
    set.loadLocaleCodes();
    EXPECT_EQ(set.getLocaleCodes(), (std::vector<std::string>{"en_EN", "fi_FI"}));
    // The second locale reads the second group only.
    TextGroup* fi = set.loadTextGroup("fi_FI");
    ASSERT_TRUE(fi);
    EXPECT_EQ(fi->size(), 2);
    EXPECT_EQ(fi->get("MENU_PLAY"), "Pelaa");
    EXPECT_EQ(fi->get("MENU_QUIT"), "Lopeta");
    EXPECT_EQ(set.getTextGroup("fi_FI"), fi);

    // A second bundle file with three locales shows that groups past the second are found as well.
    TextGroupSet old("res/texts3.txt");
    old.loadLocaleCodes();
    EXPECT_EQ(old.getLocaleCodes(), (std::vector<std::string>{"en_EN", "fi_FI", "de_DE"}));
    // The third locale's texts start at the third table entry's offset.
    TextGroup* de = old.loadTextGroup("de_DE");
    ASSERT_TRUE(de);
    EXPECT_EQ(de->get("HELLO"), "Hallo");
    EXPECT_EQ(de->get("BYE"), "Tschüss");
    EXPECT_EQ(old.loadTextGroup("fi_FI")->get("BYE"), "Näkemiin");
}

// Loading "ALL" loads every listed locale and returns the first one's group. Releasing "ALL" drops
// them all, so getting en_EN afterwards throws.
TEST_F(TextGroupSetTest, AllLoadsAndReleasesEveryLocale) {
    TextGroupSet set("res/texts.txt");
    set.loadLocaleCodes();
    TextGroup* first = set.loadTextGroup("ALL");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->get("MENU_PLAY"), "Play");
    EXPECT_EQ(set.getTextGroup("fi_FI")->get("MENU_PLAY"), "Pelaa");
    set.releaseTextGroup("ALL");
    EXPECT_EQ(errorOf([&] { set.getTextGroup("en_EN"); }),
              "Trying to get TextGroup for language which is not loaded. Language: \"en_EN\" in "
              "file res/texts.txt");
    // Releasing a listed locale that is not loaded does nothing.
    EXPECT_EQ(errorOf([&] { set.releaseTextGroup("fi_FI"); }), "");
}

// A locale literally named ALL does not change what "ALL" means to loadTextGroup. That call still
// returns the first locale's group, "a", while getTextGroup reaches the locale of that name,
// "all".
TEST_F(TextGroupSetTest, ALocaleCalledAllIsOneLocale) {
    ChunkWriter out;
    out.beginChunk(chunkId("TEXT"));
    out.writeShort(1);
    writeList(out, chunkId("LDAT"), {"en_EN", "ALL"});
    writeList(out, chunkId("LIDS"), {"A"});
    writeGroup(out, {"a"});
    writeGroup(out, {"all"});
    out.endChunk();
    TextGroupSet set(test::writeScratch("all_locale.txt", out.container()));
    set.loadLocaleCodes();
    EXPECT_EQ(set.loadTextGroup("ALL")->get("A"), "a");
    EXPECT_EQ(set.getTextGroup("ALL")->get("A"), "all");
}

// Load, release and get each have their own message for a locale the file does not list, and each
// message names the locale and the file.
TEST_F(TextGroupSetTest, LocalesNotInTheFileAreRefused) {
    TextGroupSet set("res/texts.txt");
    set.loadLocaleCodes();
    EXPECT_EQ(errorOf([&] { set.loadTextGroup("sv_SE"); }),
              "Trying to load TextGroup for language not present in data file. Language: "
              "\"sv_SE\" in file res/texts.txt");
    EXPECT_EQ(errorOf([&] { set.releaseTextGroup("sv_SE"); }),
              "Trying to release TextGroup for language not present in data file. Language: "
              "\"sv_SE\" in file res/texts.txt");
    EXPECT_EQ(errorOf([&] { set.getTextGroup("sv_SE"); }),
              "Trying to get TextGroup for language not present in data file. Language: "
              "\"sv_SE\" in file res/texts.txt");
}

// An unknown id comes back as itself, and looking it up adds no entry, so the size stays 3.
TEST_F(TextGroupSetTest, MissingIdsShowThemselves) {
    TextGroupSet set("res/texts.txt");
    set.loadLocaleCodes();
    TextGroup* en = set.loadTextGroup("en_EN");
    EXPECT_EQ(en->get("NO_SUCH_TEXT"), "NO_SUCH_TEXT");
    EXPECT_EQ(en->size(), 3);
}

// The group comes before the ids it needs, so loading fails with a message naming the file as
// BundleInputStream prints it.
TEST_F(TextGroupSetTest, GroupsBeforeTheirIdsAreRefused) {
    ChunkWriter out;
    out.beginChunk(chunkId("TEXT"));
    out.writeShort(1);
    writeList(out, chunkId("LDAT"), {"en_EN"});
    writeGroup(out, {"Play"});
    writeList(out, chunkId("LIDS"), {"MENU_PLAY"});
    out.endChunk();
    const std::string name = test::writeScratch("lids_late.txt", out.container());
    TextGroupSet set(name);
    set.loadLocaleCodes();
    EXPECT_EQ(
        errorOf([&] { set.loadTextGroup("en_EN"); }),
        "Missing LIDS chunk before TXGP chunk in file " + io::BundleInputStream(name).toString());
}

// The file header is written by hand: the container id, then -1 as the total. Taken as signed,
// that total does not stop the body from being read. Only one group follows the two locales, so
// fi_FI loads as null, nothing is stored, and getting it throws.
TEST_F(TextGroupSetTest, TextFilesTakeTheirTotalAsSigned) {
    ChunkWriter body;
    body.beginChunk(chunkId("TEXT"));
    body.writeShort(1);
    writeList(body, chunkId("LDAT"), {"en_EN", "fi_FI"});
    writeList(body, chunkId("LIDS"), {"A"});
    writeGroup(body, {"a"});
    body.endChunk();
    ChunkWriter file;
    file.writeInt(chunkId("PZ7W"));
    file.writeInt(-1);
    file.writeBytes(body.bytes());
    const std::string name = test::writeScratch("negative_total.txt", file.bytes());
    TextGroupSet set(name);
    set.loadLocaleCodes();
    EXPECT_EQ(set.getLocaleCodes().size(), 2u);
    EXPECT_EQ(set.loadTextGroup("en_EN")->get("A"), "a");
    // The file ends before the second locale's group: nothing is stored.
    EXPECT_EQ(set.loadTextGroup("fi_FI"), nullptr);
    EXPECT_NE(errorOf([&] { set.getTextGroup("fi_FI"); }), "");
}

// Builds the headerless layout: a zero byte, the length of the code block, the codes, the id list,
// then a signed offset for each text. With two-byte counts and string lengths, the bytes before
// the offset add up to 1 + 4 + 9 + 2 + 3 = 19, the byte offset the message names.
TEST_F(TextGroupSetTest, AHeaderlessOffsetMayNotPointBackwards) {
    ChunkWriter codes;
    codes.writeShort(1);
    codes.writeUTF("en_EN");
    ChunkWriter out;
    out.writeByte(0);
    out.writeInt(static_cast<int>(codes.bytes().size()));
    out.writeBytes(codes.bytes());
    out.writeShort(1);
    out.writeUTF("A");
    out.writeInt(-6);
    out.writeUTF("a");
    const std::string name = test::writeScratch("backwards.txt", out.bytes());
    TextGroupSet set(name);
    set.loadLocaleCodes();
    EXPECT_EQ(errorOf([&] { set.loadTextGroup("en_EN"); }),
              "Malformed resource file " + io::BundleInputStream(name).toString() +
                  ": negative text offset -6 (chunk headerless TEXT, byte offset 19)");
}

// Each case gets a fresh LogRecorder and expects its warning exactly once. The version 2 file
// appears twice because it yields two warnings: one for the skipped chunk and one saying no
// version 1 chunk is read. The file with no group warns only when its locale is loaded, and that
// load returns null.
TEST_F(TextGroupSetTest, FilesThatYieldNoTextsAreNamedInTheLog) {
    auto textFile = [](int version, const std::vector<std::string>& locales) {
        ChunkWriter out;
        out.beginChunk(chunkId("TEXT"));
        out.writeShort(version);
        writeList(out, chunkId("LDAT"), locales);
        writeList(out, chunkId("LIDS"), {"A"});
        out.endChunk();
        return out.container();
    };
    struct Case {
        const char* file;
        std::vector<uint8_t> bytes;
        const char* locale;  // loaded when the codes are read
        std::string warning;
    } cases[] = {
        {"v2.txt", textFile(2, {"en_EN"}), nullptr,
         "the TEXT chunk at byte offset 8 is skipped: it is of version 2, and only version 1 is "
         "read"},
        {"v2.txt", textFile(2, {"en_EN"}), nullptr,
         "no TEXT chunk of version 1 is read: the file holds no texts"},
        {"nolocales.txt", textFile(1, {}), nullptr, "the TEXT chunk lists no locales"},
        {"nogroup.txt", textFile(1, {"en_EN"}), "en_EN",
         "the TEXT chunk holds no texts of the language \"en_EN\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        const std::string name = test::writeScratch(c.file, c.bytes);
        const std::string path = io::BundleInputStream(name).toString();
        audiotest::LogRecorder log;
        TextGroupSet set(name);
        set.loadLocaleCodes();
        if (c.locale) {
            EXPECT_EQ(set.loadTextGroup(c.locale), nullptr);
        }
        EXPECT_EQ(log.count(lang::log::WARNING, "Resource file " + path + ": " + c.warning), 1);
    }
    // A file with texts says nothing.
    audiotest::LogRecorder log;
    // A bundle file that loads for every locale must log no such warning.
    TextGroupSet set("res/texts.txt");
    set.loadLocaleCodes();
    set.loadTextGroup("ALL");
    EXPECT_EQ(log.count(lang::log::WARNING, "Resource file"), 0);
}

// The file is cut by three bytes after its codes and en_EN have been read. Loading fi_FI then
// throws with the file's name in the message, and the group already loaded stays in place under
// the same pointer.
TEST_F(TextGroupSetTest, AFailedLoadKeepsTheLoadedGroups) {
    const std::vector<uint8_t> whole = test::bundleFile("res/texts.txt");
    const std::string name = test::writeScratch("changing.txt", whole);
    TextGroupSet set(name);
    set.loadLocaleCodes();
    TextGroup* en = set.loadTextGroup("en_EN");
    test::writeScratch("changing.txt", std::vector<uint8_t>(whole.begin(), whole.end() - 3));
    EXPECT_NE(errorOf([&] { set.loadTextGroup("fi_FI"); }).find("changing.txt"), std::string::npos);
    EXPECT_EQ(set.getTextGroup("en_EN"), en);
}

}  // namespace
}  // namespace game
