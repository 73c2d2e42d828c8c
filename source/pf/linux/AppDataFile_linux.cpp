#include "AppDataFile_linux.h"

#include <io/AppDataInputStream.h>
#include <io/AppDataOutputStream.h>
#include <io/PathName.h>
#include <io/detail.h>
#include <lang/log.h>

#include <sys/stat.h>

#include <exception>

namespace pf {

std::string appDataFilePath(const std::string& name) {
    return io::PathName(io::detail::appdataPath(), name).path();
}

bool readAppDataFile(const std::string& name, std::string* text) {
    struct stat st;
    if (stat(appDataFilePath(name).c_str(), &st) != 0) return false;
    io::AppDataInputStream in(name);
    text->clear();
    char buffer[4096];
    for (int n; (n = in.read(buffer, sizeof(buffer))) > 0;) text->append(buffer, n);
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
