#include "ZipFileInfoZip.h"

#include <io/InputStream.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <new>

namespace io {

namespace {

using State = ZipFileInfoZip::State;

// The callbacks run inside C code: nothing may be thrown through them. A
// failure of the source is kept in the state and fails the minizip call, and
// the caller throws after it returns.
voidpf zipOpen(voidpf opaque, const char*, int) {
    return opaque;
}

uLong zipRead(voidpf, voidpf stream, void* buffer, uLong size) {
    State* s = static_cast<State*>(stream);
    const int want = size > uLong(INT_MAX) ? INT_MAX : static_cast<int>(size);
    try {
        const int got = s->source->read(buffer, want);
        if (got < 0) {
            s->failed = true;
            return 0;
        }
        s->position += got;
        return uLong(got);
    } catch (...) {
        s->failed = true;
        return 0;
    }
}

uLong zipWrite(voidpf, voidpf, const void*, uLong) {
    return 0;
}

long zipTell(voidpf, voidpf stream) {
    return static_cast<State*>(stream)->position;
}

long zipSeek(voidpf, voidpf stream, uLong offset, int origin) {
    State* s = static_cast<State*>(stream);
    const long delta = static_cast<long>(offset);
    long target;
    InputStream::SeekMode mode;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET:
            target = delta, mode = InputStream::SEEKMODE_BEGIN;
            break;
        case ZLIB_FILEFUNC_SEEK_CUR:
            target = s->position + delta, mode = InputStream::SEEKMODE_CURRENT;
            break;
        case ZLIB_FILEFUNC_SEEK_END:
            target = s->size + delta, mode = InputStream::SEEKMODE_END;
            break;
        default:
            return -1;
    }
    if (target < 0 || delta < INT_MIN || delta > INT_MAX) return -1;
    try {
        if (!s->source->seek(static_cast<int>(delta), mode)) return -1;
    } catch (...) {
        s->failed = true;
        return -1;
    }
    s->position = target;
    return 0;
}

int zipClose(voidpf, voidpf) {
    return 0;
}

// Asked only after a read came short. An answer of 0 would make minizip take
// the missing bytes of a cut header as a clean end and read on with garbage.
int zipError(voidpf, voidpf) {
    return 1;
}

}  // namespace

ZipFileInfoZip::ZipFileInfoZip() : m_state{0, 0, nullptr, false}, m_zip(nullptr) {}

ZipFileInfoZip::~ZipFileInfoZip() {
    if (m_zip) unzClose(m_zip);
}

int ZipFileInfoZip::open(InputStream& source) {
    m_state.position = 0;
    m_state.source = &source;
    m_state.failed = false;
    try {
        m_state.size = source.available();
    } catch (...) {
        return 1;
    }
    zlib_filefunc_def functions;
    functions.zopen_file = zipOpen;
    functions.zread_file = zipRead;
    functions.zwrite_file = zipWrite;
    functions.ztell_file = zipTell;
    functions.zseek_file = zipSeek;
    functions.zclose_file = zipClose;
    functions.zerror_file = zipError;
    functions.opaque = &m_state;
    m_zip = unzOpen2("stream", &functions);
    return m_zip ? 0 : 1;
}

int ZipFileInfoZip::readHeader(std::vector<std::string>& names) {
    unz_global_info info;
    int result = unzGetGlobalInfo(m_zip, &info);
    if (result != UNZ_OK) return result;
    if (info.number_entry == 0) return UNZ_OK;
    result = unzGoToFirstFile(m_zip);
    for (uLong i = 0; result == UNZ_OK; ++i) {
        char name[256];
        unz_file_info entry;
        result = unzGetCurrentFileInfo(m_zip, &entry, name, sizeof name, nullptr, 0, nullptr, 0);
        if (result != UNZ_OK) break;
        name[255] = 0;  // longer names are cut
        try {
            names.emplace_back(name);
        } catch (const std::bad_alloc&) {
            return UNZ_INTERNALERROR;
        }
        result = unzGoToNextFile(m_zip);
    }
    if (result == UNZ_END_OF_LIST_OF_FILE) result = UNZ_OK;
    // The directory must hold as many entries as the archive's end record says.
    if (result == UNZ_OK && names.size() != info.number_entry) result = UNZ_BADZIPFILE;
    return result;
}

int ZipFileInfoZip::extract(int index, ByteBuffer& bytes) {
    int result = unzGoToFirstFile(m_zip);
    for (int i = 0; i < index && result == UNZ_OK; ++i) result = unzGoToNextFile(m_zip);
    if (result != UNZ_OK) return result == UNZ_END_OF_LIST_OF_FILE ? UNZ_PARAMERROR : result;
    unz_file_info info;
    result = unzGetCurrentFileInfo(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0);
    if (result != UNZ_OK) return result;
    result = unzOpenCurrentFile(m_zip);
    if (result != UNZ_OK) return result;

    ByteBuffer out;
    try {
        // Grown with the data itself, so a damaged size claim costs nothing.
        out.reserve(std::min<uLong>(info.uncompressed_size, 1 << 24));
        uint8_t scratch[4096];
        const unsigned piece = unsigned(std::min<uLong>(info.uncompressed_size, sizeof scratch));
        for (;;) {
            const int got = piece ? unzReadCurrentFile(m_zip, scratch, piece) : 0;
            if (got < 0) {
                result = got;
                break;
            }
            if (got == 0) break;
            out.insert(out.end(), scratch, scratch + got);
        }
    } catch (const std::bad_alloc&) {
        result = UNZ_INTERNALERROR;
    }
    // Closing checks the CRC of everything read.
    const int closed = unzCloseCurrentFile(m_zip);
    if (result == UNZ_OK) result = closed;
    if (result == UNZ_OK && m_state.failed) result = UNZ_ERRNO;
    if (result == UNZ_OK && out.size() != info.uncompressed_size) result = UNZ_BADZIPFILE;
    if (result != UNZ_OK) return result;
    bytes.swap(out);
    return UNZ_OK;
}

std::string ZipFileInfoZip::reason(int code) const {
    switch (code) {
        case 1:
            return "not a zip archive, or a damaged one";
        case UNZ_ERRNO:
            return "read error";
        case UNZ_PARAMERROR:
            return "bad parameter";
        case UNZ_BADZIPFILE:
            return "damaged archive";
        case UNZ_INTERNALERROR:
            return "internal error";
        case UNZ_CRCERROR:
            return "CRC mismatch";
        default:
            return code < 0 ? "damaged data" : "decoder failure";
    }
}

}  // namespace io
