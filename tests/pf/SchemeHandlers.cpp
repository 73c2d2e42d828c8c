/*
 * Sets up a private XDG data and config tree in which each requested URL scheme has a desktop
 * entry whose command is the test's URL handler program, plus a mimeinfo.cache that maps the
 * scheme to that entry. install keeps one instance for the life of the process, so later calls
 * return it whatever schemes they pass. The handler gets a marker path of its scheme as first
 * argument. waitForArguments polls that file and reset deletes it, so a test can wait for the next
 * launch.
 */
#include "SchemeHandlers.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace pftest {

namespace {

void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

SchemeHandlers& SchemeHandlers::install(const std::vector<std::string>& schemes) {
    // A function-local static: it is built on the first call only, its schemes are fixed from then
    // on, and its destructor removes the folder at program exit.
    static SchemeHandlers handlers(schemes);
    return handlers;
}

SchemeHandlers::SchemeHandlers(const std::vector<std::string>& schemes) {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/schemes-XXXXXX";
    if (!mkdtemp(&pattern[0])) throw std::runtime_error("cannot make a temporary folder");
    m_folder = pattern;
    const std::filesystem::path data = std::filesystem::path(m_folder) / "data";
    const std::filesystem::path applications = data / "applications";
    std::filesystem::create_directories(applications);
    std::filesystem::create_directories(std::filesystem::path(m_folder) / "config");
    std::string cache = "[MIME Cache]\n";
    for (const std::string& scheme : schemes) {
        const std::string id = "kbtest-" + scheme + ".desktop";
        // Exec puts the marker file first and %u, the URL being opened, after it, so the handler
        // writes the URL as the marker's first line.
        writeFile(applications / id, "[Desktop Entry]\nType=Application\nName=Handler of " +
                                         scheme + "\nExec=" KB_URL_HANDLER " " + markerOf(scheme) +
                                         " %u\nMimeType=x-scheme-handler/" + scheme +
                                         ";\nNoDisplay=true\n");
        cache += "x-scheme-handler/" + scheme + "=" + id + ";\n";
    }
    // What installing a program leaves for the desktop to find its schemes.
    writeFile(applications / "mimeinfo.cache", cache);
    // Both the user and system data folders point at the same place, so handlers installed on the
    // machine are not found; an empty config folder replaces the user's own.
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_DATA_DIRS", data.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (std::filesystem::path(m_folder) / "config").c_str(), 1);
}

SchemeHandlers::~SchemeHandlers() {
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

std::string SchemeHandlers::markerOf(const std::string& scheme) const {
    return m_folder + "/" + scheme + ".started";
}

std::string SchemeHandlers::waitForArguments(const std::string& scheme) const {
    // About ten seconds: 1000 tries 10 ms apart. The handler renames a finished temporary file
    // into place, so a marker that opens is already complete.
    for (int i = 0; i < 1000; ++i) {
        std::ifstream in(markerOf(scheme));
        if (in) {
            std::ostringstream text;
            text << in.rdbuf();
            return text.str();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::string();
}

void SchemeHandlers::reset(const std::string& scheme) const {
    // Removing a marker that does not exist just returns false, so reset before any launch is
    // harmless.
    std::filesystem::remove(markerOf(scheme));
}

}  // namespace pftest
