#pragma once

#include <string>

namespace io {

// File kinds, told apart by the extension.
enum FileFormat {
    FILEFORMAT_UNKNOWN = 0,
    FILEFORMAT_BMP = 1,
    FILEFORMAT_TGA = 2,
    FILEFORMAT_JPG = 3,
    FILEFORMAT_DDS = 4,
    FILEFORMAT_PSD = 5,
    FILEFORMAT_PNG = 6,
    FILEFORMAT_PCX = 7,
    FILEFORMAT_PNM = 8,
    FILEFORMAT_GIF = 9,
    FILEFORMAT_TIF = 10,
    FILEFORMAT_PVR = 11,
    FILEFORMAT_WAV = 12,
    FILEFORMAT_MP3 = 13,
    FILEFORMAT_HGR = 14,
    FILEFORMAT_RAW = 15,
};

// The kind of a file name, from the text after its last '.' in any letter
// case; FILEFORMAT_UNKNOWN when there is none or it is not known.
FileFormat guessFileFormat(const std::string& name);

// The kind's name: "UNKNOWN", "BMP", ... ("JPG" for FILEFORMAT_JPG).
std::string toString(FileFormat format);

}  // namespace io
