#pragma once

#include <cstdio>
#include <string>

namespace io {
namespace detail {

// The folder of a path: "." for a bare name, "/" for one at the root.
std::string folderOf(const std::string& path);

// A file that is replaced whole or not at all. Writes go to a temporary of
// its own beside the target, named <target>.tmp.<pid>.<n> (the target's name
// cut where that would be too long for a name) and made with O_EXCL, so no
// two writers (threads or processes) ever share one; commit
// flushes, syncs, closes and renames it over the target and syncs the
// folder. On any failure the temporary is removed and the old file stays;
// the callers count the failures (io::detail::failedSaves), as only they
// know whether another way still wrote the file. Temporaries that a killed
// writer left behind are never read as saves and are removed by the next
// commit of the same target.
class AtomicFile {
public:
    explicit AtomicFile(const std::string& path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // False, with the C library's error number, when no temporary can be made.
    bool open(int& error);
    // False once any write failed (or the file was not open).
    bool write(const void* data, size_t n);
    // True when the new file stands at the target; else false with the
    // reason. Later calls answer as the first did.
    bool commit(std::string& reason);
    // Committed, or given up.
    bool finished() const { return m_state == COMMITTED || m_state == FAILED; }
    // The C library's error number of the step that failed, and whether that
    // step was the rename (the new file was whole, the system refused it).
    int error() const { return m_error; }
    bool renameFailed() const { return m_renameFailed; }

    const std::string& path() const { return m_path; }

private:
    enum State { CLOSED, OPEN, BROKEN, FAILED, COMMITTED };

    void discard();
    void removeLeftovers() const;

    // The folder is held open and names are taken relative to it, so that
    // a temporary's longer name works wherever the target's does.
    const std::string m_path;
    const std::string m_name;
    int m_folder;
    std::string m_temporary;
    FILE* m_file;
    State m_state;
    std::string m_reason;
    int m_error;
    bool m_renameFailed;
};

}  // namespace detail
}  // namespace io
