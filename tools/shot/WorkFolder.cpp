/*
 * Makes a private temporary folder when constructed and removes it, with everything in it, on
 * remove or destruction. write puts a file there and turns any failure into Refused.
 */
#include "WorkFolder.h"

#include "Refused.h"
#include "Signals.h"

#include <io/detail.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace shot {

WorkFolder::WorkFolder() {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    const std::string parent = tmp && *tmp ? tmp : "/tmp";
    std::string pattern = parent + "/keep-shot.XXXXXX";
    if (!mkdtemp(&pattern[0]))
        throw Refused("The temporary folder " + parent + " cannot be written (" +
                      std::strerror(errno) + "); nothing was kept.");
    m_path = pattern;
}

WorkFolder::~WorkFolder() {
    remove();
}

std::string WorkFolder::write(const std::string& name, const std::string& text) const {
    const std::string path = *this / name;
    try {
        io::detail::replaceFile(path, text.data(), text.size());
    } catch (const std::exception& e) {
        // The status is 128 plus the signal that came, else 1.
        throw Refused(std::string(e.what()) + "; nothing was kept.", signals::refusedStatus());
    }
    return path;
}

void WorkFolder::remove() {
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    // Clearing the path turns later calls, including the destructor's, into nothing.
    m_path.clear();
}

}  // namespace shot
