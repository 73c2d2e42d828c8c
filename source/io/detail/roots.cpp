#include "roots.h"

#include <io/IOException.h>
#include <io/PathName.h>
#include <io/detail.h>

namespace io {
namespace detail {

namespace {

std::string& bundleRoot() {
    static std::string root = ".";
    return root;
}

std::string& appdataRoot() {
    static std::string root = ".";
    return root;
}

}  // namespace

bool climbsOut(const std::string& name) {
    size_t start = !name.empty() && (name[0] == '/' || name[0] == '\\') ? 1 : 0;
    int depth = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        const std::string segment = name.substr(start, end - start);
        if (segment == "..") {
            if (--depth < 0) return true;
        } else if (!segment.empty() && segment != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return false;
}

std::string bundlePath() {
    return bundleRoot();
}
std::string appdataPath() {
    return appdataRoot();
}
void setBundlePath(const std::string& path) {
    bundleRoot() = path;
}
void setAppdataPath(const std::string& path) {
    appdataRoot() = path;
}

std::string rootPath(const std::string& root, const std::string& name) {
    if (climbsOut(name))
        throw IOException(
            lang::Format("Invalid file name {0}: it leads outside the folder {1}", name, root));
    // An empty root still keeps names relative (a leading slash must not make
    // them absolute).
    return PathName(root.empty() ? std::string(".") : root, name).path();
}

}  // namespace detail
}  // namespace io
