#include "SDLLibrary.h"

#include <lang/SharedLibrary.h>

namespace framework {

namespace {

struct Loaded {
    SDLLibrary library;
    std::string error;
};

Loaded load() {
    Loaded loaded;
    // SDL 2's stable soname, as libsdl2-dev links it.
    lang::SharedLibrary library("SDL", {"libSDL2-2.0.so.0"});
#define KB_RESOLVE(name) library.resolve(loaded.library.name, "SDL_" #name);
    KB_SDL_FUNCTIONS(KB_RESOLVE)
    KB_RESOLVE(GetWindowWMInfo)
#undef KB_RESOLVE
    loaded.error = library.error();
    return loaded;
}

}  // namespace

const SDLLibrary* SDLLibrary::get(std::string* why) {
    static const Loaded loaded = load();
    if (!loaded.error.empty() && why) *why = loaded.error;
    return loaded.error.empty() ? &loaded.library : nullptr;
}

}  // namespace framework
