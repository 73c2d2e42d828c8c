#include <io/FileFormat.h>

#include <lang/string.h>

namespace io {

namespace {

// One row per kind, in the order of the enumeration; the first name is the
// kind's text.
const char* const s_names[16][3] = {
    {"UNKNOWN"}, {"BMP"}, {"TGA"},         {"JPG", "JPEG"}, {"DDS"}, {"PSD"}, {"PNG"}, {"PCX"},
    {"PNM"},     {"GIF"}, {"TIF", "TIFF"}, {"PVR"},         {"WAV"}, {"MP3"}, {"HGR"}, {"RAW"},
};

}  // namespace

FileFormat guessFileFormat(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return FILEFORMAT_UNKNOWN;
    const std::string ext = lang::string::toupper(name.substr(dot + 1));
    for (int kind = 0; kind < 16; ++kind)
        for (const char* candidate : s_names[kind])
            if (candidate && ext == candidate) return static_cast<FileFormat>(kind);
    return FILEFORMAT_UNKNOWN;
}

std::string toString(FileFormat format) {
    const int kind = static_cast<int>(format);
    return s_names[kind >= 0 && kind < 16 ? kind : 0][0];
}

}  // namespace io
