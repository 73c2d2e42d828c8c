#pragma once

// An app-data folder of the fuzz target's own, made on first use and removed
// at exit; each input is written into it as one file.

#include "ScratchFolder.h"

#include <io/detail.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace pffuzz {

class AppDataFolder {
public:
    AppDataFolder() : m_folder(fuzzfolder::make("pffuzz")) { io::detail::setAppdataPath(m_folder); }

    void write(const char* name, const uint8_t* data, size_t size) const {
        std::ofstream out(m_folder + "/" + name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    // Drops what an input left: the file, what was kept aside, temporaries.
    void clear() const {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder, ignored))
            std::filesystem::remove_all(entry.path(), ignored);
    }

private:
    std::string m_folder;
};

}  // namespace pffuzz
