// Preloaded into the program: before main, the main thread's thread-local
// block of a library opened at run time is put 16 bytes past a 4 KiB
// boundary, where AddressSanitizer misreads such a block. The place is made,
// not waited for: the heap chunk there is freed just before the loader
// allocates the block, and without quarantine the block gets that chunk.

#include <dlfcn.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Reachable, so that they are no leak.
void* s_kept[4096];

__attribute__((constructor)) void placeThreadLocalBlock() {
    void* library = dlopen(KB_THREAD_LOCAL_BLOCK, RTLD_NOW);
    void* (*address)() =
        library ? reinterpret_cast<void* (*)()>(dlsym(library, "threadLocalBlockAddress"))
                : nullptr;
    if (!address) {
        std::fprintf(stderr, "placing: %s cannot be opened: %s\n", KB_THREAD_LOCAL_BLOCK,
                     dlerror());
        return;
    }
    // The block's size class, as the loader asks for it.
    std::uintptr_t place = 0;
    for (void*& chunk : s_kept) {
        chunk = std::malloc(32);
        if ((reinterpret_cast<std::uintptr_t>(chunk) & 4095) == 16) {
            place = reinterpret_cast<std::uintptr_t>(chunk);
            std::free(chunk);
            chunk = nullptr;
            break;
        }
    }
    const std::uintptr_t block = reinterpret_cast<std::uintptr_t>(address());
    if (place && block == place)
        std::fprintf(stderr, "placing: the thread-local block is at 0x%" PRIxPTR "\n", block);
    else
        std::fprintf(
            stderr, "placing: the thread-local block is at 0x%" PRIxPTR ", not at 0x%" PRIxPTR "\n",
            block, place);
}

}  // namespace
