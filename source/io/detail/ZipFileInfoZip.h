#pragma once

#include "ZipFile.h"

#include <unzip.h>

#include <cstdint>
#include <vector>

namespace io {

// Zip archives through minizip's 64-bit interface (so zip64 archives read),
// read through custom I/O callbacks over the source stream.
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

    // Four bytes that reads of the source see in place of what it holds.
    struct Patch {
        int64_t offset;
        uint32_t value;
    };

    // What minizip's callbacks work on; lives as long as the reader.
    struct State {
        int64_t position;
        int64_t size;
        InputStream* source;
        // The source itself failed (not the archive's data).
        bool failed;
        // While set, the first absolute seek is kept in firstSeek.
        bool recording;
        int64_t firstSeek;
        std::vector<Patch> patches;
    };

    // Codes of this reader's own, beside minizip's.
    enum { ENCRYPTED = -200, UNSUPPORTED_METHOD = -201 };

private:
    // Mends for minizip the current entry's headers (see the source): the
    // central one at the offset given, in an archive that starts at
    // archiveStart of the source.
    void patchHeaders(int64_t header, int64_t archiveStart);
    // Its zip64 values into the 32-bit fields of the central header, whose
    // fixed part is given; local becomes the local header's offset.
    void patchZip64(int64_t header, const uint8_t* fixed, uint64_t& local);
    // The local header's name and extra lengths, for a local name of another
    // length than the central one.
    void patchLocalName(int64_t local, unsigned centralNameLength);
    bool readAt(int64_t offset, uint8_t* buffer, int n);

    State m_state;
    unzFile m_zip;
    // The method of the last entry refused for it, for the message.
    unsigned long m_method;
};

}  // namespace io
