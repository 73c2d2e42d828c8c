#include "WebKitLibrary_linux.h"

#include <lang/SharedLibrary.h>

namespace pf {

namespace {

struct Loaded {
    WebKitLibrary library;
    std::string error;
};

Loaded load() {
    Loaded loaded;
    // WebKitGTK 4.1's soname; GTK, GDK, JavaScriptCore and cairo come with it.
    lang::SharedLibrary library("WebKitGTK", {"libwebkit2gtk-4.1.so.0"});
#define KB_RESOLVE(name) library.resolve(loaded.library.name, #name);
    KB_WEBKIT_FUNCTIONS(KB_RESOLVE)
#undef KB_RESOLVE
    loaded.error = library.error();
    return loaded;
}

}  // namespace

const WebKitLibrary* WebKitLibrary::get(std::string* why) {
    static const Loaded loaded = load();
    if (!loaded.error.empty() && why) *why = loaded.error;
    return loaded.error.empty() ? &loaded.library : nullptr;
}

}  // namespace pf
