/*
 * Pins the tests' file access to KB_GAME_BUNDLE, a folder fixed at build time. It covers the
 * bundle path, files read from that folder, and a scratch subfolder the tests write into. It also
 * builds a small two-glyph bitmap font with the chunk writer, over the shared sprite sheet image.
 */
#include "GameTestSupport.h"

#include "ChunkWriter.h"

#include <io/detail.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace game {
namespace test {

void useBundle() {
    io::detail::setBundlePath(KB_GAME_BUNDLE);
}

std::string bundleFolder() {
    return KB_GAME_BUNDLE;
}

std::vector<uint8_t> bundleFile(const std::string& name) {
    std::ifstream in(std::string(KB_GAME_BUNDLE) + "/" + name, std::ios::binary);
    // EXPECT rather than ASSERT: a missing file is recorded as a failure, and the caller gets an
    // empty vector.
    EXPECT_TRUE(in.good()) << name;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string writeScratch(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string folder = std::string(KB_GAME_BUNDLE) + "/scratch";
    // mkdir fails quietly when the folder already exists. Only the folder directly above the file
    // is made, so a name can add at most one new level.
    mkdir(folder.c_str(), 0755);
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) mkdir((folder + "/" + name.substr(0, slash)).c_str(), 0755);
    std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(out.good()) << name;
    return "scratch/" + name;
}

std::string writeFont(const std::string& name, int leading) {
    reswriter::ChunkWriter out;
    out.beginChunk(reswriter::chunkId("FONT"));
    // Version 1, then the image path, the leading, and two glyph records.
    out.writeShort(1);
    out.writeUTF("../../res/images/sheet.png");
    out.writeShort(leading);
    out.writeShort(2);
    out.writeShort(2);
    for (int v : {int('A'), 0, 0, 10, 16, 12}) out.writeShort(v);
    for (int v : {int('B'), 16, 0, 12, 16, 12}) out.writeShort(v);
    out.endChunk();
    return writeScratch("fonts/" + name, out.container());
}

}  // namespace test
}  // namespace game
