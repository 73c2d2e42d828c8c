#pragma once

#include <string>
#include <vector>

namespace shot {

// Files put in place together, or none of them. Each is first written beside
// its target, in a folder of its own there (".keep-shot.XXXXXX"), with what
// it replaces kept beside it (a hard link, else a copy); then all are renamed
// into place, and a rename that fails puts back what the ones before it
// replaced. A symbolic link at a target is replaced, never written through.
// The folders go with the object, but for one that holds the only copy of
// what could not be put back.
class Staging {
public:
    Staging() = default;
    ~Staging();
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    // Throws Refused "TARGET cannot be written (WHY); nothing was kept.".
    void add(const std::string& target, const std::string& bytes);
    // Throws Refused with what failed and what was put back or not.
    void putInPlace();
    void cleanUp();

private:
    struct File {
        std::string target;
        std::string folder;
        // What the target was is kept as folder/old.
        bool old = false;
        // The folder holds what could not be put back: it stays.
        bool kept = false;
    };
    std::vector<File> m_files;
};

}  // namespace shot
