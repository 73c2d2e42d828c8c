#pragma once

// A folder of the fuzz target's own for the files its inputs make, removed at
// exit. It is made in memory (/dev/shm) where the system has such a place:
// the runtime syncs every file it saves, which on a disk costs more than a
// whole input.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fuzzfolder {

inline std::string make(const char* name) {
    static std::vector<std::string> s_made;
    std::error_code error;
    std::string base = "/dev/shm";
    if (!std::filesystem::is_directory(base, error) || access(base.c_str(), W_OK) != 0)
        base = std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/" + name + "-XXXXXX";
    if (!mkdtemp(&pattern[0])) {
        std::perror("mkdtemp");
        std::abort();
    }
    if (s_made.empty())
        std::atexit([] {
            std::error_code ignored;
            for (const std::string& folder : s_made) std::filesystem::remove_all(folder, ignored);
        });
    s_made.push_back(pattern);
    return pattern;
}

}  // namespace fuzzfolder
