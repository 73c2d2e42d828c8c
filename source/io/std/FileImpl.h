#pragma once

#include "AtomicFile.h"

#include <io/AppDataOutputStream.h>
#include <io/FileInputStream.h>
#include <io/FileKind.h>
#include <io/FileOutputStream.h>
#include <io/IOException.h>

#include <lang/Object.h>

#include <cstdio>
#include <string>

namespace io {

namespace detail {
// A path as messages give it: whole up to 128 characters, else "... " and the
// last 124.
std::string messagePath(const std::string& path);
// "Failed to open {0} with errno {1}", and with "for writing".
IOException openFailure(const std::string& path, int error);
IOException openForWritingFailure(const std::string& path, int error);
// "Failed to write {count} bytes to {path}" and the system's words for the
// error, with the path as the caller gives it in messages.
IOException writeFailure(const std::string& path, size_t count, int error);
// Throws, naming the file and the cap of its kind, when what was read of it
// reaches end and that is past the cap: the size at open is only what the
// file was then (it may grow, and some files of the system tell none).
void checkCap(const std::string& path, const FileKind& kind, long long end);
}  // namespace detail

class FileInputStream::Impl : public lang::Object {
public:
    Impl(const std::string& path, const FileKind& kind);
    ~Impl() override;

    int read(void* buffer, int n);
    int skip(int n);
    bool seek(int offset, int origin);
    int available() const;

    const std::string m_path;

private:
    FILE* m_file;
    const FileKind m_kind;
    // Where the next read starts.
    long long m_position;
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

// Writes the temporary file; close or the destructor commits or discards it.
class AppDataOutputStream::Impl : public lang::Object {
public:
    explicit Impl(const std::string& path);
    ~Impl() override;

    void write(const void* data, int n);
    void close();

    const std::string m_path;

private:
    // Counts the save as failed and says so.
    void failed(const std::string& reason);

    detail::AtomicFile m_file;
};

}  // namespace io
