/*
 * Reads, writes and names whole files in the app-data folder. A read first stats the path so that
 * a missing file returns false, then hands the path to the regular-file reader. A write goes
 * through the app-data output stream, and any exception from it is logged instead of thrown.
 */
#include "AppDataFile_linux.h"

#include <io/AppDataOutputStream.h>
#include <io/PathName.h>
#include <io/detail.h>
#include <lang/log.h>

#include <sys/stat.h>

#include <cerrno>
#include <exception>

namespace pf {

std::string appDataFilePath(const std::string& name) {
    return io::PathName(io::detail::appdataPath(), name).path();
}

bool readAppDataFile(const std::string& name, const io::FileKind& kind, std::string* text,
                     struct stat* info) {
    const std::string path = io::detail::rootPath(io::detail::appdataPath(), name);
    struct stat st;
    // Only ENOENT counts as absent. A stat that fails for any other reason still goes on to the
    // read, which reports the problem itself.
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return false;
    *text = io::readRegularFile(path, kind, info);
    return true;
}

void writeAppDataFile(const std::string& name, const std::string& text) {
    try {
        io::AppDataOutputStream out(name);
        out.write(text.data(), static_cast<int>(text.size()));
    } catch (const std::exception& e) {
        lang::log::log("pf", __FILE__, __func__, __LINE__, lang::log::ERROR, "%s", e.what());
    }
}

}  // namespace pf
