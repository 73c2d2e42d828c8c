/*
 * Moves a file that could not be read out of the way, to a name stamped with the UTC time, so that
 * the next save does not replace it. It returns true when the rename succeeded and logs either
 * way.
 */
#include <io/detail.h>

#include <lang/log.h>

#include <sys/stat.h>
#include <cstdio>
#include <ctime>

namespace io {
namespace detail {

bool keepAside(const std::string& path, const std::string& what) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof(stamp), "%Y%m%dT%H%M%SZ", &utc);
    std::string aside = path + ".unreadable-" + stamp;
    struct stat info;
    // When a name is taken, -2, -3 and so on are added after the stamp until lstat finds nothing
    // there.
    for (int n = 2; ::lstat(aside.c_str(), &info) == 0; ++n)
        aside = path + ".unreadable-" + stamp + "-" + std::to_string(n);
    if (std::rename(path.c_str(), aside.c_str()) == 0) {
        lang::log::log("io", __FILE__, __func__, __LINE__, lang::log::WARNING,
                       "The unreadable %s %s is kept as %s", what.c_str(), path.c_str(),
                       aside.c_str());
        return true;
    }
    lang::log::log("io", __FILE__, __func__, __LINE__, lang::log::ERROR,
                   "The unreadable %s %s could not be kept aside: the next save replaces it",
                   what.c_str(), path.c_str());
    return false;
}

}  // namespace detail
}  // namespace io
