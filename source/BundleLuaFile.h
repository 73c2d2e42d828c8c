#pragma once

#include <io/ZipEntryInputStream.h>
#include <lang/Ptr.h>

#include <string>
#include <vector>

namespace io {
class InputStream;
}

// A Lua file of the bundle has three layers, outermost first: cipher text
// (the bundle key), a 7z archive, and the archive's entry 0, Lua source text.
// Further entries are never read. Each step throws a lang::Exception (an
// io::IOException for files and archives) whose text names the file.
class BundleLuaFile {
public:
    enum : size_t {
        // Far above any script, table or save of the game; the data reader
        // refuses longer texts too.
        MAX_FILE_SIZE = 16u << 20,
        BLOCK_SIZE = 65536
    };

    // Every byte left in the stream; io::IOException for a stream longer
    // than MAX_FILE_SIZE.
    static std::vector<unsigned char> read(io::InputStream& in);
    static std::vector<unsigned char> decipher(const std::vector<unsigned char>& cipherText,
                                               const std::vector<unsigned char>& key,
                                               const std::string& name);
    // Entry 0 of the 7z archive held in the bytes.
    static lang::Ptr<io::ZipEntryInputStream> firstEntry(const std::vector<unsigned char>& archive,
                                                         const std::string& name);
    // All three steps on a file of the bundle (relative to the bundle root).
    static lang::Ptr<io::ZipEntryInputStream> open(const std::string& bundleName,
                                                   const std::vector<unsigned char>& key);
};
