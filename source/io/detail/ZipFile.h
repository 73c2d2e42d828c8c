#pragma once

#include <io/ByteBuffer.h>

#include <cstdint>
#include <string>
#include <vector>

namespace io {

class InputStream;

// An archive back end. Every operation returns 0 or the back end's error code;
// none throws, and nothing is ever left half-filled as if it were whole.
class ZipFile {
public:
    virtual ~ZipFile() = default;

    virtual int open(InputStream& source) = 0;
    virtual int readHeader(std::vector<std::string>& names) = 0;
    virtual int extract(int index, ByteBuffer& bytes) = 0;
    // What an error code of this back end means, for messages.
    virtual std::string reason(int code) const = 0;
};

}  // namespace io
