#pragma once

// A bundle for the benchmarks in a fresh temporary folder: a new key file and
// Lua files packed the way the game reads them. The game's bundle, app-data
// and key-file settings point there afterwards.

#include "CipherKeys.h"

#include <string>
#include <utility>
#include <vector>

struct BenchBundle {
    std::string root;
    CipherKeys keys;
};

// Each file is a bundle-relative name and its Lua text.
BenchBundle makeBenchBundle(const std::vector<std::pair<std::string, std::string>>& files);
