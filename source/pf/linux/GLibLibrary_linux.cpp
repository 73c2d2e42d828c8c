/*
 * Loads the three GLib libraries once and resolves every listed function into one static table. A
 * flag records a successful load, so loaded() can answer without loading anything.
 */
#include "GLibLibrary_linux.h"

#include <lang/SharedLibrary.h>

#include <atomic>

namespace pf {

namespace {

std::atomic<bool> s_loaded{false};

}  // namespace

const GLibLibrary* GLibLibrary::get(std::string* why) {
    // GLib 2's sonames, as libglib2.0-dev links them.
    static const lang::LoadedFunctions<GLibLibrary> loaded(
        "GLib", {"libglib-2.0.so.0", "libgobject-2.0.so.0", "libgio-2.0.so.0"},
        [](lang::SharedLibrary& library, GLibLibrary& functions) {
#define KB_RESOLVE(name) library.resolve(functions.name, #name);
            KB_GLIB_FUNCTIONS(KB_RESOLVE)
#undef KB_RESOLVE
        });
    const GLibLibrary* functions = loaded.get(why);
    // The flag is set only on success, so a failed load leaves loaded() false.
    if (functions) s_loaded = true;
    return functions;
}

bool GLibLibrary::loaded() {
    return s_loaded;
}

}  // namespace pf
