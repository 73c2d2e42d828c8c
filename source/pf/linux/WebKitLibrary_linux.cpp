#include "WebKitLibrary_linux.h"

#include <dlfcn.h>

namespace pf {

namespace {

// WebKitGTK 4.1's soname, as libwebkit2gtk-4.1-dev links it; GTK, GDK,
// JavaScriptCore and cairo come with it and are searched through its handle.
const char* const kLibrary = "libwebkit2gtk-4.1.so.0";

struct Loaded {
    WebKitLibrary library;
    bool ok = false;
    std::string error;
};

Loaded load() {
    Loaded loaded;
    // Kept for the process: the toolkit's threads and types outlive any view.
    void* handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = dlerror();
        loaded.error = std::string("WebKitGTK cannot be loaded: ") + (error ? error : kLibrary);
        return loaded;
    }
#define KB_WEBKIT_RESOLVE(name)                                                                  \
    loaded.library.name = reinterpret_cast<decltype(loaded.library.name)>(dlsym(handle, #name)); \
    if (!loaded.library.name) {                                                                  \
        loaded.error = std::string(kLibrary) + " and its libraries have no " #name;              \
        return loaded;                                                                           \
    }
    KB_WEBKIT_FUNCTIONS(KB_WEBKIT_RESOLVE)
#undef KB_WEBKIT_RESOLVE
    loaded.ok = true;
    return loaded;
}

}  // namespace

const WebKitLibrary* WebKitLibrary::get(std::string* why) {
    static const Loaded loaded = load();
    if (!loaded.ok && why) *why = loaded.error;
    return loaded.ok ? &loaded.library : nullptr;
}

}  // namespace pf
