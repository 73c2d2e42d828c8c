#pragma once

#include <io/InputStream.h>

#include <string>

namespace io {

// Reads a file named by a path, which is normalised first (see io::PathName).
// Failures throw io::IOException naming the file.
class FileInputStream : public InputStream {
public:
    class Impl;

    explicit FileInputStream(const std::string& path);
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
