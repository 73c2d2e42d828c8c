#pragma once

#include <io/ByteArrayInputStream.h>

#include <cstdint>
#include <string>
#include <vector>

namespace io {

// The whole extracted bytes of one archive entry. Its toString is that of a
// memory stream ("ByteArrayInputStream"); the entry's name is kept apart.
class ZipEntryInputStream : public ByteArrayInputStream {
public:
    ZipEntryInputStream(ByteBuffer bytes, const std::string& entryName);
    ~ZipEntryInputStream() override;

    const std::string& getEntryName() const { return m_entryName; }

private:
    std::string m_entryName;
};

}  // namespace io
