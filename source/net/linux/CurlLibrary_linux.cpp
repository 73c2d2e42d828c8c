/*
 * Fills a CurlLibrary with every function KB_CURL_FUNCTIONS names, each resolved by its own name;
 * the function-local static is built on the first call only, and later calls reuse it.
 */
#include "CurlLibrary_linux.h"

#include <lang/SharedLibrary.h>

namespace net {

const CurlLibrary* CurlLibrary::get(std::string* why) {
    // libcurl 4's soname, as libcurl4-openssl-dev links it.
    static const lang::LoadedFunctions<CurlLibrary> loaded(
        "libcurl", {"libcurl.so.4"}, [](lang::SharedLibrary& library, CurlLibrary& functions) {
#define KB_RESOLVE(name) library.resolve(functions.name, #name);
            KB_CURL_FUNCTIONS(KB_RESOLVE)
#undef KB_RESOLVE
        });
    return loaded.get(why);
}

}  // namespace net
