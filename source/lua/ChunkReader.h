#pragma once

#include <lua.h>

#include <cstddef>
#include <exception>

namespace io {
class InputStream;
}

namespace lua {

// Feeds a stream to the compiler block by block. Exceptions of the stream are
// kept and thrown again once the compiler has returned: none may cross it.
// Precompiled chunks are not fed at all: the interpreter trusts them blindly.
struct ChunkReader {
    enum { BLOCK_SIZE = 2048 };

    io::InputStream& stream;
    int remaining;
    // With a limit, a text longer than that ends there, with tooLarge set.
    size_t limit;
    size_t total = 0;
    bool tooLarge = false;
    bool first = true;
    bool binary = false;
    std::exception_ptr failure;
    char buffer[BLOCK_SIZE];

    explicit ChunkReader(io::InputStream& in, size_t limit = 0);

    // The lua_Reader.
    static const char* read(lua_State*, void* data, size_t* size);
};

}  // namespace lua
