#pragma once

#include <io/AppDataOutputStream.h>
#include <io/FileInputStream.h>
#include <io/FileOutputStream.h>

#include <lang/Object.h>

#include <cstdio>
#include <string>

namespace io {

namespace detail {
// A path as messages give it: whole up to 128 characters, else "... " and the
// last 124.
std::string messagePath(const std::string& path);
}  // namespace detail

class FileInputStream::Impl : public lang::Object {
public:
    explicit Impl(const std::string& path);
    ~Impl() override;

    int read(void* buffer, int n);
    int skip(int n);
    bool seek(int offset, int origin);
    int available() const;

    const std::string m_path;

private:
    FILE* m_file;
};

class FileOutputStream::Impl : public lang::Object {
public:
    explicit Impl(const std::string& path);
    ~Impl() override;

    void write(const void* data, int n);

    const std::string m_path;

private:
    FILE* m_file;
};

// Writes the temporary file; its destructor commits or discards it.
class AppDataOutputStream::Impl : public lang::Object {
public:
    explicit Impl(const std::string& path);
    ~Impl() override;

    void write(const void* data, int n);

    const std::string m_path;

private:
    bool finish();

    const std::string m_tempPath;
    FILE* m_file;
    bool m_failed;
};

}  // namespace io
