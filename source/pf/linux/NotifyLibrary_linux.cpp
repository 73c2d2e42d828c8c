#include "NotifyLibrary_linux.h"

#include <lang/SharedLibrary.h>

namespace pf {

namespace {

struct Loaded {
    NotifyLibrary library;
    std::string error;
};

Loaded load() {
    Loaded loaded;
    lang::SharedLibrary library("libnotify", {"libnotify.so.4"});
#define KB_RESOLVE(name) library.resolve(loaded.library.name, #name);
    KB_NOTIFY_FUNCTIONS(KB_RESOLVE)
#undef KB_RESOLVE
    loaded.error = library.error();
    return loaded;
}

}  // namespace

const NotifyLibrary* NotifyLibrary::get(std::string* why) {
    static const Loaded loaded = load();
    if (!loaded.error.empty() && why) *why = loaded.error;
    return loaded.error.empty() ? &loaded.library : nullptr;
}

}  // namespace pf
