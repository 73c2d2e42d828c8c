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
// A bitmap font file in the scratch folder, over the sheet image: A is 10
// and B 12 wide, baseline 12 in 16 rows (ascent 12, descent 4), tracking 2.
// Returns its bundle name ("scratch/fonts/<name>").
std::string writeFont(const std::string& name, int leading);
// The bundle's folder on disk.
std::string bundleFolder();

}  // namespace test
}  // namespace game
