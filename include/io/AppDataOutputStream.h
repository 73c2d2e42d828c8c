#pragma once

#include <io/OutputStream.h>

#include <string>

namespace io {

// Saves a file of the app-data folder atomically. The name is relative to the
// app-data root (one leading slash ignored) and may not lead outside it.
// Writes go to a temporary of this stream's own beside the target (the name
// plus ".tmp.<pid>.<n>"); close, or the release of the stream, flushes, syncs
// and closes it and renames it over the target, so readers see either the
// old file or the whole new one. After any failed write, flush, sync, close
// or rename the temporary is removed and the old file stays.
class AppDataOutputStream : public OutputStream {
public:
    class Impl;

    explicit AppDataOutputStream(const std::string& name);
    ~AppDataOutputStream() override;

    void write(const void* data, int n) override;
    // Commits the file now; throws io::IOException when it is not saved whole.
    // Without it the release commits and can only log a failure.
    void close();
    // The final path (without the temporary's suffix).
    std::string toString() const override;

private:
    lang::Ptr<Impl> m_impl;
};

}  // namespace io
