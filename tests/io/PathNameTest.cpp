/*
 * Checks io::PathName, which joins an optional folder with a name, turns backslashes into slashes,
 * folds "dir/.." pairs and splits the result into drive, directory, base name and extension, each
 * read back as a C string. The table test drives both constructors through the same expectations.
 * Further tests cover parent() and filename(), copies that must outlive their source, and the
 * length limit with the IOException it throws. The last test maps extensions of mixed case to
 * io::FileFormat values with io::guessFileFormat and checks the names io::toString gives them.
 */
#include <io/FileFormat.h>
#include <io/IOException.h>
#include <io/PathName.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// One table row: the inputs (folder, name) and the expected results of path(), drive(),
// directory(), basename() and extension().
struct Split {
    const char* folder;  // null for the one-part form
    const char* name;
    const char* path;
    const char* drive;
    const char* directory;
    const char* basename;
    const char* extension;
};

// The rows show one slash at the join ("data" + "/images/a.png" gives "data/images/a.png"), and
// ".." that has no folder to cancel kept on relative paths but dropped above the root of absolute
// ones ("/opt/g/../../../x" gives "/x"). The extension starts at the last dot of the final part
// only: "file.tar.gz" splits into "file.tar" and ".gz", while "a.b/c" has none.
TEST(PathNameTest, JoinsFoldsAndSplits) {
    const Split cases[] = {
        {"data", "/images/a.png", "data/images/a.png", "", "data/images/", "a", ".png"},
        {"data/", "b", "data/b", "", "data/", "b", ""},
        {"", "/b", "/b", "", "/", "b", ""},
        {"", "b", "b", "", "", "b", ""},
        {"root\\x", "\\y.z", "root/x/y.z", "", "root/x/", "y", ".z"},
        {nullptr, "images\\x.pvr", "images/x.pvr", "", "images/", "x", ".pvr"},
        {nullptr, "../a/b", "../a/b", "", "../a/", "b", ""},
        {nullptr, "a/../../b", "../b", "", "../", "b", ""},
        {nullptr, "a/b/../../../c/./d", "../c/./d", "", "../c/./", "d", ""},
        {nullptr, "./a", "a", "", "", "a", ""},
        {nullptr, "a/./b", "a/b", "", "a/", "b", ""},
        {nullptr, "a/b/.", "a/b/.", "", "a/b/", "", "."},
        {nullptr, "a/b/..", "a/b/..", "", "a/b/", ".", "."},
        {nullptr, "a/b/../c", "a/c", "", "a/", "c", ""},
        {nullptr, "/opt/g/../../../x", "/x", "", "/", "x", ""},
        {"/opt/g", "../../x", "/x", "", "/", "x", ""},
        {nullptr, "C:dir/file.tar.gz", "C:dir/file.tar.gz", "C:", "dir/", "file.tar", ".gz"},
        {nullptr, "dir/name.", "dir/name.", "", "dir/", "name", "."},
        {nullptr, "dir/.hidden", "dir/.hidden", "", "dir/", "", ".hidden"},
        {nullptr, "a.b/c", "a.b/c", "", "a.b/", "c", ""},
        {nullptr, "", "", "", "", "", ""},
    };
    for (const Split& c : cases) {
        // A null folder picks the one-part constructor, so rows with "" as folder still test the
        // two-part form with an empty folder.
        const io::PathName p = c.folder ? io::PathName(c.folder, c.name) : io::PathName(c.name);
        SCOPED_TRACE(std::string(c.folder ? c.folder : "(none)") + " + " + c.name);
        EXPECT_STREQ(p.path(), c.path);
        EXPECT_STREQ(p.drive(), c.drive);
        EXPECT_STREQ(p.directory(), c.directory);
        EXPECT_STREQ(p.basename(), c.basename);
        EXPECT_STREQ(p.extension(), c.extension);
    }
}

// "a/b/" has an empty final part, so its parent is "a" and its filename() is empty, while
// filename() of "c.tar.gz" keeps both dots.
TEST(PathNameTest, ParentAndFilename) {
    EXPECT_STREQ(io::PathName("a/b/c.txt").parent().path(), "a/b");
    EXPECT_STREQ(io::PathName("a/b/").parent().path(), "a");
    EXPECT_STREQ(io::PathName("c.txt").parent().path(), "");
    EXPECT_STREQ(io::PathName("/top/x").parent().directory(), "/");
    EXPECT_EQ(io::PathName("a/b/c.tar.gz").filename(), "c.tar.gz");
    EXPECT_EQ(io::PathName("a/b/").filename(), "");
}

// The getters return pointers, so a copy that shared the source's storage would read freed or
// rewritten bytes once the original is reassigned or leaves scope.
TEST(PathNameTest, CopiesOwnTheirBuffer) {
    io::PathName copy;
    {
        io::PathName original("one/two/three.ext");
        copy = original;
        io::PathName constructed(original);
        original = io::PathName("x");
        EXPECT_STREQ(constructed.path(), "one/two/three.ext");
        EXPECT_STREQ(constructed.extension(), ".ext");
    }
    // The original is gone: the copy's views must point into its own buffer.
    EXPECT_STREQ(copy.path(), "one/two/three.ext");
    EXPECT_STREQ(copy.directory(), "one/two/");
    EXPECT_STREQ(copy.basename(), "three");
    // Self-assignment must leave the views valid.
    copy = copy;
    EXPECT_STREQ(copy.extension(), ".ext");
}

// Builds a path of exactly length characters: 2 + (length - 4) + 2, e.g. pathOf(10) is
// "d/xxxxxx.e"; length must be at least 4.
std::string pathOf(int length) {
    // A folder, a base name and an extension: "d/" + x... + ".e"
    return "d/" + std::string(length - 4, 'x') + ".e";
}

TEST(PathNameTest, BufferLimit) {
    // Every path the system takes fits, and a little more: a folder, a base
    // name and an extension take twice the length and 7 bytes.
    EXPECT_STREQ(io::PathName(pathOf(PATH_MAX)).path(), pathOf(PATH_MAX).c_str());
    // One character over PATH_MAX must throw; the message reports the needed size, so with a
    // PATH_MAX of 4096 it would read 8201 bytes.
    try {
        io::PathName p(pathOf(PATH_MAX + 1));
        FAIL() << "no exception";
    } catch (const io::IOException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Path name buffer overflow, " + std::to_string(2 * (PATH_MAX + 1) + 7) +
                      " bytes. Initial path name was \"" + pathOf(PATH_MAX + 1) + "\".");
    }
    // Two parts as long as the system takes them together.
    const std::string folder = "/" + std::string(PATH_MAX / 2, 'f');
    // The folder is PATH_MAX / 2 + 1 characters, and the name is sized so folder + "/" + name is
    // PATH_MAX - 1 characters, the longest that still fits with a terminator.
    const std::string name = std::string(PATH_MAX - 1 - folder.size() - 1 - 4, 'n') + ".ext";
    EXPECT_EQ(io::PathName(folder, name).path(), folder + "/" + name);
    EXPECT_EQ(io::PathName(folder, name).filename(), name);
    // Twice PATH_MAX is over the limit whether it comes alone or as the name joined to a folder.
    const std::string tooLong(2 * PATH_MAX, 'p');
    EXPECT_THROW(io::PathName p(tooLong), io::IOException);
    EXPECT_THROW(io::PathName p("folder", tooLong), io::IOException);
}

// Matching ignores case, accepts "jpeg" and "tiff" as aliases, and looks only at the final part's
// extension: "a.b/raw" and "trailing." are unknown.
TEST(FileFormatTest, GuessAndName) {
    const std::pair<const char*, io::FileFormat> cases[] = {
        {"photo.jpeg", io::FILEFORMAT_JPG},    {"PHOTO.JPG", io::FILEFORMAT_JPG},
        {"x.tiff", io::FILEFORMAT_TIF},        {"x.Tif", io::FILEFORMAT_TIF},
        {"x.mp4", io::FILEFORMAT_UNKNOWN},     {"noextension", io::FILEFORMAT_UNKNOWN},
        {"a.b/raw", io::FILEFORMAT_UNKNOWN},   {"dir/s.wav", io::FILEFORMAT_WAV},
        {"t.png", io::FILEFORMAT_PNG},         {"m.mp3", io::FILEFORMAT_MP3},
        {"h.hgr", io::FILEFORMAT_HGR},         {"r.raw", io::FILEFORMAT_RAW},
        {"b.bmp", io::FILEFORMAT_BMP},         {"p.pvr", io::FILEFORMAT_PVR},
        {"trailing.", io::FILEFORMAT_UNKNOWN},
    };
    for (const auto& c : cases) EXPECT_EQ(io::guessFileFormat(c.first), c.second) << c.first;
    EXPECT_EQ(io::toString(io::FILEFORMAT_UNKNOWN), "UNKNOWN");
    EXPECT_EQ(io::toString(io::FILEFORMAT_JPG), "JPG");
    EXPECT_EQ(io::toString(io::FILEFORMAT_TIF), "TIF");
    EXPECT_EQ(io::toString(io::FILEFORMAT_RAW), "RAW");
}

}  // namespace
