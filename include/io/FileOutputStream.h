#pragma once

#include <io/OutputStream.h>

#include <string>

namespace io {

// Creates or truncates a file named by a path, which is normalised first.
class FileOutputStream : public OutputStream {
public:
    class Impl;

    explicit FileOutputStream(const std::string& path);
    ~FileOutputStream() override;

    void write(const void* data, int n) override;
    // The normalised path.
    std::string toString() const override;

private:
    lang::Ptr<Impl> m_impl;
};

}  // namespace io
