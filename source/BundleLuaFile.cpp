/*
 * Reads a file of the bundle whole into memory under a size cap, deciphers it with the bundle key
 * and opens entry 0 of the 7z archive it holds. open chains read, decipher and firstEntry in that
 * order, taking the file's name from the bundle stream first so that every step's message names
 * it. NamedBytes lets the archive reader name that same file.
 */
#include "BundleLuaFile.h"

#include "encrypt.h"

#include <io/BundleInputStream.h>
#include <io/ByteArrayInputStream.h>
#include <io/IOException.h>
#include <io/ZipFileInputStream.h>
#include <lang/Exception.h>

#include <algorithm>
#include <string>

namespace {

// The archive's messages name their source: let that be the file.
class NamedBytes : public io::ByteArrayInputStream {
public:
    NamedBytes(const std::vector<unsigned char>& bytes, const std::string& name)
        : io::ByteArrayInputStream(bytes.data(), static_cast<int>(bytes.size())), m_name(name) {}
    // The archive reader's messages use this name in place of a description of the byte stream.
    std::string toString() const override { return m_name; }

private:
    std::string m_name;
};

}  // namespace

std::vector<unsigned char> BundleLuaFile::read(io::InputStream& in) {
    std::vector<unsigned char> bytes;
    // What a stream says it holds is only a hint (a folder or a device says
    // anything): memory follows the bytes that really come.
    const int expected = in.available();
    // Reserves at most one block, so a stream that claims a huge size costs no more memory up
    // front than a real read would.
    if (expected > 0) bytes.reserve(std::min<size_t>(static_cast<size_t>(expected), BLOCK_SIZE));
    std::vector<unsigned char> buffer(BLOCK_SIZE);
    for (int count; (count = in.read(buffer.data(), BLOCK_SIZE)) > 0;) {
        // Checked before the bytes are added. With MAX_FILE_SIZE at 16 MiB (16777216) and 64 KiB
        // blocks, a stream of 16777217 bytes fails on the read that would carry the total past the
        // cap.
        if (bytes.size() + static_cast<size_t>(count) > MAX_FILE_SIZE)
            throw io::IOException(
                lang::Format("{0} is longer than {1} bytes: it is not a data file of the game",
                             in.toString(), std::to_string(MAX_FILE_SIZE)));
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + count);
    }
    return bytes;
}

std::vector<unsigned char> BundleLuaFile::decipher(const std::vector<unsigned char>& cipherText,
                                                   const std::vector<unsigned char>& key,
                                                   const std::string& name) {
    std::vector<unsigned char> plain;
    if (!decrypt(key, cipherText, plain))
        throw lang::Exception(lang::Format(
            "Cannot decipher {0}: it was not enciphered with the bundle key, or it is damaged",
            name));
    return plain;
}

lang::Ptr<io::ZipEntryInputStream> BundleLuaFile::firstEntry(
    const std::vector<unsigned char>& archive, const std::string& name) {
    NamedBytes source(archive, name);
    io::ZipFileInputStream zip(source, io::ZipFileInputStream::FORMAT_7ZIP);
    if (zip.getEntryCount() == 0)
        throw lang::Exception(lang::Format("{0} holds no Lua text: its archive is empty", name));
    return lang::Ptr<io::ZipEntryInputStream>(zip.getEntryStream(0));
}

lang::Ptr<io::ZipEntryInputStream> BundleLuaFile::open(const std::string& bundleName,
                                                       const std::vector<unsigned char>& key) {
    io::BundleInputStream in(bundleName);
    const std::string name = in.toString();
    // Deciphering needs every byte, so the whole file is read before the archive is opened.
    return firstEntry(decipher(read(in), key, name), name);
}
