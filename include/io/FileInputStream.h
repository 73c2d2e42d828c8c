#pragma once

#include <io/FileKind.h>
#include <io/InputStream.h>

#include <string>

namespace io {

// Reads a file named by a path, which is normalised first (see io::PathName).
// Only a regular file of at most its kind's cap opens (io::openRegularFile);
// without a kind it is that of the path's extension. Failures throw
// io::IOException naming the file.
class FileInputStream : public InputStream {
public:
    class Impl;

    explicit FileInputStream(const std::string& path);
    FileInputStream(const std::string& path, const FileKind& kind);
    ~FileInputStream() override;

    int read(void* buffer, int n) override;
    // Moves on by n bytes, also past the end of the file.
    int skip(int n) override;
    bool seek(int offset, SeekMode mode) override;
    int available() const override;
    // The normalised path.
    std::string toString() const override;

private:
    lang::Ptr<Impl> m_impl;
};

}  // namespace io
