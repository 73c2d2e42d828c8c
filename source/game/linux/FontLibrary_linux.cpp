/*
 * Loads both font libraries once and fills a FontLibrary table with every function listed in
 * KB_FONT_FUNCTIONS.
 */
#include "FontLibrary_linux.h"

#include <lang/SharedLibrary.h>

namespace game {

const FontLibrary* FontLibrary::get(std::string* why) {
    // The sonames libfontconfig1-dev and libfreetype-dev link.
    static const lang::LoadedFunctions<FontLibrary> loaded(
        "system fonts", {"libfontconfig.so.1", "libfreetype.so.6"},
        [](lang::SharedLibrary& library, FontLibrary& functions) {
// #name gives the symbol's own name as the string to resolve.
#define KB_RESOLVE(name) library.resolve(functions.name, #name);
            KB_FONT_FUNCTIONS(KB_RESOLVE)
#undef KB_RESOLVE
        });
    return loaded.get(why);
}

}  // namespace game
