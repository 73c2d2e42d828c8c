#include <io/IOException.h>
#include <io/PathName.h>
#include <io/detail.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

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

// The segments of a name with "." and empty ones dropped and each ".." taking
// the one before it away, as the system resolves them (a ".." at the end
// too). False when a ".." finds nothing left to take away.
bool walk(const std::string& name, std::vector<std::string>& segments) {
    segments.clear();
    for (size_t start = 0; start <= name.size();) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        const std::string segment = name.substr(start, end - start);
        if (segment == "..") {
            if (segments.empty()) return false;
            segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    return true;
}

// The root as the system resolves it: absolute or not, and its segments (a
// relative root may begin with ".." segments, which stay).
struct Root {
    bool absolute;
    std::vector<std::string> segments;
};

Root resolve(const std::string& root) {
    Root r;
    r.absolute = !root.empty() && (root[0] == '/' || root[0] == '\\');
    for (size_t start = 0; start <= root.size();) {
        size_t end = root.find_first_of("/\\", start);
        if (end == std::string::npos) end = root.size();
        const std::string segment = root.substr(start, end - start);
        if (segment == "..") {
            if (!r.segments.empty() && r.segments.back() != "..")
                r.segments.pop_back();
            else if (!r.absolute)
                r.segments.push_back(segment);
        } else if (!segment.empty() && segment != ".") {
            r.segments.push_back(segment);
        }
        start = end + 1;
    }
    return r;
}

}  // namespace

bool climbsOut(const std::string& name) {
    std::vector<std::string> segments;
    return !walk(name, segments);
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

std::string userFolder(const char* variable, const std::string& underHome) {
    // A relative value does not count.
    const char* folder = std::getenv(variable);
    if (folder && folder[0] == '/') return folder;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/" + underHome;
    return std::string();
}

std::string rootPath(const std::string& root, const std::string& name) {
    // The path is built from the resolved segments, so that nothing the name
    // holds (leading slashes, backslashes, "." and "..") can take it out of
    // the root, and then checked once more as the system would resolve it.
    std::vector<std::string> segments;
    const Root base = resolve(root);
    std::string inside;
    bool ok = walk(name, segments);
    for (const std::string& segment : segments) inside += (inside.empty() ? "" : "/") + segment;
    std::string path;
    if (ok) {
        const std::string folder = root.empty() ? std::string(".") : root;
        path = inside.empty() ? PathName(folder).path() : PathName(folder, inside).path();
        const Root resolved = resolve(path);
        ok = resolved.absolute == base.absolute &&
             resolved.segments.size() == base.segments.size() + segments.size() &&
             std::equal(base.segments.begin(), base.segments.end(), resolved.segments.begin());
    }
    if (!ok)
        throw IOException(lang::Format("Invalid file name {0}: it leads outside the folder {1}",
                                       name, root.empty() ? std::string(".") : root));
    return path;
}

}  // namespace detail
}  // namespace io
