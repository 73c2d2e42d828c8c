#include "Etc1Library_linux.h"

#include <lang/SharedLibrary.h>

namespace gr {

const Etc1Library* Etc1Library::get(std::string* why) {
    // Debian installs it outside the loader's search path: by its full path.
    static const lang::LoadedFunctions<Etc1Library> loaded(
        "ETC1 decoding", {KB_ETC1_LIBRARY},
        [](lang::SharedLibrary& library, Etc1Library& functions) {
            library.resolve(functions.etc1_decode_image, "etc1_decode_image");
        });
    return loaded.get(why);
}

}  // namespace gr
