#include "GameServices.h"

#include <io/BundleInputStream.h>

std::string GameServices::readLuaFile(const std::string& fullPath) {
    io::BundleInputStream in(fullPath);
    std::string text(static_cast<size_t>(in.available() > 0 ? in.available() : 0), '\0');
    const int count = in.read(&text[0], static_cast<int>(text.size()));
    text.resize(count > 0 ? static_cast<size_t>(count) : 0);
    return text;
}
