#pragma once

#include <climits>
#include <string>

namespace io {

// A path joined from a folder and a name, normalised (backslashes to slashes,
// "." and ".." segments folded) and split into drive, directory, base name
// and extension, all inside one fixed buffer. Parts that do not fit throw
// io::IOException.
class PathName {
public:
    // A path takes twice its length and a few bytes with its views: room for
    // every path the system takes (PATH_MAX bytes with the NUL).
    enum { BUFFER_SIZE = 2 * PATH_MAX + 8 };

    PathName();
    explicit PathName(const std::string& path);
    // Joins with one slash; a leading slash of name is dropped when folder is
    // not empty.
    PathName(const std::string& folder, const std::string& name);
    PathName(const PathName& other);
    PathName& operator=(const PathName& other);

    // The whole normalised path.
    const char* path() const { return m_buffer + m_path; }
    // Up to and including the first ':', or empty.
    const char* drive() const { return m_buffer + m_drive; }
    // After the drive, up to and including the last '/', or empty.
    const char* directory() const { return m_buffer + m_directory; }
    // The file name without its extension, or empty.
    const char* basename() const { return m_buffer + m_basename; }
    // From the last '.' of the file name on, or empty.
    const char* extension() const { return m_buffer + m_extension; }

    // The folder holding this path: the path without one trailing slash, cut at
    // its last slash (none gives the empty path).
    PathName parent() const;
    // Base name followed by extension.
    std::string filename() const;

private:
    void parse(const std::string& first, const std::string* second);
    int take(int bytes, const std::string& initial);
    int store(const std::string& text, int room, const std::string& initial);

    // Views are offsets into m_buffer, so a copy never points into another object.
    int m_path;
    int m_drive;
    int m_directory;
    int m_basename;
    int m_extension;
    int m_used;
    char m_buffer[BUFFER_SIZE];
};

}  // namespace io
