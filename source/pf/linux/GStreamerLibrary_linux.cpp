#include "GStreamerLibrary_linux.h"

#include <lang/SharedLibrary.h>

namespace pf {

namespace {

struct Loaded {
    GStreamerLibrary library;
    std::string error;
};

Loaded load() {
    Loaded loaded;
    // The app and video libraries; GStreamer's core and base come with them.
    lang::SharedLibrary library("GStreamer", {"libgstapp-1.0.so.0", "libgstvideo-1.0.so.0"});
#define KB_RESOLVE(name) library.resolve(loaded.library.name, #name);
    KB_GSTREAMER_FUNCTIONS(KB_RESOLVE)
#undef KB_RESOLVE
    loaded.error = library.error();
    return loaded;
}

}  // namespace

const GStreamerLibrary* GStreamerLibrary::get(std::string* why) {
    static const Loaded loaded = load();
    if (!loaded.error.empty() && why) *why = loaded.error;
    return loaded.error.empty() ? &loaded.library : nullptr;
}

}  // namespace pf
