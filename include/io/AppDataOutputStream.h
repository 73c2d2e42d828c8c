#pragma once

#include <io/OutputStream.h>

#include <string>

namespace io {

// Saves a file of the app-data folder atomically. The name is relative to the
// app-data root (one leading slash ignored) and may not lead outside it.
// Writes go to the name plus ".tmp"; when the stream is released that file is
// flushed, synced, closed and renamed over the target, so readers see either
// the old file or the whole new one. After any failed write, flush, sync or
// close the temporary file is removed and the old file stays.
class AppDataOutputStream : public OutputStream {
public:
    class Impl;

    explicit AppDataOutputStream(const std::string& name);
    ~AppDataOutputStream() override;

    void write(const void* data, int n) override;
    // The final path (without ".tmp").
    std::string toString() const override;

private:
    lang::Ptr<Impl> m_impl;
};

}  // namespace io
