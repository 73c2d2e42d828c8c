/*
 * Feeds lua_load the stream in blocks of at most BLOCK_SIZE bytes, and ends the load by returning
 * null when the stream is exhausted or throws, when the size limit is passed, or when the text
 * starts with the precompiled-chunk signature; the flags left on the reader tell the caller which
 * case ended it.
 */
#include "ChunkReader.h"

#include <io/InputStream.h>

#include <algorithm>

namespace lua {

ChunkReader::ChunkReader(io::InputStream& in, size_t maxSize)
    : stream(in), remaining(in.available()), limit(maxSize) {}

const char* ChunkReader::read(lua_State*, void* data, size_t* size) {
    ChunkReader* reader = static_cast<ChunkReader*>(data);
    *size = 0;
    if (reader->remaining == 0 || reader->binary || reader->failure || reader->tooLarge)
        return nullptr;
    // A negative remaining, meaning available() gave no size, reads full blocks until a read
    // returns nothing; remaining 5000 reads 2048, 2048, then 904.
    int wanted = reader->remaining > 0 ? std::min<int>(reader->remaining, BLOCK_SIZE) : BLOCK_SIZE;
    int count = 0;
    try {
        count = reader->stream.read(reader->buffer, wanted);
    } catch (...) {
        // The exception is kept, not thrown, because it must not unwind through lua_load; the
        // caller rethrows it.
        reader->failure = std::current_exception();
        return nullptr;
    }
    if (count <= 0) {
        reader->remaining = 0;
        return nullptr;
    }
    if (reader->remaining > 0) reader->remaining -= std::min(count, reader->remaining);
    reader->total += static_cast<size_t>(count);
    // With limit 3000, the second 2048-byte block brings total to 4096 and ends the load.
    if (reader->limit > 0 && reader->total > reader->limit) {
        reader->tooLarge = true;
        return nullptr;
    }
    if (reader->first && reader->buffer[0] == LUA_SIGNATURE[0]) {
        reader->binary = true;
        return nullptr;
    }
    reader->first = false;
    *size = static_cast<size_t>(count);
    return reader->buffer;
}

}  // namespace lua
