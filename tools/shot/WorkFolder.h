#pragma once

#include <string>

namespace shot {

// A folder of keep-shot's own in the temporary folder ($TMPDIR, else /tmp),
// "keep-shot.XXXXXX", for the runs' saves, summaries and files; gone with the
// object. Throws Refused when it cannot be made.
class WorkFolder {
public:
    WorkFolder();
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    // The path of a file in it.
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    // Writes a file of that name in it, and returns its path; throws Refused
    // naming the file when it cannot.
    std::string write(const std::string& name, const std::string& text) const;
    void remove();

private:
    std::string m_path;
};

}  // namespace shot
