#pragma once

// An app-data folder of the fuzz target's own, made on first use and removed
// at exit; each input is written into it as one file.

#include <io/detail.h>

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace pffuzz {

class AppDataFolder {
public:
    AppDataFolder() {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/pffuzz-XXXXXX";
        if (!mkdtemp(&pattern[0])) {
            std::perror("mkdtemp");
            std::abort();
        }
        s_folder = pattern;
        std::atexit(remove);
        io::detail::setAppdataPath(s_folder);
    }

    void write(const char* name, const uint8_t* data, size_t size) const {
        std::ofstream out(s_folder + "/" + name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    // Drops what an input left: the file, what was kept aside, temporaries.
    void clear() const {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(s_folder, ignored))
            std::filesystem::remove_all(entry.path(), ignored);
    }

private:
    static void remove() {
        std::error_code ignored;
        std::filesystem::remove_all(s_folder, ignored);
    }

    static inline std::string s_folder;
};

}  // namespace pffuzz
