#include "BundleLuaFile.h"

#include "encrypt.h"

#include <io/BundleInputStream.h>
#include <io/ByteArrayInputStream.h>
#include <io/ZipFileInputStream.h>
#include <lang/Exception.h>

namespace {

// The archive's messages name their source: let that be the file.
class NamedBytes : public io::ByteArrayInputStream {
public:
    NamedBytes(const std::vector<unsigned char>& bytes, const std::string& name)
        : io::ByteArrayInputStream(bytes.data(), static_cast<int>(bytes.size())), m_name(name) {}
    std::string toString() const override { return m_name; }

private:
    std::string m_name;
};

}  // namespace

std::vector<unsigned char> BundleLuaFile::read(io::InputStream& in) {
    std::vector<unsigned char> bytes;
    const int expected = in.available();
    if (expected > 0) bytes.reserve(static_cast<size_t>(expected));
    unsigned char buffer[65536];
    for (int count; (count = in.read(buffer, sizeof(buffer))) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + count);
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
    return firstEntry(decipher(read(in), key, name), name);
}
