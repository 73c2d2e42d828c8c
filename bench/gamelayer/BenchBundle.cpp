/*
 * Creates a temporary bundle folder with a fresh key file and each given Lua file packed and
 * enciphered on its own, then points the process-wide bundle, app-data and key-file settings
 * there. Calls made after it read from that folder.
 */
#include "BenchBundle.h"

#include "DallowmereKova.h"
#include "Packer.h"

#include <io/PathName.h>
#include <io/detail.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

BenchBundle makeBenchBundle(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/bench-XXXXXX";
    // mkdtemp fills in the XXXXXX inside the string's own buffer, so pattern becomes the folder's
    // name.
    if (!mkdtemp(&pattern[0])) throw std::runtime_error("no temporary folder");
    BenchBundle bundle{pattern, Packer::newKeys()};
    const std::string keyText = bundle.keys.toText();
    Packer::writeFile(bundle.root + "/keys.txt",
                      std::vector<unsigned char>(keyText.begin(), keyText.end()), true);
    for (const auto& file : files) {
        const std::string path = bundle.root + "/" + file.first;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // Each archive holds one entry, named by the file's last path component, enciphered with
        // the bundle key written to keys.txt above.
        Packer::writeFile(
            path, Packer::pack({{io::PathName(path).filename(), file.second}}, bundle.keys.bundle));
    }
    std::filesystem::create_directories(bundle.root + "/appdata");
    // These settings are global, so a later bundle replaces this one for the whole process.
    io::detail::setBundlePath(bundle.root);
    io::detail::setAppdataPath(bundle.root + "/appdata");
    DallowmereKova::setKeyFile(bundle.root + "/keys.txt");
    return bundle;
}
