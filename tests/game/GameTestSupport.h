#pragma once

// The resource tests' bundle (made at build time by the writers) and files
// written into its scratch folder by the tests themselves.

#include <cstdint>
#include <string>
#include <vector>

namespace game {
namespace test {

// Makes the tests' bundle the bundle root.
void useBundle();
// The bytes of a bundle file.
std::vector<uint8_t> bundleFile(const std::string& name);
// Writes a file into the bundle's scratch folder and returns its bundle name
// ("scratch/<name>").
std::string writeScratch(const std::string& name, const std::vector<uint8_t>& bytes);
// The bundle's folder on disk.
std::string bundleFolder();

}  // namespace test
}  // namespace game
