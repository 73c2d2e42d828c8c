#pragma once

#include "ZipFile.h"

#include <unzip.h>

namespace io {

// Zip archives through minizip, read through custom I/O callbacks over the
// source stream.
class ZipFileInfoZip : public ZipFile {
public:
    ZipFileInfoZip();
    ~ZipFileInfoZip() override;
    ZipFileInfoZip(const ZipFileInfoZip&) = delete;
    ZipFileInfoZip& operator=(const ZipFileInfoZip&) = delete;

    int open(InputStream& source) override;
    int readHeader(std::vector<std::string>& names) override;
    int extract(int index, ByteBuffer& bytes) override;
    std::string reason(int code) const override;

    // What minizip's callbacks work on; lives as long as the reader.
    struct State {
        long position;
        long size;
        InputStream* source;
        bool failed;
    };

private:
    State m_state;
    unzFile m_zip;
};

}  // namespace io
