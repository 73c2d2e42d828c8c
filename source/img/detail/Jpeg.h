#pragma once

// libjpeg glue shared by the reader and the writer. libjpeg's own error exit
// ends the process; ours jumps back to the setjmp point of the C++ function
// that called into the library, which then throws.
#include <img/ImageReader.h>

#include <csetjmp>
#include <cstdio>
#include <exception>

#include <jpeglib.h>

namespace img {
namespace detail {

struct JpegErrorManager {
    jpeg_error_mgr pub;  // first, so the library's pointer casts back
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    // The latest warning, and the count of those that say the data is
    // corrupt: every warning but the premature end the source reports.
    char warning[JMSG_LENGTH_MAX];
    int corruptWarnings;
};

// Fills mgr with the standard handlers, error exit and messages replaced.
jpeg_error_mgr* initJpegErrors(JpegErrorManager* mgr);

// The decompressor of a JPEG reader, kept from the header to the last row.
struct JpegDecoder {
    struct Source {
        jpeg_source_mgr pub;  // first, so the library's pointer casts back
        JpegDecoder* owner;
        bool startOfFile;
        // Large: libjpeg's fast Huffman path runs only while a few KB of
        // input wait in the buffer.
        JOCTET buffer[65536];
    };

    jpeg_decompress_struct cinfo;
    JpegErrorManager errors;
    Source source;
    lang::Ptr<io::InputStream> in;
    // A stream failure met inside the library, kept to be logged.
    std::exception_ptr failure;
    // The data ended early and an end-of-image marker was supplied, after
    // this many corrupt-data warnings.
    bool truncated = false;
    int corruptWarningsAtEnd = 0;
    // A block was decoded after the data ended. The arithmetic decoder reads
    // the end as zero bits without a warning, so its blocks are watched.
    bool decodedPastEnd = false;
    jpeg_progress_mgr progress;
    void (*startPass)(j_decompress_ptr) = nullptr;
    boolean (*decodeMcu)(j_decompress_ptr, JBLOCKROW*) = nullptr;
    bool multiScan = false;
    bool created = false;

    JpegDecoder() = default;
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;
    ~JpegDecoder() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

}  // namespace detail
}  // namespace img
