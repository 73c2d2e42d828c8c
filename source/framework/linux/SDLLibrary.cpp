/*
 * Loads SDL on the first call to get and resolves each listed function by its SDL_ name into one
 * table that later calls share.
 */
#include "SDLLibrary.h"

#include <lang/SharedLibrary.h>

namespace framework {

const SDLLibrary* SDLLibrary::get(std::string* why) {
    // SDL 2's stable soname, as libsdl2-dev links it.
    static const lang::LoadedFunctions<SDLLibrary> loaded(
        "SDL", {"libSDL2-2.0.so.0"}, [](lang::SharedLibrary& library, SDLLibrary& functions) {
// CreateWindow, say, resolves SDL_CreateWindow.
#define KB_RESOLVE(name) library.resolve(functions.name, "SDL_" #name);
            KB_SDL_FUNCTIONS(KB_RESOLVE)
            KB_RESOLVE(GetWindowWMInfo)
#undef KB_RESOLVE
        });
    return loaded.get(why);
}

}  // namespace framework
