#pragma once

#include <io/InputStream.h>
#include <io/ZipEntryInputStream.h>

#include <lang/Object.h>

#include <memory>
#include <string>
#include <vector>

namespace io {

class ZipFile;

// Opens a 7z or zip archive held in a stream, lists its entries and hands out
// each one extracted whole. The source is borrowed: it must stay alive and be
// read by nobody else while this object lives. Every failure (not an archive,
// truncated or damaged data, an entry failing its CRC, a bad index) throws
// io::IOException naming the archive.
class ZipFileInputStream : public lang::Object {
public:
    enum FileFormat { FORMAT_7ZIP = 0, FORMAT_ZIP = 1 };

    ZipFileInputStream(InputStream& source, FileFormat format);
    ~ZipFileInputStream() override;

    int getEntryCount() const { return static_cast<int>(m_names.size()); }
    // UTF-8.
    const std::string& getEntryName(int index) const;
    // A new stream with count 0: the caller takes it into a lang::Ptr.
    ZipEntryInputStream* getEntryStream(int index);

private:
    void checkIndex(int index) const;

    InputStream& m_source;
    std::unique_ptr<ZipFile> m_file;
    std::vector<std::string> m_names;
};

}  // namespace io
