/*
 * Parses a path into drive, directory, base name and extension. Each piece is kept as a
 * NUL-terminated string inside the fixed m_buffer and addressed by its offset. parse joins an
 * optional folder and name, turns backslashes into slashes, and folds dot segments. It then stores
 * the whole path and each piece in turn through take, which hands out zeroed room and throws
 * IOException past BUFFER_SIZE. Pieces that are not found keep the offset of the single zero byte
 * taken first.
 */
#include <io/IOException.h>
#include <io/PathName.h>

#include <cstring>
#include <vector>

namespace io {

namespace {

// Folds whole "." and ".." segments. A ".." that reaches the start of a
// relative path stops the folding (the rest stays as written); at the root of
// an absolute path it is dropped, since nothing lies above "/". A "." or ".."
// at the very end stays.
std::string fold(const std::string& path) {
    std::vector<std::string> segments;
    for (size_t start = 0;;) {
        const size_t slash = path.find('/', start);
        // When no slash remains, slash - start wraps around, and substr takes the rest of the text
        // as the last segment.
        segments.push_back(path.substr(start, slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    // A leading empty segment marks an absolute path. "/" splits into two empty segments and
    // counts as absolute, while "" is one segment and stays relative.
    const bool absolute = segments.size() > 1 && segments[0].empty();
    std::vector<std::string> out;
    size_t i = 0;
    if (absolute) {
        out.push_back(std::string());
        i = 1;
    }
    // base is the size out may not shrink below, so a ".." can never pop the root's empty segment.
    const size_t base = out.size();
    for (; i < segments.size(); ++i) {
        const std::string& s = segments[i];
        const bool last = i + 1 == segments.size();
        if (!last && s == ".") continue;
        if (!last && s == "..") {
            if (out.size() > base) {
                out.pop_back();
                continue;
            }
            if (absolute) continue;
            // Tracing "a/../../x": a is popped, then the second ".." finds out empty, so "../x" is
            // appended as written. For "/a/./b/../c", the result is "/a/c".
            out.insert(out.end(), segments.begin() + i, segments.end());
            break;
        }
        out.push_back(s);
    }
    std::string result;
    for (size_t k = 0; k < out.size(); ++k) {
        if (k) result += '/';
        result += out[k];
    }
    return result;
}

}  // namespace

// Every piece points at offset 0, the one zero byte, so each reads as empty.
PathName::PathName() : m_path(0), m_drive(0), m_directory(0), m_basename(0), m_extension(0) {
    m_buffer[0] = 0;
    m_used = 1;
}

PathName::PathName(const std::string& path) {
    parse(path, nullptr);
}

PathName::PathName(const std::string& folder, const std::string& name) {
    parse(folder, &name);
}

PathName::PathName(const PathName& other) {
    *this = other;
}

// Copies only the used part of the buffer. The offsets are relative to the buffer, so they stay
// valid in the copy.
PathName& PathName::operator=(const PathName& other) {
    if (this != &other) {
        std::memcpy(m_buffer, other.m_buffer, other.m_used);
        m_used = other.m_used;
        m_path = other.m_path;
        m_drive = other.m_drive;
        m_directory = other.m_directory;
        m_basename = other.m_basename;
        m_extension = other.m_extension;
    }
    return *this;
}

int PathName::take(int bytes, const std::string& initial) {
    if (m_used + bytes > BUFFER_SIZE)
        throw IOException(
            lang::Format("Path name buffer overflow, {0} bytes. Initial path name was \"{1}\".",
                         m_used + bytes, initial));
    const int offset = m_used;
    // Zeroing the room means any string stored shorter than its room ends with a NUL.
    std::memset(m_buffer + offset, 0, bytes);
    m_used += bytes;
    return offset;
}

int PathName::store(const std::string& text, int room, const std::string& initial) {
    const int offset = take(room, initial);
    // Callers pass a room of at least text.size() + 1, so the copied text keeps a zero byte after
    // it.
    std::memcpy(m_buffer + offset, text.data(), text.size());
    return offset;
}

void PathName::parse(const std::string& first, const std::string* second) {
    std::string name = second ? *second : std::string();
    // A leading separator of the name is dropped when a folder is given, so ("a", "/b") joins as
    // "a/b" instead of "a//b".
    if (!first.empty() && !name.empty() && (name[0] == '/' || name[0] == '\\')) name.erase(0, 1);

    std::string joined = first;
    if (second) {
        if (!joined.empty() && joined.back() != '/' && joined.back() != '\\') joined += '/';
        joined += name;
    }
    const std::string& initial = joined;

    m_used = 0;
    // With m_used reset, this first byte sits at offset 0 and becomes the empty string for every
    // piece not found.
    m_path = m_drive = m_directory = m_basename = m_extension = take(1, initial);
    // Joining adds at most one slash and folding never lengthens the text, so this room always
    // holds the path and its terminator.
    const int room = static_cast<int>(first.size() + name.size()) + 2;
    for (char& c : joined)
        if (c == '\\') c = '/';
    const std::string path = fold(joined);
    m_path = store(path, room, initial);

    std::string rest = path;
    // The drive is the text through the first colon. "C:/x/y.txt" gives drive "C:", directory
    // "/x/", base name "y" and extension ".txt".
    const size_t colon = rest.find(':');
    if (colon != std::string::npos) {
        m_drive = store(rest.substr(0, colon + 1), static_cast<int>(colon) + 1 + 2, initial);
        rest.erase(0, colon + 1);
    }
    const size_t slash = rest.rfind('/');
    if (slash != std::string::npos) {
        m_directory = store(rest.substr(0, slash + 1), static_cast<int>(slash) + 1 + 2, initial);
        rest.erase(0, slash + 1);
    }
    // The last dot splits the name. "archive.tar.gz" gives base "archive.tar" and extension ".gz",
    // while ".profile" leaves the base empty at offset 0 with extension ".profile".
    const size_t dot = rest.rfind('.');
    const std::string base = dot == std::string::npos ? rest : rest.substr(0, dot);
    if (!base.empty()) m_basename = store(base, static_cast<int>(base.size()) + 1, initial);
    if (dot != std::string::npos) {
        const std::string ext = rest.substr(dot);
        m_extension = store(ext, static_cast<int>(ext.size()) + 1, initial);
    }
}

PathName PathName::parent() const {
    std::string text = path();
    // One trailing slash is dropped first, so "/a/b/" and "/a/b" both give "/a". A name with no
    // slash, such as "a", gives an empty PathName.
    if (!text.empty() && text.back() == '/') text.pop_back();
    const size_t slash = text.rfind('/');
    if (slash == std::string::npos) return PathName();
    return PathName(text.substr(0, slash));
}

std::string PathName::filename() const {
    // Rejoins the two pieces: base "y" and extension ".txt" give "y.txt".
    return std::string(basename()) + extension();
}

}  // namespace io
