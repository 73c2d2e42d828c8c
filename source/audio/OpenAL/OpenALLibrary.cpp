/*
 * Loads OpenAL's shared library at most once per process and fills one OpenALLibrary with every
 * function KB_OPENAL_FUNCTIONS lists, resolved by name.
 */
#include <audio/OpenAL/OpenALLibrary.h>

#include <lang/SharedLibrary.h>

namespace audio {

const OpenALLibrary* OpenALLibrary::get(std::string* why) {
    // OpenAL Soft's soname, as libopenal-dev links it.
    static const lang::LoadedFunctions<OpenALLibrary> loaded(
        "OpenAL", {"libopenal.so.1"}, [](lang::SharedLibrary& library, OpenALLibrary& functions) {
#define KB_RESOLVE(name) library.resolve(functions.name, #name);
            KB_OPENAL_FUNCTIONS(KB_RESOLVE)
#undef KB_RESOLVE
        });
    // The static above is built on the first call only, so every later call shares its outcome.
    return loaded.get(why);
}

}  // namespace audio
