/*
 * Implements the ZipFile back end on the 7-Zip C SDK. open wires the InputStream into the SDK
 * through a read and seek adapter behind a look-ahead buffer, then parses the archive database. A
 * budget allocator caps each request and, while opening, the total live bytes, both scaled by the
 * archive's size. readHeader lists non-directory entries and records their SDK file indices in
 * m_files. extract decodes an entry's block into a cached buffer that later entries of the same
 * block reuse. reason turns codes into text, using the first refused allocation size.
 */
#include "ZipFile7Zip.h"

#include <io/InputStream.h>

#include <lang/string.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>

extern "C" {
#include <7zCrc.h>
}

namespace io {

namespace {

// Size of the LookToRead2 buffer that reads ahead from the source.
const size_t LOOK_AHEAD = 16384;
// No single allocation may exceed the larger of 64 MiB and the archive size.
const size_t REQUEST_FLOOR = size_t(64) << 20;
// While opening, live bytes may reach 16 MiB, or 16 times the archive size once the archive
// exceeds 1 MiB. A 4 MiB archive may therefore use 64 MiB.
const size_t OPEN_FLOOR = size_t(16) << 20;
const size_t OPEN_RATIO = 16;

// The budget's own record of a block's size, before the block; as long as
// malloc's alignment, so that the block keeps it.
const size_t PREFIX = alignof(std::max_align_t);

}  // namespace

// Each allocator carries this object as its owner, so the static callbacks reach the instance's
// limits and cache.
ZipFile7Zip::ZipFile7Zip()
    : m_allocBudget{{budgetAlloc, budgetFree}, this},
      m_allocCache{{cacheAlloc, cacheFree}, this},
      m_requestLimit(REQUEST_FLOOR),
      m_liveLimit(OPEN_FLOOR),
      m_live(0),
      m_refused(0),
      m_opening(false),
      m_adapter(),
      m_look(),
      m_blockIndex(0xFFFFFFFF),
      m_outBuffer(nullptr),
      m_outBufferSize(0) {
    // Initialising the database lets open and the destructor call SzArEx_Free whether or not an
    // open succeeded.
    SzArEx_Init(&m_db);
}

ZipFile7Zip::~ZipFile7Zip() {
    dropCache();
    SzArEx_Free(&m_db, &m_allocBudget.vt);
}

void ZipFile7Zip::dropCache() {
    // The cached block came from the cache allocator, so it goes back through it; the block index
    // reset marks that no block is cached.
    ISzAlloc_Free(&m_allocCache.vt, m_outBuffer);
    m_outBuffer = nullptr;
    m_outBufferSize = 0;
    m_blockIndex = 0xFFFFFFFF;
}

bool ZipFile7Zip::allowed(size_t size) {
    bool fits = size <= m_requestLimit;
    // The live test is written as m_live <= limit - size, after checking size <= limit, so the sum
    // cannot overflow. With a 16 MiB limit and 10 MiB live, an 8 MiB request is refused.
    if (fits && m_opening) fits = size <= m_liveLimit && m_live <= m_liveLimit - size;
    // Only the first refusal is kept, so that reason reports the request that started the failure.
    if (!fits && !m_refused) m_refused = size;
    return fits;
}

void* ZipFile7Zip::budgetAlloc(ISzAllocPtr p, size_t size) {
    ZipFile7Zip* owner = reinterpret_cast<const Allocator*>(p)->owner;
    // Zero-sized and over-budget requests return null, which the SDK treats as out of memory.
    if (size == 0 || !owner->allowed(size)) return nullptr;
    void* block = std::malloc(PREFIX + size);
    if (!block) return nullptr;
    *static_cast<size_t*>(block) = size;
    owner->m_live += size;
    // The caller gets the address just past the prefix holding the size, so budgetFree can
    // subtract exactly what was added.
    return static_cast<char*>(block) + PREFIX;
}

void ZipFile7Zip::budgetFree(ISzAllocPtr p, void* address) {
    if (!address) return;
    ZipFile7Zip* owner = reinterpret_cast<const Allocator*>(p)->owner;
    void* block = static_cast<char*>(address) - PREFIX;
    // Reads back the size stored in the prefix, keeping m_live equal to the bytes still held.
    owner->m_live -= *static_cast<size_t*>(block);
    std::free(block);
}

// The SDK frees the cached block before it asks for the next one, so there is
// only ever one.
void* ZipFile7Zip::cacheAlloc(ISzAllocPtr p, size_t size) {
    ZipFile7Zip* owner = reinterpret_cast<const Allocator*>(p)->owner;
    if (!owner->allowed(size)) return nullptr;
    try {
        // Releasing the old block before resizing keeps at most one block alive at a time.
        owner->m_cache = ByteBuffer();
        owner->m_cache.resize(size);
    } catch (...) {
        // An allocation failure must not unwind through the SDK's C frames, so it becomes a null
        // result.
        return nullptr;
    }
    return owner->m_cache.data();
}

void ZipFile7Zip::cacheFree(ISzAllocPtr p, void* address) {
    ZipFile7Zip* owner = reinterpret_cast<const Allocator*>(p)->owner;
    // Frees only the current cache. After extract moves the block out, m_outBuffer is null and
    // this does nothing.
    if (address && address == owner->m_cache.data()) owner->m_cache = ByteBuffer();
}

// The callbacks run inside C code: nothing may be thrown through them, so any
// failure of the source becomes the SDK's read error.
SRes ZipFile7Zip::adapterRead(ISeekInStreamPtr p, void* buffer, size_t* size) {
    Adapter* a = reinterpret_cast<Adapter*>(const_cast<ISeekInStream*>(p));
    // Streams take int counts, so a larger request is capped at INT_MAX. The SDK accepts a shorter
    // *size as a partial read.
    const int want = *size > size_t(INT_MAX) ? INT_MAX : static_cast<int>(*size);
    *size = 0;
    try {
        const int got = a->source->read(buffer, want);
        // A count outside 0..want cannot be trusted as data, so it is reported as a read error.
        if (got < 0 || got > want) return SZ_ERROR_READ;
        *size = size_t(got);
        // The tracked position feeds SZ_SEEK_CUR targets and the absolute position returned to the
        // SDK.
        a->position += got;
        return SZ_OK;
    } catch (...) {
        return SZ_ERROR_READ;
    }
}

SRes ZipFile7Zip::adapterSeek(ISeekInStreamPtr p, Int64* position, ESzSeek origin) {
    Adapter* a = reinterpret_cast<Adapter*>(const_cast<ISeekInStream*>(p));
    Int64 target;
    InputStream::SeekMode mode;
    // The absolute target is computed here, while the stream gets the SDK's own offset with the
    // matching mode. From position 100, SZ_SEEK_CUR by -40 targets 60 and calls seek(-40,
    // SEEKMODE_CURRENT).
    switch (origin) {
        case SZ_SEEK_SET:
            target = *position, mode = InputStream::SEEKMODE_BEGIN;
            break;
        case SZ_SEEK_CUR:
            target = a->position + *position, mode = InputStream::SEEKMODE_CURRENT;
            break;
        case SZ_SEEK_END:
            target = a->size + *position, mode = InputStream::SEEKMODE_END;
            break;
        default:
            return SZ_ERROR_READ;
    }
    // Streams seek with int offsets; a damaged header must not wrap around
    // into some other place of the data. What it points at is not there.
    if (target < 0 || *position < INT_MIN || *position > INT_MAX) return SZ_ERROR_INPUT_EOF;
    try {
        if (!a->source->seek(static_cast<int>(*position), mode)) return SZ_ERROR_READ;
    } catch (...) {
        return SZ_ERROR_READ;
    }
    // The SDK expects the resulting absolute position back.
    a->position = target;
    *position = target;
    return SZ_OK;
}

int ZipFile7Zip::open(InputStream& source) {
    static std::once_flag crcTable;
    // Builds the SDK's CRC table once per process, safely across threads, before any archive is
    // checked.
    std::call_once(crcTable, CrcGenerateTable);

    m_adapter.vt.Read = adapterRead;
    m_adapter.vt.Seek = adapterSeek;
    m_adapter.source = &source;
    m_adapter.position = 0;
    try {
        // available() gives the archive size, on which the adapter's SEEK_END and the budget
        // limits depend.
        m_adapter.size = source.available();
        m_lookBuffer.resize(LOOK_AHEAD);
    } catch (...) {
        return SZ_ERROR_READ;
    }
    LookToRead2_CreateVTable(&m_look, False);
    m_look.buf = m_lookBuffer.data();
    m_look.bufSize = m_lookBuffer.size();
    m_look.realStream = &m_adapter.vt;
    // The look-ahead state is reset on every open, since the struct is reused.
    LookToRead2_INIT(&m_look);

    // A size that is unknown or zero counts as 0, so both limits fall to their floors.
    const size_t size = m_adapter.size > 0 ? size_t(m_adapter.size) : 0;
    m_requestLimit = std::max(REQUEST_FLOOR, size);
    m_liveLimit = size > OPEN_FLOOR / OPEN_RATIO ? size * OPEN_RATIO : OPEN_FLOOR;
    m_refused = 0;
    // Releases any database from an earlier open through the budget allocator, which lowers m_live
    // before the new count starts.
    SzArEx_Free(&m_db, &m_allocBudget.vt);
    // The live cap is enforced only around SzArEx_Open, so extraction is bound by the per-request
    // limit alone.
    m_opening = true;
    const SRes result = SzArEx_Open(&m_db, &m_look.vt, &m_allocBudget.vt, &m_allocBudget.vt);
    m_opening = false;
    return result;
}

int ZipFile7Zip::readHeader(std::vector<std::string>& names) {
    // m_files is rebuilt from scratch, while the caller's names vector is appended to.
    m_files.clear();
    try {
        for (UInt32 i = 0; i < m_db.NumFiles; ++i) {
            // Directories are skipped, so position k in names and in m_files refers to the same
            // entry.
            if (SzArEx_IsDir(&m_db, i)) continue;
            // Called with null, this returns the name's length in UTF-16 units. m_name only grows
            // across entries.
            const size_t length = SzArEx_GetFileNameUtf16(&m_db, i, nullptr);
            if (length > m_name.size()) m_name.resize(length);
            SzArEx_GetFileNameUtf16(&m_db, i, m_name.data());
            // The length counts the terminating 0.
            const std::u16string name(m_name.begin(), m_name.begin() + (length ? length - 1 : 0));
            names.push_back(lang::string::toUTF8string(name));
            m_files.push_back(i);
        }
    } catch (...) {
        // Any exception, from allocation or conversion, is reported as SZ_ERROR_MEM, because none
        // may leave this back end.
        return SZ_ERROR_MEM;
    }
    return SZ_OK;
}

int ZipFile7Zip::extract(int index, ByteBuffer& bytes) {
    // index is a position in m_files, not an SDK file index.
    if (index < 0 || size_t(index) >= m_files.size()) return SZ_ERROR_PARAM;
    size_t offset = 0;
    size_t size = 0;
    // Resetting the record means reason describes a refusal from this extraction only.
    m_refused = 0;
    // Passing the same block index, buffer and size on each call lets the SDK reuse an already
    // decoded block for further entries of it.
    const SRes result =
        SzArEx_Extract(&m_db, &m_look.vt, m_files[index], &m_blockIndex, &m_outBuffer,
                       &m_outBufferSize, &offset, &size, &m_allocCache.vt, &m_allocBudget.vt);
    if (result != SZ_OK) {
        // The SDK keeps a block that failed to decode as if it were good, so
        // that the next entry of the block would come from garbage: drop it.
        dropCache();
        return result;
    }
    if (size == 0) {
        // An empty entry yields an empty buffer without touching the cache.
        bytes.clear();
    } else if (offset == 0 && size == m_cache.size()) {
        // No other entry shares the block: hand it over whole.
        bytes = std::move(m_cache);
        // The moved-from cache is reset to a known empty state and m_outBuffer is nulled.
        // dropCache's free then receives null and only clears the block index and size.
        m_cache = ByteBuffer();
        m_outBuffer = nullptr;
        dropCache();
    } else {
        try {
            // The block stays cached for its other entries. In a block holding entries of 100 and
            // 50 bytes, the second is copied from offset 100 for 50 bytes.
            bytes.assign(m_outBuffer + offset, m_outBuffer + offset + size);
        } catch (const std::bad_alloc&) {
            // Only an allocation failure can escape assign here, and it becomes the SDK's memory
            // error code.
            return SZ_ERROR_MEM;
        }
    }
    return SZ_OK;
}

std::string ZipFile7Zip::reason(int code) const {
    // The archive size for messages, shown as 0 when unknown.
    const std::string archive = std::to_string(m_adapter.size > 0 ? m_adapter.size : 0);
    switch (code) {
        case SZ_ERROR_DATA:
            return "damaged data";
        case SZ_ERROR_MEM:
            if (!m_refused) return "out of memory";
            // A refusal above the per-request limit is told apart from one that only broke the
            // opening budget, whose limit is m_liveLimit.
            if (m_refused > m_requestLimit)
                return "it claims " + std::to_string(m_refused) + " bytes, more than the " +
                       std::to_string(m_requestLimit) + " an archive of " + archive +
                       " bytes may ask for at once";
            return "its header claims " + std::to_string(m_refused) + " bytes more, past the " +
                   std::to_string(m_liveLimit) + " an archive of " + archive +
                   " bytes may take to open";
        case SZ_ERROR_CRC:
            return "CRC mismatch";
        case SZ_ERROR_UNSUPPORTED:
            // The SDK answers so for values beyond its limits too, which only
            // a damaged header holds.
            return "a damaged header, or a method or version this reader does not support";
        case SZ_ERROR_PARAM:
            return "bad parameter";
        case SZ_ERROR_INPUT_EOF:
            return "unexpected end of data";
        case SZ_ERROR_OUTPUT_EOF:
            return "output overflow";
        case SZ_ERROR_READ:
            return "read error";
        case SZ_ERROR_ARCHIVE:
            return "damaged archive";
        case SZ_ERROR_NO_ARCHIVE:
            return "not a 7z archive";
        default:
            return "decoder failure";
    }
}

}  // namespace io
