#include "ZipFileInfoZip.h"

#include <io/InputStream.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <iterator>
#include <new>
#include <string>

#include <zlib.h>

namespace io {

namespace {

using State = ZipFileInfoZip::State;

// The callbacks run inside C code: nothing may be thrown through them. A
// failure of the source is kept in the state and fails the minizip call, and
// the caller throws after it returns.
voidpf zipOpen(voidpf opaque, const void*, int) {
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
        const int64_t start = s->position;
        s->position += got;
        uint8_t* bytes = static_cast<uint8_t*>(buffer);
        for (const ZipFileInfoZip::Patch& patch : s->patches)
            for (int i = 0; i < 4; ++i)
                if (patch.offset + i >= start && patch.offset + i < s->position)
                    bytes[patch.offset + i - start] = uint8_t(patch.value >> (8 * i));
        return uLong(got);
    } catch (...) {
        s->failed = true;
        return 0;
    }
}

uLong zipWrite(voidpf, voidpf, const void*, uLong) {
    return 0;
}

ZPOS64_T zipTell(voidpf, voidpf stream) {
    return ZPOS64_T(static_cast<State*>(stream)->position);
}

long zipSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    State* s = static_cast<State*>(stream);
    // The offset of the current and end origins is a signed distance carried
    // in the unsigned type.
    const int64_t delta = static_cast<int64_t>(offset);
    int64_t target;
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
    // Streams seek with int offsets; a damaged offset must not wrap around
    // into some other place of the data.
    if (target < 0 || delta < INT_MIN || delta > INT_MAX) return -1;
    if (s->recording && s->firstSeek < 0 && origin == ZLIB_FILEFUNC_SEEK_SET) s->firstSeek = target;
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
// the missing bytes of a cut header as a clean end and read on with garbage;
// whether the source failed or the data ended early, the state tells.
int zipError(voidpf, voidpf) {
    return 1;
}

}  // namespace

ZipFileInfoZip::ZipFileInfoZip()
    : m_state{0, 0, nullptr, false, false, -1, {}}, m_zip(nullptr), m_method(0) {}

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
    zlib_filefunc64_def functions;
    functions.zopen64_file = zipOpen;
    functions.zread_file = zipRead;
    functions.zwrite_file = zipWrite;
    functions.ztell64_file = zipTell;
    functions.zseek64_file = zipSeek;
    functions.zclose_file = zipClose;
    functions.zerror_file = zipError;
    functions.opaque = &m_state;
    m_zip = unzOpen2_64("stream", &functions);
    return m_zip ? 0 : 1;
}

int ZipFileInfoZip::readHeader(std::vector<std::string>& names) {
    unz_global_info64 info;
    int result = unzGetGlobalInfo64(m_zip, &info);
    if (result != UNZ_OK) return result;
    if (info.number_entry == 0) return UNZ_OK;
    result = unzGoToFirstFile(m_zip);
    while (result == UNZ_OK) {
        char name[256];
        unz_file_info64 entry;
        m_state.recording = true;
        m_state.firstSeek = -1;
        result = unzGetCurrentFileInfo64(m_zip, &entry, name, sizeof name, nullptr, 0, nullptr, 0);
        m_state.recording = false;
        if (result != UNZ_OK) break;
        // Where the archive starts inside the source (after a prefix such as
        // a program's), which the central directory's offsets do not count.
        patchHeaders(m_state.firstSeek, m_state.firstSeek - int64_t(unzGetOffset64(m_zip)));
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

bool ZipFileInfoZip::readAt(int64_t offset, uint8_t* buffer, int n) {
    if (offset < 0 || offset > INT_MAX) return false;
    try {
        if (!m_state.source->seek(int(offset), InputStream::SEEKMODE_BEGIN)) return false;
        m_state.position = offset;
        const int got = m_state.source->read(buffer, n);
        if (got > 0) m_state.position += got;
        return got == n;
    } catch (...) {
        return false;
    }
}

namespace {

unsigned u16(const uint8_t* p) {
    return unsigned(p[0]) | unsigned(p[1]) << 8;
}

uint32_t u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

// This minizip fails on two kinds of valid entries; reads of their headers
// give it bytes it takes instead (the patches).
void ZipFileInfoZip::patchHeaders(int64_t header, int64_t archiveStart) {
    uint8_t fixed[46];
    if (header < 0 || !readAt(header, fixed, sizeof fixed) || u32(fixed) != 0x02014b50) return;
    uint64_t local = u32(fixed + 42);
    patchZip64(header, fixed, local);
    if (local < 0xFFFFFFFF) patchLocalName(archiveStart + int64_t(local), u16(fixed + 28));
}

// It never applies a central header's zip64 extra field on 64-bit systems: an
// entry whose sizes or local header offset stand there would be read with
// 0xFFFFFFFF for them. Where the true value fits the 32-bit field, reads of
// the header give it there instead; larger ones lie beyond what the streams
// can seek anyway.
void ZipFileInfoZip::patchZip64(int64_t header, const uint8_t* fixed, uint64_t& local) {
    // The fields that hold 0xFFFFFFFF, in the order their values follow.
    const int fields[] = {24, 20, 42};
    if (std::none_of(std::begin(fields), std::end(fields),
                     [&](int field) { return u32(fixed + field) == 0xFFFFFFFF; }))
        return;
    const unsigned nameLength = u16(fixed + 28);
    const unsigned extraLength = u16(fixed + 30);
    std::vector<uint8_t> extra(extraLength);
    if (extraLength == 0 || !readAt(header + 46 + nameLength, extra.data(), int(extraLength)))
        return;
    // Every other field (a Unicode path, times, owners) is stepped over whole.
    for (size_t at = 0; at + 4 <= extra.size();) {
        const unsigned id = u16(&extra[at]);
        const size_t length = u16(&extra[at + 2]);
        at += 4;
        if (at + length > extra.size()) return;
        if (id == 0x0001) {
            size_t next = at;
            for (int field : fields) {
                if (u32(fixed + field) != 0xFFFFFFFF) continue;
                if (next + 8 > at + length) return;
                uint64_t value = 0;
                for (int i = 7; i >= 0; --i) value = value << 8 | extra[next + i];
                next += 8;
                if (field == 42) local = value;
                if (value < 0xFFFFFFFF)
                    m_state.patches.push_back({header + field, uint32_t(value)});
            }
            return;
        }
        at += length;
    }
}

// It refuses an entry whose local header holds a name of another length than
// its central header: writers that add a Unicode Path field (0x7075) may keep
// another legacy form of the name there. The central name counts, as for other
// readers. The local header is read as holding a name of the central length
// and an extra field longer by the difference, so the data is found where it
// is; minizip reads nothing else of the two.
void ZipFileInfoZip::patchLocalName(int64_t local, unsigned centralNameLength) {
    uint8_t fixed[30];
    if (!readAt(local, fixed, sizeof fixed) || u32(fixed) != 0x04034b50) return;
    const unsigned nameLength = u16(fixed + 26);
    const int64_t extraLength = int64_t(nameLength) + u16(fixed + 28) - centralNameLength;
    if (nameLength == centralNameLength || extraLength < 0 || extraLength > 0xFFFF) return;
    m_state.patches.push_back({local + 26, centralNameLength | uint32_t(extraLength) << 16});
}

int ZipFileInfoZip::extract(int index, ByteBuffer& bytes) {
    int result = unzGoToFirstFile(m_zip);
    for (int i = 0; i < index && result == UNZ_OK; ++i) result = unzGoToNextFile(m_zip);
    if (result != UNZ_OK) return result == UNZ_END_OF_LIST_OF_FILE ? UNZ_PARAMERROR : result;
    unz_file_info64 info;
    result = unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0);
    if (result != UNZ_OK) return result;
    // Told apart before minizip, which would call the one a CRC mismatch and
    // the other a damaged archive.
    if (info.flag & 1) return ENCRYPTED;
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) {
        m_method = info.compression_method;
        return UNSUPPORTED_METHOD;
    }
    m_state.failed = false;
    result = unzOpenCurrentFile(m_zip);
    if (result != UNZ_OK) return result;

    ByteBuffer out;
    try {
        // Grown with the data itself, so a damaged size claim costs nothing.
        out.reserve(size_t(std::min<ZPOS64_T>(info.uncompressed_size, 1 << 24)));
        uint8_t scratch[4096];
        const unsigned piece = unsigned(std::min<ZPOS64_T>(info.uncompressed_size, sizeof scratch));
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
            return m_state.failed ? "read error" : "not a zip archive, or a damaged one";
        case ENCRYPTED:
            return "the entry is encrypted";
        case UNSUPPORTED_METHOD:
            return "the entry uses compression method " + std::to_string(m_method) +
                   ", which this reader does not support";
        case UNZ_ERRNO:
            // minizip reports every short read so; only a failing source is
            // a read error, data that ends early is damage.
            return m_state.failed ? "read error" : "damaged archive: its data ends early";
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
