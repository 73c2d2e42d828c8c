#pragma once

#include "ZipFile.h"

extern "C" {
#include <7z.h>
#include <7zTypes.h>
}

namespace io {

// 7z archives through the LZMA SDK's decoder. The last decoded solid block is
// kept, so the entries of one block are decoded once; an entry that fills a
// block alone takes the block's bytes over instead of copying them.
//
// Every byte the SDK or the block cache asks for rests on the header's word,
// so it is bounded by what the archive holds (S its size): no single request
// may pass max(64 MB, S), and while the header is read all requests together
// may not pass max(16 MB, 16 S). A valid game archive (one Lua file of a few
// hundred kilobytes) stays far below both; a header that claims more is
// refused, and the error says what it claimed.
class ZipFile7Zip : public ZipFile {
public:
    ZipFile7Zip();
    ~ZipFile7Zip() override;
    ZipFile7Zip(const ZipFile7Zip&) = delete;
    ZipFile7Zip& operator=(const ZipFile7Zip&) = delete;

    int open(InputStream& source) override;
    int readHeader(std::vector<std::string>& names) override;
    int extract(int index, ByteBuffer& bytes) override;
    std::string reason(int code) const override;

private:
    // The SDK reads the source through this; vt must stay the first member.
    struct Adapter {
        ISeekInStream vt;
        InputStream* source;
        Int64 position;
        Int64 size;
    };

    // The allocators handed to the SDK: one that keeps to the budget, and
    // one for the block cache, which lives in m_cache so that it can be
    // handed on; vt must stay the first member.
    struct Allocator {
        ISzAlloc vt;
        ZipFile7Zip* owner;
    };

    static void* budgetAlloc(ISzAllocPtr p, size_t size);
    static void budgetFree(ISzAllocPtr p, void* address);
    static void* cacheAlloc(ISzAllocPtr p, size_t size);
    static void cacheFree(ISzAllocPtr p, void* address);
    // False, with the claim kept for the message, when a request of this
    // size would pass the budget.
    bool allowed(size_t size);
    static SRes adapterRead(ISeekInStreamPtr p, void* buffer, size_t* size);
    static SRes adapterSeek(ISeekInStreamPtr p, Int64* position, ESzSeek origin);
    void dropCache();

    Allocator m_allocBudget;
    Allocator m_allocCache;
    // The budget: the largest single request, the limit of all live ones
    // (none while entries are extracted), the live bytes, and the first
    // request refused since the last open or extraction (0: none).
    size_t m_requestLimit;
    size_t m_liveLimit;
    size_t m_live;
    size_t m_refused;
    bool m_opening;
    Adapter m_adapter;
    CLookToRead2 m_look;
    std::vector<Byte> m_lookBuffer;
    CSzArEx m_db;
    std::vector<UInt16> m_name;
    // The archive's file number of each entry (directories are left out).
    std::vector<UInt32> m_files;
    ByteBuffer m_cache;
    UInt32 m_blockIndex;
    Byte* m_outBuffer;
    size_t m_outBufferSize;
};

}  // namespace io
