#include "WebKitLibrary_linux.h"

#include <lang/SharedLibrary.h>

namespace pf {

const WebKitLibrary* WebKitLibrary::get(std::string* why) {
    // WebKitGTK 4.1's soname; GTK, GDK, JavaScriptCore and cairo come with it.
    static const lang::LoadedFunctions<WebKitLibrary> loaded(
        "WebKitGTK", {"libwebkit2gtk-4.1.so.0"},
        [](lang::SharedLibrary& library, WebKitLibrary& functions) {
#define KB_RESOLVE(name) library.resolve(functions.name, #name);
            KB_WEBKIT_FUNCTIONS(KB_RESOLVE)
#undef KB_RESOLVE
        });
    return loaded.get(why);
}

}  // namespace pf
