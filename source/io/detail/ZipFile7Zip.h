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

    // The SDK's allocator for the block cache, which lives in m_cache so that
    // it can be handed on; vt must stay the first member.
    struct CacheAllocator {
        ISzAlloc vt;
        ZipFile7Zip* owner;
    };

    static void* cacheAlloc(ISzAllocPtr p, size_t size);
    static void cacheFree(ISzAllocPtr p, void* address);
    static SRes adapterRead(ISeekInStreamPtr p, void* buffer, size_t* size);
    static SRes adapterSeek(ISeekInStreamPtr p, Int64* position, ESzSeek origin);
    void dropCache();

    ISzAlloc m_allocMain;
    ISzAlloc m_allocTemp;
    CacheAllocator m_allocCache;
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
