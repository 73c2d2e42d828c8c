#pragma once

#include <io/FileKind.h>

#include <sys/stat.h>

#include <string>

namespace pf {

// Whole files of the app-data folder, for the stores this platform keeps
// itself.

// False when the file does not exist; a file that exists but cannot be read,
// or breaks the rule of files of its kind (io::openRegularFile), throws
// io::IOException naming it. info, when given, is what fstat said of the file
// that was read.
bool readAppDataFile(const std::string& name, const io::FileKind& kind, std::string* text,
                     struct stat* info = nullptr);
// Replaces the file atomically; a failure is logged and the old file stays.
void writeAppDataFile(const std::string& name, const std::string& text);
// The full path of a name, for messages.
std::string appDataFilePath(const std::string& name);

}  // namespace pf
