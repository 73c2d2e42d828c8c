#include "GStreamerLibrary_linux.h"

#include <dlfcn.h>

namespace pf {

namespace {

// GStreamer 1.x's sonames, as the -dev packages link them; the core and base
// libraries come with the app and video ones and are searched through them.
const char* const kLibraries[] = {"libgstapp-1.0.so.0", "libgstvideo-1.0.so.0"};

struct Loaded {
    GStreamerLibrary library;
    bool ok = false;
    std::string error;
};

void* resolve(void* const* handles, const char* name) {
    for (size_t i = 0; i < sizeof(kLibraries) / sizeof(kLibraries[0]); ++i)
        if (void* address = dlsym(handles[i], name)) return address;
    return nullptr;
}

Loaded load() {
    Loaded loaded;
    void* handles[sizeof(kLibraries) / sizeof(kLibraries[0])];
    for (size_t i = 0; i < sizeof(kLibraries) / sizeof(kLibraries[0]); ++i) {
        // Kept for the process: GStreamer's threads and types outlive any video.
        handles[i] = dlopen(kLibraries[i], RTLD_NOW | RTLD_LOCAL);
        if (!handles[i]) {
            const char* error = dlerror();
            loaded.error =
                std::string("GStreamer cannot be loaded: ") + (error ? error : kLibraries[i]);
            return loaded;
        }
    }
#define KB_GSTREAMER_RESOLVE(name)                                                \
    loaded.library.name =                                                         \
        reinterpret_cast<decltype(loaded.library.name)>(resolve(handles, #name)); \
    if (!loaded.library.name) {                                                   \
        loaded.error = std::string("GStreamer's libraries have no ") + #name;     \
        return loaded;                                                            \
    }
    KB_GSTREAMER_FUNCTIONS(KB_GSTREAMER_RESOLVE)
#undef KB_GSTREAMER_RESOLVE
    loaded.ok = true;
    return loaded;
}

}  // namespace

const GStreamerLibrary* GStreamerLibrary::get(std::string* why) {
    static const Loaded loaded = load();
    if (!loaded.ok && why) *why = loaded.error;
    return loaded.ok ? &loaded.library : nullptr;
}

}  // namespace pf
