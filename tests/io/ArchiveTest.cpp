/*
 * Tests that ZipFileInputStream reads 7z and zip archives from the fixture directory and extracts
 * each entry byte for byte equal to the loose copy under src/. It also checks that foreign,
 * truncated, damaged, hostile or unsupported archives fail with an io::IOException. That message
 * must start with a fixed text and end with " in " plus the source stream's toString(), which for
 * a FileInputStream is its path. The helpers read files whole (slurp), copy an entry stream into a
 * vector (bytesOf) and capture exception text (errorOf). Hostile headers come from the hostile::
 * builders and are written to a temporary folder before being opened.
 */
#include <io/ByteArrayInputStream.h>
#include <io/FileInputStream.h>
#include <io/IOException.h>
#include <io/ZipFileInputStream.h>

#include "HostileArchives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Fixture root from the KB_IO_ARCHIVES build definition; every archive and source path below is
// built on it.
const std::string s_dir = KB_IO_ARCHIVES;

Bytes slurp(const std::string& path) {
    // Reads the whole file in binary mode through a stringstream, so bytes such as CR or NUL pass
    // through unchanged.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    return Bytes(text.begin(), text.end());
}

Bytes bytesOf(io::InputStream& in) {
    // Constructing a ByteArrayInputStream from a stream reads that stream to its end, so the entry
    // is consumed by this call.
    io::ByteArrayInputStream copy(in);
    return Bytes(copy.data(), copy.data() + copy.size());
}

// Returns the message of the first io::IOException the action throws; any other exception
// propagates and fails the test.
std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const io::IOException& e) {
        return e.what();
    }
    // A sentinel text that no expected message matches, so a missing throw shows up as a readable
    // EXPECT_EQ mismatch.
    return "(no io::IOException)";
}

// Kept sorted because it is compared with sortedNames(), and every archive in the parameter list
// must hold exactly these names.
const char* const s_entries[] = {"a.bin", "c.txt", "dir/b.bin", "empty.dat"};

// Sorting makes the comparison independent of the order in which each archive stores its entries.
std::vector<std::string> sortedNames(const io::ZipFileInputStream& zip) {
    std::vector<std::string> names;
    for (int i = 0; i < zip.getEntryCount(); ++i) names.push_back(zip.getEntryName(i));
    std::sort(names.begin(), names.end());
    return names;
}

// Parameterised by an archive file name relative to s_dir.
class EveryMethodTest : public ::testing::TestWithParam<const char*> {};

// Every entry of every method comes back whole, in forward, backward and
// repeated order (the solid-block cache must never hand out stale bytes).
TEST_P(EveryMethodTest, ExtractsEveryEntryWhole) {
    const std::string archive = s_dir + "/" + GetParam();
    // The format is chosen only by a ".zip" suffix; every other name is opened as 7z.
    const bool zip = archive.size() > 4 && archive.compare(archive.size() - 4, 4, ".zip") == 0;
    io::FileInputStream source(archive);
    io::ZipFileInputStream in(
        source, zip ? io::ZipFileInputStream::FORMAT_ZIP : io::ZipFileInputStream::FORMAT_7ZIP);
    std::vector<std::string> names = sortedNames(in);
    // Zip archives here list the directory entry "dir/" and the 7z ones do not, so it is dropped
    // before the lists are compared.
    if (zip) names.erase(std::remove(names.begin(), names.end(), "dir/"), names.end());
    ASSERT_EQ(names, std::vector<std::string>(std::begin(s_entries), std::end(s_entries)));

    // With 5 entries the order is 0,1,2,3,4 then 4,3,2,1,0 then 0,0, so each entry is read after
    // both a lower and a higher sibling and twice in a row.
    std::vector<int> order;
    for (int i = 0; i < in.getEntryCount(); ++i) order.push_back(i);
    for (int i = in.getEntryCount() - 1; i >= 0; --i) order.push_back(i);
    order.push_back(0);
    order.push_back(0);
    for (int index : order) {
        const std::string name = in.getEntryName(index);
        lang::Ptr<io::ZipEntryInputStream> entry(in.getEntryStream(index));
        EXPECT_EQ(entry->getEntryName(), name);
        // Entries are expected to be served from memory, so the stream reports the
        // ByteArrayInputStream name rather than the archive's.
        EXPECT_EQ(entry->toString(), "ByteArrayInputStream");
        // The zip directory entry has no content and must report nothing available.
        if (name == "dir/") {
            EXPECT_EQ(entry->available(), 0);
            continue;
        }
        EXPECT_EQ(bytesOf(*entry), slurp(s_dir + "/src/" + name)) << name << " at " << index;
    }
}

// Each archive gets its own test instance.
INSTANTIATE_TEST_SUITE_P(Archives, EveryMethodTest,
                         ::testing::Values("copy-on.7z", "copy-off.7z", "lzma-on.7z", "lzma-off.7z",
                                           "lzma2-on.7z", "lzma2-off.7z", "bcj-lzma-on.7z",
                                           "bcj-lzma-off.7z", "bcj-lzma2-on.7z", "bcj-lzma2-off.7z",
                                           "arm-lzma-on.7z", "arm-lzma-off.7z", "arm-lzma2-on.7z",
                                           "arm-lzma2-off.7z", "bcj2-on.7z", "bcj2-off.7z",
                                           "deflate.zip", "store.zip"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // gtest needs parameter names of letters, digits and underscores, so
                             // "lzma2-on.7z" becomes "lzma2_on_7z".
                             std::string name = info.param;
                             std::replace_if(
                                 name.begin(), name.end(), [](char c) { return !isalnum(c); }, '_');
                             return name;
                         });

TEST(ArchiveTest, ArmLzmaOfAnOddSize) {
    io::FileInputStream source(s_dir + "/odd.7z");
    io::ZipFileInputStream in(source, io::ZipFileInputStream::FORMAT_7ZIP);
    ASSERT_EQ(in.getEntryCount(), 1);
    lang::Ptr<io::ZipEntryInputStream> entry(in.getEntryStream(0));
    const Bytes expected = slurp(s_dir + "/src/dir/b.bin");
    // Guards the fixture: the expected size must leave one byte past the last whole 4-byte word,
    // the tail an ARM filter has to pass through untouched.
    ASSERT_EQ(expected.size() % 4, 1u);
    EXPECT_EQ(bytesOf(*entry), expected);
}

TEST(ArchiveTest, FolderAndUtf8Name) {
    io::FileInputStream source(s_dir + "/folder.7z");
    io::ZipFileInputStream in(source, io::ZipFileInputStream::FORMAT_7ZIP);
    ASSERT_EQ(in.getEntryCount(), 1);
    // The stored name holds a folder and a non-ASCII UTF-8 sequence, and must come back as the
    // same bytes.
    EXPECT_EQ(in.getEntryName(0), "sous/\xC3\xA9.txt");
    lang::Ptr<io::ZipEntryInputStream> entry(in.getEntryStream(0));
    EXPECT_EQ(bytesOf(*entry), Bytes({'b', 'o', 'n', 'j', 'o', 'u', 'r'}));
}

TEST(ArchiveTest, IndexOutOfBounds) {
    io::FileInputStream source(s_dir + "/folder.7z");
    io::ZipFileInputStream in(source, io::ZipFileInputStream::FORMAT_7ZIP);
    // The error ends with " in " and the FileInputStream's path.
    const std::string where = " in " + s_dir + "/folder.7z";
    EXPECT_EQ(errorOf([&] { in.getEntryStream(1); }),
              "Entry index out of bounds! (index: 1, size: 1)" + where);
    // A negative index is refused with the same message form, showing its value.
    EXPECT_EQ(errorOf([&] { in.getEntryStream(-1); }),
              "Entry index out of bounds! (index: -1, size: 1)" + where);
    EXPECT_EQ(errorOf([&] { in.getEntryName(1); }),
              "Entry index out of bounds! (index: 1, size: 1)" + where);

    io::FileInputStream none(s_dir + "/nofiles.7z");
    io::ZipFileInputStream empty(none, io::ZipFileInputStream::FORMAT_7ZIP);
    EXPECT_EQ(empty.getEntryCount(), 0);
    // An archive with no files still opens; any index into it is out of bounds.
    EXPECT_THROW(empty.getEntryStream(0), io::IOException);
}

TEST(ArchiveTest, TwoExtractionsAreIndependent) {
    io::FileInputStream source(s_dir + "/lzma2-on.7z");
    io::ZipFileInputStream in(source, io::ZipFileInputStream::FORMAT_7ZIP);
    lang::Ptr<io::ZipEntryInputStream> first(in.getEntryStream(1));
    lang::Ptr<io::ZipEntryInputStream> second(in.getEntryStream(1));
    // Each call yields its own stream object for the same entry.
    EXPECT_NE(first.ptr(), second.ptr());
    uint8_t b;
    ASSERT_EQ(first->read(&b, 1), 1);
    // Reading one byte from the first leaves the second one byte ahead, so the two do not share a
    // read position.
    EXPECT_EQ(second->available(), first->available() + 1);
    EXPECT_EQ(bytesOf(*second), slurp(s_dir + "/src/" + in.getEntryName(1)));
}

// The ZipFileInputStream is built and destroyed inside the lambda, so only the constructor's error
// is returned.
std::string openError(const Bytes& data, io::ZipFileInputStream::FileFormat format) {
    io::ByteArrayInputStream source(data.data(), int(data.size()));
    return errorOf([&] { io::ZipFileInputStream in(source, format); });
}

TEST(ArchiveTest, ForeignAndTruncatedArchivesFailToOpen) {
    const Bytes text = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'r', 'c', 'h', 'i', 'v', 'e'};
    const auto z7 = io::ZipFileInputStream::FORMAT_7ZIP;
    const auto zip = io::ZipFileInputStream::FORMAT_ZIP;
    EXPECT_EQ(openError(text, z7),
              "Error opening 7zip file. Error 17: not a 7z archive in ByteArrayInputStream");
    // Empty input gets the same "not a 7z archive" text as foreign bytes.
    EXPECT_EQ(openError(Bytes(), z7),
              "Error opening 7zip file. Error 17: not a 7z archive in ByteArrayInputStream");
    // rfind(prefix, 0) == 0 is a starts-with test; only the code number is fixed for 200 zero
    // bytes.
    EXPECT_EQ(openError(Bytes(200, 0), z7).rfind("Error opening 7zip file. Error 17", 0), 0u);
    // Zip failures share the "7zip file" prefix but carry their own code, 1.
    EXPECT_EQ(openError(text, zip).rfind("Error opening 7zip file. Error 1: ", 0), 0u);
    EXPECT_EQ(openError(Bytes(), zip).rfind("Error opening 7zip file. Error 1: ", 0), 0u);

    // The 7z header sits at the end and the zip directory too: every cut fails.
    for (const char* name : {"lzma-on.7z", "bcj2-off.7z", "deflate.zip"}) {
        const Bytes whole = slurp(s_dir + "/" + name);
        const auto format = std::strstr(name, ".zip") ? zip : z7;
        // Cuts at 31 and 33 fall either side of the 32-byte 7z start header; half and all-but-one
        // leave the end header missing. For a 1000-byte file the cuts are 1, 31, 33, 500 and 999.
        for (size_t cut : {size_t(1), size_t(31), size_t(33), whole.size() / 2, whole.size() - 1}) {
            const Bytes part(whole.begin(), whole.begin() + cut);
            EXPECT_EQ(openError(part, format).rfind("Error opening 7zip file. Error ", 0), 0u)
                << name << " cut to " << cut;
        }
    }

    // The error names the archive.
    io::FileInputStream file(s_dir + "/src/c.txt");
    // Opening a plain text file names its path after " in ".
    EXPECT_EQ(errorOf([&] { io::ZipFileInputStream in(file, z7); }),
              "Error opening 7zip file. Error 17: not a 7z archive in " + s_dir + "/src/c.txt");
}

// Flips one byte in the packed data of a.bin: the entry must fail, never come
// back short, empty or wrong.
void expectDamageDetected(const char* archive, io::ZipFileInputStream::FileFormat format) {
    // Needs a.bin to hold at least 108 bytes, since bytes 100 to 107 are used as the search key.
    Bytes data = slurp(s_dir + "/" + archive);
    const Bytes original = slurp(s_dir + "/src/a.bin");
    // The first 32 bytes of a 7z hold its start header; the packed data follows.
    const size_t at = format == io::ZipFileInputStream::FORMAT_ZIP ? 0 : 32;
    // In stored or Copy archives those 8 bytes appear verbatim; in compressed ones they are
    // usually absent.
    auto hit =
        std::search(data.begin() + at, data.end(), original.begin() + 100, original.begin() + 108);
    // On a match the fourth byte of the key is flipped; otherwise byte at+200 is, so a 7z without
    // a match has byte 232 flipped.
    const size_t position = hit != data.end() ? size_t(hit - data.begin()) + 3 : at + 200;
    data[position] ^= 0x55;
    io::ByteArrayInputStream source(data.data(), int(data.size()));
    io::ZipFileInputStream in(source, format);
    int damaged = -1;
    for (int i = 0; i < in.getEntryCount(); ++i)
        if (in.getEntryName(i) == "a.bin") damaged = i;
    ASSERT_GE(damaged, 0);
    // Asked twice so a failure is not turned into a cached success on the second request.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::string error = errorOf([&] { in.getEntryStream(damaged); });
        EXPECT_EQ(error.rfind("Error extracting 7zip entry a.bin. Error ", 0), 0u)
            << archive << ": " << error;
        // The source is a ByteArrayInputStream, whose toString() ends the message.
        EXPECT_NE(error.find(" in ByteArrayInputStream"), std::string::npos) << error;
    }
}

TEST(ArchiveTest, DamagedEntriesFail) {
    const auto z7 = io::ZipFileInputStream::FORMAT_7ZIP;
    // Covers Copy, LZMA, LZMA2 and BCJ2 7z archives, in both solid settings, and stored and
    // deflated zips.
    expectDamageDetected("copy-off.7z", z7);
    expectDamageDetected("lzma-off.7z", z7);
    expectDamageDetected("lzma2-on.7z", z7);
    expectDamageDetected("bcj2-on.7z", z7);
    expectDamageDetected("store.zip", io::ZipFileInputStream::FORMAT_ZIP);
    expectDamageDetected("deflate.zip", io::ZipFileInputStream::FORMAT_ZIP);
}

TEST(ArchiveTest, CrcFailureNamesTheReason) {
    // In a Copy archive the bytes stand as they are: a flipped one only shows
    // in the entry's CRC.
    Bytes data = slurp(s_dir + "/copy-off.7z");
    // Assumes c.txt contains "hello"; the search starts past the 32-byte start header.
    const Bytes text = {'h', 'e', 'l', 'l', 'o'};
    auto hit = std::search(data.begin() + 32, data.end(), text.begin(), text.end());
    ASSERT_NE(hit, data.end());
    // "hello" becomes "hallo": the length is unchanged, so only the stored CRC can tell.
    hit[1] = 'a';
    io::ByteArrayInputStream source(data.data(), int(data.size()));
    io::ZipFileInputStream in(source, io::ZipFileInputStream::FORMAT_7ZIP);
    for (int i = 0; i < in.getEntryCount(); ++i) {
        if (in.getEntryName(i) != "c.txt") continue;
        EXPECT_EQ(errorOf([&] { in.getEntryStream(i); }),
                  "Error extracting 7zip entry c.txt. Error 3: CRC mismatch in "
                  "ByteArrayInputStream");
        // Stops after c.txt; reaching the end of the loop means the archive has no such entry.
        return;
    }
    FAIL() << "no c.txt";
}

TEST(ArchiveTest, DamageInOneSolidBlockDoesNotLeakIntoTheNextExtraction) {
    // A damaged block fails each time it is asked for; the cache must not
    // hand its bytes out for a sibling entry afterwards.
    Bytes data = slurp(s_dir + "/lzma-on.7z");
    // Byte 40 is 8 bytes into the packed data after the 32-byte start header.
    data[40] ^= 0x10;
    io::ByteArrayInputStream source(data.data(), int(data.size()));
    io::ZipFileInputStream in(source, io::ZipFileInputStream::FORMAT_7ZIP);
    int failures = 0;
    // Two rounds, so a block that failed once is asked for again and must either fail again or
    // give exact bytes.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < in.getEntryCount(); ++i) {
            const std::string name = in.getEntryName(i);
            if (name == "empty.dat") continue;
            try {
                lang::Ptr<io::ZipEntryInputStream> entry(in.getEntryStream(i));
                // An entry may fail or come back exact, never come back different.
                EXPECT_EQ(bytesOf(*entry), slurp(s_dir + "/src/" + name))
                    << name << " came back wrong";
            } catch (const io::IOException&) {
                ++failures;
            }
        }
    }
    // At least one entry must have noticed the damage.
    EXPECT_GT(failures, 0);
}

// Headers that claim counts and sizes far beyond what the file holds are
// refused before anything of that size is asked for, and the error names the
// archive and the claim. The same builder's honest archives read.
TEST(ArchiveTest, HostileHeadersAreRefusedBeforeTheyAreBelieved) {
    // mkdtemp replaces the XXXXXX with a unique suffix and creates the folder, so parallel runs do
    // not collide.
    char folder[] = "/tmp/io_hostile_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // Writes the bytes to <folder>/<name>.7z and returns that path, which later appears in error
    // texts.
    const auto write = [&](const std::string& name, const Bytes& bytes) {
        const std::string path = std::string(folder) + "/" + name + ".7z";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    };
    // Archives from the same builders without inflated claims: one entry "big" holding "hello".
    for (const Bytes& honest : {hostile::copyArchive(5), hostile::encodedHeaderArchive(0)}) {
        io::FileInputStream source(write("honest", honest));
        io::ZipFileInputStream in(source, io::ZipFileInputStream::FORMAT_7ZIP);
        ASSERT_EQ(in.getEntryCount(), 1);
        EXPECT_EQ(in.getEntryName(0), "big");
        lang::Ptr<io::ZipEntryInputStream> entry(in.getEntryStream(0));
        EXPECT_EQ(bytesOf(*entry), Bytes({'h', 'e', 'l', 'l', 'o'}));
    }
    for (const hostile::Archive& a : hostile::archives()) {
        SCOPED_TRACE(a.name);
        // Each hostile file stays small, so its claims exceed its own size by far.
        EXPECT_LT(a.bytes.size(), 400u);
        const std::string path = write(a.name, a.bytes);
        io::FileInputStream source(path);
        std::string error;
        // atOpen tells whether the claim sits in what the constructor reads or only in what
        // extraction reads.
        if (a.atOpen) {
            error = errorOf(
                [&] { io::ZipFileInputStream in(source, io::ZipFileInputStream::FORMAT_7ZIP); });
            EXPECT_EQ(error.rfind("Error opening 7zip file. Error 2: ", 0), 0u) << error;
        } else {
            io::ZipFileInputStream in(source, io::ZipFileInputStream::FORMAT_7ZIP);
            error = errorOf([&] { in.getEntryStream(0); });
            EXPECT_EQ(error.rfind("Error extracting 7zip entry big. Error 2: ", 0), 0u) << error;
            // Refused again, not half-remembered.
            EXPECT_EQ(errorOf([&] { in.getEntryStream(0); }), error);
        }
        // The message quotes the claimed byte count and the archive's real size.
        EXPECT_NE(error.find(" claims " + a.claim + " bytes"), std::string::npos) << error;
        const std::string size = std::to_string(a.bytes.size());
        EXPECT_NE(error.find("an archive of " + size + " bytes may "), std::string::npos) << error;
        // 4 is the length of " in ", so this holds only if the text ends exactly with " in " plus
        // the path; a missing path makes rfind npos and the difference huge.
        EXPECT_EQ(error.size() - error.rfind(" in " + path), path.size() + 4) << error;
    }
    // Removes the temporary folder and its files through the shell.
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());
}

// Zip64 archives of every kind a writer makes: zip64 end records, sizes and
// offsets in zip64 extra fields of the central and local headers.
TEST(ArchiveTest, Zip64ArchivesRead) {
    // Sorted, to match sortedNames(); the last name is the one file kept under folder/ instead of
    // src/.
    const std::vector<std::string> names = {"a.bin", "c.txt", "dir/b.bin", "empty.dat",
                                            "sous/\xC3\xA9.txt"};
    for (const char* archive : {"zip64-end.zip", "zip64-extras.zip", "zip64-local.zip"}) {
        SCOPED_TRACE(archive);
        io::FileInputStream source(s_dir + "/" + archive);
        io::ZipFileInputStream in(source, io::ZipFileInputStream::FORMAT_ZIP);
        ASSERT_EQ(sortedNames(in), names);
        for (int i = 0; i < in.getEntryCount(); ++i) {
            const std::string name = in.getEntryName(i);
            const std::string file =
                name == names[4] ? s_dir + "/folder/" + name : s_dir + "/src/" + name;
            lang::Ptr<io::ZipEntryInputStream> entry(in.getEntryStream(i));
            EXPECT_EQ(bytesOf(*entry), slurp(file)) << name;
        }
    }
    // Their entries are still checked against their CRCs.
    Bytes data = slurp(s_dir + "/zip64-extras.zip");
    const Bytes text = {'h', 'e', 'l', 'l', 'o'};
    // The first "hello" is taken to be c.txt's stored bytes, as in the 7z CRC test.
    auto hit = std::search(data.begin(), data.end(), text.begin(), text.end());
    ASSERT_NE(hit, data.end());
    hit[1] = 'a';
    io::ByteArrayInputStream source(data.data(), int(data.size()));
    io::ZipFileInputStream in(source, io::ZipFileInputStream::FORMAT_ZIP);
    int damaged = -1;
    for (int i = 0; i < in.getEntryCount(); ++i)
        if (in.getEntryName(i) == "c.txt") damaged = i;
    ASSERT_GE(damaged, 0);
    // Zip-side failures use negative codes; a CRC mismatch here is -105.
    EXPECT_EQ(errorOf([&] { in.getEntryStream(damaged); }),
              "Error extracting 7zip entry c.txt. Error -105: CRC mismatch in "
              "ByteArrayInputStream");
}

// Turns pairs of hex digits into bytes, "4142" into {0x41, 0x42}; a trailing odd digit is ignored.
Bytes fromHex(const std::string& text) {
    Bytes bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Info-ZIP's Unicode Path fields (0x7075) among its other extra fields, which
// differ between the local and central headers: every entry reads, under the
// name its headers store.
TEST(ArchiveTest, ZipEntriesWithUnicodePathFieldsRead) {
    // Each manifest record is a hex name and hex content separated by whitespace; hex keeps names
    // with spaces or non-ASCII bytes intact.
    std::ifstream manifest(s_dir + "/unicode-path.txt");
    std::vector<std::pair<std::string, Bytes>> expected;
    for (std::string name, content; manifest >> name >> content;) {
        const Bytes raw = fromHex(name);
        expected.emplace_back(std::string(raw.begin(), raw.end()), fromHex(content));
    }
    // Entries are compared by index, so the manifest must list them in the archive's order.
    ASSERT_EQ(expected.size(), 4u);
    io::FileInputStream source(s_dir + "/unicode-path.zip");
    io::ZipFileInputStream in(source, io::ZipFileInputStream::FORMAT_ZIP);
    ASSERT_EQ(in.getEntryCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(in.getEntryName(i), expected[size_t(i)].first) << i;
        lang::Ptr<io::ZipEntryInputStream> entry(in.getEntryStream(i));
        EXPECT_EQ(bytesOf(*entry), expected[size_t(i)].second) << i;
    }
}

// Fails every read once it is told to, as a disk can.
class FailingStream : public io::InputStream {
public:
    // Takes the source through InputStream's forwarding constructor; reads pass to the base until
    // failing is set.
    explicit FailingStream(io::InputStream& source) : io::InputStream(source) {}
    int read(void* buffer, int n) override {
        if (failing) throw io::IOException(lang::Format("Failed to read {0} bytes", n));
        return io::InputStream::read(buffer, n);
    }
    // Set after the archive is opened, so directory reads succeed and only extraction reads fail.
    bool failing = false;
};

// Points the local and central headers of the entry at sizes that run past
// the end of the data.
void claimPastTheEnd(Bytes& data, const std::string& entry) {
    // Writes a 32-bit value little-endian, as zip headers store it.
    const auto put = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) data[at + i] = uint8_t(value >> (8 * i));
    };
    // Matches "PK" followed by kind and kind+1 whose file name, at nameAt, equals the entry name;
    // the bounds check keeps the compare inside the data.
    const auto header = [&](size_t at, uint8_t kind, size_t nameAt) {
        return data[at] == 'P' && data[at + 1] == 'K' && data[at + 2] == kind &&
               data[at + 3] == kind + 1 && at + nameAt + entry.size() <= data.size() &&
               std::equal(entry.begin(), entry.end(), data.begin() + long(at + nameAt));
    };
    for (size_t at = 0; at + 4 < data.size(); ++at) {
        // Local headers (3, 4) keep compressed and uncompressed sizes at 18 and 22, central ones
        // (1, 2) at 20 and 24; 0x00FFFFFF is about 16 MiB, far past the file yet below 0xFFFFFFFF,
        // which means zip64.
        if (header(at, 3, 30)) put(at + 18, 0x00FFFFFF), put(at + 22, 0x00FFFFFF);
        if (header(at, 1, 46)) put(at + 20, 0x00FFFFFF), put(at + 24, 0x00FFFFFF);
    }
}

// Each failure keeps its fixed text at the start and then says its real cause.
TEST(ArchiveTest, ErrorsSayTheirCause) {
    const auto zip = io::ZipFileInputStream::FORMAT_ZIP;
    // Opens the archive, finds the entry by name and returns its extraction error, or a marker
    // text when no such entry exists.
    const auto entryError = [&](io::InputStream& source, const std::string& name) {
        io::ZipFileInputStream in(source, zip);
        for (int i = 0; i < in.getEntryCount(); ++i)
            if (in.getEntryName(i) == name) return errorOf([&] { in.getEntryStream(i); });
        return "(no entry " + name + ")";
    };
    {
        io::FileInputStream source(s_dir + "/encrypted.zip");
        EXPECT_EQ(entryError(source, "c.txt"),
                  "Error extracting 7zip entry c.txt. Error -200: the entry is encrypted in " +
                      s_dir + "/encrypted.zip");
    }
    {
        io::FileInputStream source(s_dir + "/bzip2.zip");
        EXPECT_EQ(entryError(source, "words.txt"),
                  "Error extracting 7zip entry words.txt. Error -201: the entry uses compression "
                  "method 12, which this reader does not support in " +
                      s_dir + "/bzip2.zip");
    }
    {
        // Sizes that run past the end of the data: damage, not a read error.
        Bytes data = slurp(s_dir + "/store.zip");
        claimPastTheEnd(data, "a.bin");
        io::ByteArrayInputStream source(data.data(), int(data.size()));
        EXPECT_EQ(entryError(source, "a.bin"),
                  "Error extracting 7zip entry a.bin. Error -1: damaged archive: its data ends "
                  "early in ByteArrayInputStream");
    }
    {
        io::FileInputStream file(s_dir + "/store.zip");
        FailingStream source(file);
        io::ZipFileInputStream in(source, zip);
        // Switched on only after the constructor has read the directory.
        source.failing = true;
        const std::string error = errorOf([&] { in.getEntryStream(0); });
        EXPECT_EQ(error.rfind("Error extracting 7zip entry ", 0), 0u) << error;
        // Only the prefix and the cause are fixed; the entry name and source text in between are
        // not checked.
        EXPECT_NE(error.find(": read error in "), std::string::npos) << error;
    }
    {
        // The archive is refused at opening with code 4, before any entry is asked for.
        const Bytes damaged = hostile::damagedCoderArchive();
        io::ByteArrayInputStream source(damaged.data(), int(damaged.size()));
        EXPECT_EQ(errorOf([&] {
                      io::ZipFileInputStream in(source, io::ZipFileInputStream::FORMAT_7ZIP);
                  }),
                  "Error opening 7zip file. Error 4: a damaged header, or a method or version "
                  "this reader does not support in ByteArrayInputStream");
    }
}

}  // namespace
