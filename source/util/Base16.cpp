#include <util/Base16.h>
#include <util/BaseN.h>

namespace util {

namespace {
// A constant array, so it is ready before any static constructor runs.
constexpr char s_alphabet[] = "0123456789ABCDEF";
}  // namespace

std::string Base16::encode(const std::string& bytes) {
    return BaseN<1, 2>::encode(bytes, s_alphabet);
}

}  // namespace util
