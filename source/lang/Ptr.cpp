#include <lang/Ptr.h>
#include <lang/log.h>

#include <cstdio>
#include <cstdlib>

namespace lang {
namespace detail {

void ptrAssertionFailed() {
    // The text names the place the way the tools that read crash logs expect.
    static const char* const kText =
        "Assertion failed: (m_ptr), function operator->, file include/lang/Ptr, line 138.";
    static thread_local bool s_inside = false;
    if (!s_inside) {
        // A listener that trips over an empty Ptr itself must not recurse.
        s_inside = true;
        log::log("Assert", __FILE__, "operator->", 138, log::ERROR, "%s", kText);
    }
    std::fprintf(stderr, "%s\n", kText);
    std::fflush(stderr);
    std::abort();
}

}  // namespace detail
}  // namespace lang
