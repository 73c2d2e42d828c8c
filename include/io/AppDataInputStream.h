#pragma once

#include <io/FileKind.h>
#include <io/InputStream.h>

#include <string>

namespace io {

// Reads a file of the app-data folder. The name is relative to the app-data
// root (one leading slash ignored) and may not lead outside it. The file is
// opened as io::FileInputStream opens it, with the kind given or else that of
// the name's extension.
class AppDataInputStream : public InputStream {
public:
    class Impl;

    explicit AppDataInputStream(const std::string& name);
    AppDataInputStream(const std::string& name, const FileKind& kind);
    ~AppDataInputStream() override;

    int read(void* buffer, int n) override;
    int skip(int n) override;
    bool seek(int offset, SeekMode mode) override;
    int available() const override;
    // The full path under the root.
    std::string toString() const override;

private:
    lang::Ptr<Impl> m_impl;
};

}  // namespace io
