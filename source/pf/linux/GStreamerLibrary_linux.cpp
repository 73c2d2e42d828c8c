#include "GStreamerLibrary_linux.h"

#include <lang/SharedLibrary.h>

namespace pf {

const GStreamerLibrary* GStreamerLibrary::get(std::string* why) {
    // The app and video libraries; GStreamer's core and base come with them.
    static const lang::LoadedFunctions<GStreamerLibrary> loaded(
        "GStreamer", {"libgstapp-1.0.so.0", "libgstvideo-1.0.so.0"},
        [](lang::SharedLibrary& library, GStreamerLibrary& functions) {
#define KB_RESOLVE(name) library.resolve(functions.name, #name);
            KB_GSTREAMER_FUNCTIONS(KB_RESOLVE)
#undef KB_RESOLVE
        });
    return loaded.get(why);
}

}  // namespace pf
