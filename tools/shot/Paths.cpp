#include "Paths.h"

#include <lang/string.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace shot {

namespace {

std::string workingFolder() {
    // As the shell that started the tool names it ($PWD, links and all), as
    // the paths it was given were made, when that is this folder.
    const char* shell = std::getenv("PWD");
    struct stat named, here;
    if (shell && shell[0] == '/' && stat(shell, &named) == 0 && stat(".", &here) == 0 &&
        named.st_dev == here.st_dev && named.st_ino == here.st_ino)
        return shell;
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof(buffer)) ? buffer : "";
}

}  // namespace

std::string shownPath(const std::string& path) {
    const std::string folder = workingFolder() + "/";
    return folder.size() > 1 && lang::string::startsWith(path, folder) ? path.substr(folder.size())
                                                                       : path;
}

std::string absolutePath(const std::string& path) {
    return !path.empty() && path[0] == '/' ? path : workingFolder() + "/" + path;
}

}  // namespace shot
