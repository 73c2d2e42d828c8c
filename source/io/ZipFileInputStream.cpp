/*
 * Opens an archive through a ZipFile back end: ZipFile7Zip for FORMAT_7ZIP and ZipFileInfoZip for
 * any other format. The entry names are listed at construction. Entries are decoded on request
 * into ZipEntryInputStream objects. Back-end error codes and bad indices become IOExceptions that
 * name the source.
 */
#include "detail/ZipFile7Zip.h"
#include "detail/ZipFileInfoZip.h"

#include <io/IOException.h>
#include <io/ZipFileInputStream.h>

namespace io {

ZipFileInputStream::ZipFileInputStream(InputStream& source, FileFormat format) : m_source(source) {
    if (format == FORMAT_7ZIP)
        m_file.reset(new ZipFile7Zip);
    else
        m_file.reset(new ZipFileInfoZip);
    int code = m_file->open(source);
    // A list of names cut short by damage is as bad as an archive that does
    // not open.
    if (code == 0) code = m_file->readHeader(m_names);
    if (code != 0)
        throw IOException(lang::Format("Error opening 7zip file. Error {0}: {1} in {2}", code,
                                       m_file->reason(code), source.toString()));
}

ZipFileInputStream::~ZipFileInputStream() = default;

void ZipFileInputStream::checkIndex(int index) const {
    // Valid indices run from 0 to getEntryCount() - 1; any other index throws before the name list
    // or the back end is touched.
    if (index < 0 || index >= getEntryCount())
        throw IOException(lang::Format("Entry index out of bounds! (index: {0}, size: {1}) in {2}",
                                       index, getEntryCount(), m_source.toString()));
}

const std::string& ZipFileInputStream::getEntryName(int index) const {
    checkIndex(index);
    return m_names[index];
}

ZipEntryInputStream* ZipFileInputStream::getEntryStream(int index) {
    checkIndex(index);
    ByteBuffer bytes;
    // Each call decodes the entry again; nothing is kept here between calls.
    const int code = m_file->extract(index, bytes);
    if (code != 0)
        throw IOException(lang::Format("Error extracting 7zip entry {0}. Error {1}: {2} in {3}",
                                       m_names[index], code, m_file->reason(code),
                                       m_source.toString()));
    // The stream is allocated with new and handed to the caller, taking the extracted bytes by
    // move.
    return new ZipEntryInputStream(std::move(bytes), m_names[index]);
}

}  // namespace io
