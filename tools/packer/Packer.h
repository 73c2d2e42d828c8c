#pragma once

#include "CipherKeys.h"

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

// Makes and reads the enciphered Lua files of the game's data folder with the
// game's own cipher and archive code. Keys come from key files only.
class Packer {
public:
    struct Entry {
        std::string name;
        std::string text;
    };

    // A 7z archive (LZMA2) holding the entries in order; none gives an empty
    // archive.
    static std::vector<unsigned char> makeArchive(const std::vector<Entry>& entries);
    // The bundle form: the archive enciphered with the key.
    static std::vector<unsigned char> pack(const std::vector<Entry>& entries,
                                           const std::vector<unsigned char>& key);
    // The Lua text of entry 0 of a bundle file, read as the game reads it.
    static std::string unpack(const std::vector<unsigned char>& file,
                              const std::vector<unsigned char>& key, const std::string& name);
    // A file enciphered as it is, the form of the save files, and back.
    static std::vector<unsigned char> seal(const std::vector<unsigned char>& bytes,
                                           const std::vector<unsigned char>& key);
    static std::vector<unsigned char> open(const std::vector<unsigned char>& bytes,
                                           const std::vector<unsigned char>& key,
                                           const std::string& name);
    // Random bundle and save keys from the operating system.
    static CipherKeys newKeys();

    // What the game reads of a Lua file of the bundle: the packed file, as
    // it opens a data file, and the Lua text of its entry, as its data reader
    // takes one. The build refuses what the game would.
    struct Limits {
        size_t packedSize;
        size_t textSize;
    };
    static const Limits GAME_LIMITS;

    // The whole file, also one of unknown length such as a pipe, read no
    // further than maxSize bytes: io::IOException "{path} is longer than
    // {maxSize} bytes, the most the game reads of {what}" once it passes
    // that (a device, a file that grows).
    static std::vector<unsigned char> readFile(const std::string& path, size_t maxSize,
                                               const std::string& what);
    // Writes through a temporary file renamed over the path, so a failure
    // never leaves half a file. With exclusive set an existing file is
    // refused instead, and the file is readable by its owner only.
    static void writeFile(const std::string& path, const std::vector<unsigned char>& bytes,
                          bool exclusive = false);

    // The command line; returns the exit status.
    static int main(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                    const Limits& limits = GAME_LIMITS);
    static std::string help(const std::string& program);
};
