#include "CurlLibrary_linux.h"

#include <lang/SharedLibrary.h>

namespace net {

namespace {

struct Loaded {
    CurlLibrary library;
    std::string error;
};

Loaded load() {
    Loaded loaded;
    lang::SharedLibrary library("libcurl", {"libcurl.so.4"});
#define KB_RESOLVE(name) library.resolve(loaded.library.name, #name);
    KB_CURL_FUNCTIONS(KB_RESOLVE)
#undef KB_RESOLVE
    loaded.error = library.error();
    return loaded;
}

}  // namespace

const CurlLibrary* CurlLibrary::get(std::string* why) {
    static const Loaded loaded = load();
    if (!loaded.error.empty() && why) *why = loaded.error;
    return loaded.error.empty() ? &loaded.library : nullptr;
}

}  // namespace net
