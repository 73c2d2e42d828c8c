#pragma once

#include <string>

namespace pf {

// Whole files of the app-data folder, for the stores this platform keeps
// itself.

// False when the file does not exist; a file that exists but cannot be read
// throws io::IOException naming it.
bool readAppDataFile(const std::string& name, std::string* text);
// Replaces the file atomically; a failure is logged and the old file stays.
void writeAppDataFile(const std::string& name, const std::string& text);
// The full path of a name, for messages.
std::string appDataFilePath(const std::string& name);

}  // namespace pf
