// Writes the archive fuzz target's seeds that are made at build time into the
// folder given: 7z headers that claim counts and sizes at the reader's limits,
// and honest archives of the same make, each after the byte that picks 7z.
#include "HostileArchives.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <seed folder> <stamp file>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    std::vector<hostile::Archive> seeds = hostile::archives();
    seeds.push_back({"honest", hostile::copyArchive(5), false, ""});
    seeds.push_back({"honest-encoded-header", hostile::encodedHeaderArchive(0), false, ""});
    for (const hostile::Archive& seed : seeds) {
        std::ofstream out(folder + "/hostile-" + seed.name, std::ios::binary);
        out.put(0);
        out.write(reinterpret_cast<const char*>(seed.bytes.data()),
                  std::streamsize(seed.bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write the seeds to %s\n", folder.c_str());
            return 1;
        }
    }
    std::ofstream(argv[2]) << seeds.size() << " seeds\n";
    return 0;
}
