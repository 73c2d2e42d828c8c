/*
 * Loads libnotify by its soname on the first call and fills each NotifyLibrary function pointer by
 * name, from the list that KB_NOTIFY_FUNCTIONS spells out.
 */
#include "NotifyLibrary_linux.h"

#include <lang/SharedLibrary.h>

namespace pf {

const NotifyLibrary* NotifyLibrary::get(std::string* why) {
    // libnotify 4's soname, as libnotify-dev links it.
    static const lang::LoadedFunctions<NotifyLibrary> loaded(
        "libnotify", {"libnotify.so.4"},
        [](lang::SharedLibrary& library, NotifyLibrary& functions) {
#define KB_RESOLVE(name) library.resolve(functions.name, #name);
            KB_NOTIFY_FUNCTIONS(KB_RESOLVE)
#undef KB_RESOLVE
        });
    return loaded.get(why);
}

}  // namespace pf
