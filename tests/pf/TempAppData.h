/*
 * Makes a temporary folder and points the io library's app-data path at it for the object's
 * lifetime. On destruction it points the path back at "." and deletes the folder. write and read
 * are small helpers for files in it.
 */
#pragma once

#include <io/detail.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace pftest {

// A fresh app-data folder for one test, the process's while it lives.
class TempAppData {
public:
    TempAppData() {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/pf-XXXXXX";
        // If mkdtemp fails, m_folder stays empty and the app-data path is set to the empty string.
        if (mkdtemp(&pattern[0])) m_folder = pattern;
        io::detail::setAppdataPath(m_folder);
    }
    ~TempAppData() {
        io::detail::setAppdataPath(".");
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    TempAppData(const TempAppData&) = delete;
    TempAppData& operator=(const TempAppData&) = delete;

    const std::string& folder() const { return m_folder; }
    std::string path(const std::string& name) const { return m_folder + "/" + name; }

    void write(const std::string& name, const std::string& text) const {
        // The stream is a temporary, so it is flushed and closed at the end of this statement; an
        // existing file is truncated.
        std::ofstream(path(name)) << text;
    }
    // Empty when the file is missing.
    std::string read(const std::string& name) const {
        std::ifstream in(path(name));
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::string m_folder;
};

}  // namespace pftest
