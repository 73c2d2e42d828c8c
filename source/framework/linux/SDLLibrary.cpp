#include "SDLLibrary.h"

#include <dlfcn.h>

namespace framework {

namespace {

// SDL 2's stable soname, as libsdl2-dev links it.
const char* const kLibrary = "libSDL2-2.0.so.0";

struct Loaded {
    SDLLibrary library;
    bool ok = false;
    std::string error;
};

Loaded load() {
    Loaded loaded;
    // Kept for the process: SDL's own threads may outlive any window.
    void* handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = dlerror();
        loaded.error = std::string("SDL cannot be loaded: ") + (error ? error : kLibrary);
        return loaded;
    }
#define KB_SDL_RESOLVE(name)                                                          \
    loaded.library.name =                                                             \
        reinterpret_cast<decltype(loaded.library.name)>(dlsym(handle, "SDL_" #name)); \
    if (!loaded.library.name) {                                                       \
        loaded.error = std::string(kLibrary) + " has no SDL_" #name;                  \
        return loaded;                                                                \
    }
    KB_SDL_FUNCTIONS(KB_SDL_RESOLVE)
    KB_SDL_RESOLVE(GetWindowWMInfo)
#undef KB_SDL_RESOLVE
    loaded.ok = true;
    return loaded;
}

}  // namespace

const SDLLibrary* SDLLibrary::get(std::string* why) {
    static const Loaded loaded = load();
    if (!loaded.ok && why) *why = loaded.error;
    return loaded.ok ? &loaded.library : nullptr;
}

}  // namespace framework
