/*
 * A byte-array stream over one extracted archive entry that also keeps the entry's name.
 */
#include <io/ZipEntryInputStream.h>

namespace io {

ZipEntryInputStream::ZipEntryInputStream(ByteBuffer bytes, const std::string& entryName)
    : ByteArrayInputStream(std::move(bytes)), m_entryName(entryName) {}

ZipEntryInputStream::~ZipEntryInputStream() = default;

}  // namespace io
