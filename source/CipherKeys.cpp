/*
 * Parses and writes key files of bundle=, save= and analytics= lines, reads them from a stream or
 * from a regular file, and makes a user's save-key file on first use. makeUserKeyFile makes each
 * missing folder with mode 0700, writes a random key under a temporary name private to the
 * process, links it to the final name (or creates that name exclusively where links are refused),
 * then syncs every folder that gained a name. userSaveKey reads the file back through readFile
 * either way, so a key made just now and one made by another start go through the same parser.
 * linkFile and syncFile are function pointers that default to link and fsync.
 */
#include "CipherKeys.h"

#include <io/FileKind.h>
#include <io/IOException.h>
#include <io/InputStream.h>
#include <io/detail.h>
#include <lang/Exception.h>
#include <lang/log.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A key file is a few lines; anything much larger is not one.
const size_t MAX_KEY_FILE = io::KEY_FILE.maxSize;

// Closes its descriptor when it leaves scope, so each throw from fail leaves no descriptor open; a
// negative value from a failed open is never closed.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// -1 for any character outside 0-9, a-f and A-F, so both cases of digits are accepted.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::vector<unsigned char> parseKey(const std::string& hex, const std::string& fileName, int line,
                                    const std::string& name) {
    // The length is checked first, which keeps the reads of hex[2 * i + 1] in range; the message
    // gives the length, never the value.
    if (hex.size() != 2 * CipherKeys::KEY_SIZE)
        throw lang::Exception(lang::Format(
            "Key file {0}, line {1}: the {2} key must be 64 hexadecimal digits (32 bytes), not "
            "{3} characters",
            fileName, line, name, hex.size()));
    std::vector<unsigned char> key(CipherKeys::KEY_SIZE);
    for (size_t i = 0; i < key.size(); ++i) {
        const int high = hexValue(hex[2 * i]);
        const int low = hexValue(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            throw lang::Exception(
                lang::Format("Key file {0}, line {1}: the {2} key holds a character that is not a "
                             "hexadecimal digit",
                             fileName, line, name));
        // Each pair makes one byte, high digit first: "a1" gives 10 * 16 + 1 = 161.
        key[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return key;
}

bool isAnalyticsKey(const std::string& key) {
    // Non-empty, with only A-Z and 0-9: a lower-case letter or a blank refuses the key.
    return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// Two lower-case digits per byte, high nibble first (0x3c gives "3c"); parseKey accepts either
// case, so text written by toText reads back.
void appendHex(std::string& text, const std::vector<unsigned char>& key) {
    static const char digits[] = "0123456789abcdef";
    for (unsigned char byte : key) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
}

// Reports errno as it is at the call, so callers that unlink first put the earlier errno back.
void fail(const std::string& path, const char* what) {
    throw io::IOException(lang::Format("Cannot make the key file {0}: {1} failed: {2}", path, what,
                                       std::strerror(errno)));
}

bool writeWhole(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        // Loops over partial writes and retries after EINTR; a write of zero bytes counts as a
        // failure, so the loop cannot spin.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    // The bytes reach the disk before any name points at them.
    return CipherKeys::syncFile(fd) == 0;
}

// What file systems without hard links (FAT, some network and FUSE ones)
// answer a link() with; ENOTSUP is EOPNOTSUPP on Linux.
bool linksRefused(int error) {
    // True for these codes only; any other link failure is reported as it is.
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS;
}

// False when another start made the file first.
bool createInPlace(const std::string& path, const std::string& text) {
    // O_EXCL never opens an existing file, so a key made by another start is never written over;
    // EEXIST means that start came first.
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
        if (errno == EEXIST) return false;
        fail(path, "creating it");
    }
    if (!writeWhole(fd.get(), text)) {
        // A part of a key would stop every later start.
        const int error = errno;
        ::unlink(path.c_str());
        // unlink can change errno; the write's error is the one reported.
        errno = error;
        fail(path, "writing it");
    }
    return true;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    // "/a/b" gives "/a", "/a" gives "/", and a bare name gives ".".
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// A new name lives in its folder: without this a crash can lose the key file
// while the saves made with it stay.
void syncFolder(const std::string& folder, const std::string& path) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A failure to open the folder is always fatal; a folder whose file system cannot sync it
    // (EINVAL) is accepted.
    if (fd.get() < 0 || (CipherKeys::syncFile(fd.get()) != 0 && errno != EINVAL))
        fail(path, "syncing its folder");
}

// Written whole under another name and linked into place, so that a reader
// never sees a part and two first starts at once keep one key between them;
// where the file system refuses links, made in place exclusively. False when
// another start made it first.
bool makeUserKeyFile(const std::string& path) {
    // The folders that hold a name made here, the key file's last.
    std::vector<std::string> holders;
    // Starts at 1 to skip a leading slash and walks each prefix up to a slash:
    // "/h/u/.config/g/keys.txt" tries /h, /h/u, /h/u/.config and /h/u/.config/g. Only a folder
    // made by this call adds its parent to holders, since that parent is where a new name
    // appeared.
    for (size_t end = path.find('/', 1); end != std::string::npos; end = path.find('/', end + 1)) {
        const std::string folder = path.substr(0, end);
        if (::mkdir(folder.c_str(), 0700) == 0)
            holders.push_back(folderOf(folder));
        else if (errno != EEXIST)
            fail(path, "making its folder");
    }
    // The key file's own folder always gains a name, made either here or by another start.
    holders.push_back(folderOf(path));
    std::vector<unsigned char> key(CipherKeys::KEY_SIZE);
    // RAND_bytes returns 1 only on success; any other value stops before a file exists.
    if (RAND_bytes(key.data(), int(key.size())) != 1)
        throw lang::Exception(
            lang::Format("Cannot make the key file {0}: the system gave no random bytes", path));
    std::string text =
        "# The key of this user's saves of the game, the same for every build.\n"
        "# Keep this file private: without it the saves cannot be read.\nsave=";
    appendHex(text, key);
    text += "\n";
    // The process id keeps two starts at once from sharing a temporary file; O_EXCL below refuses
    // a leftover of the same name.
    const std::string temporary = path + ".new-" + std::to_string(::getpid());
    {
        FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (fd.get() < 0) fail(path, "creating it");
        if (!writeWhole(fd.get(), text)) {
            const int error = errno;
            ::unlink(temporary.c_str());
            errno = error;
            fail(path, "writing it");
        }
    }
    // errno is taken right after the link, before the unlink can change it.
    const int linked = CipherKeys::linkFile(temporary.c_str(), path.c_str());
    const int error = errno;
    ::unlink(temporary.c_str());
    bool made = linked == 0;
    // EEXIST from the link means another start put its key in place first: made stays false and
    // that file is the one read.
    if (linked != 0 && linksRefused(error)) {
        made = createInPlace(path, text);
    } else if (linked != 0 && error != EEXIST) {
        errno = error;
        fail(path, "linking it into place");
    }
    // Synced in reverse order: the key file's folder first, then the parents of the folders made
    // here, deepest first.
    for (auto folder = holders.rbegin(); folder != holders.rend(); ++folder)
        syncFolder(*folder, path);
    return made;
}

}  // namespace

// Splits the text on newlines and numbers the lines from 1; only trailing blanks (and a carriage
// return) are removed, so a line with leading blanks does not match any key name.
CipherKeys CipherKeys::parse(const std::string& text, const std::string& fileName, bool saveOnly) {
    CipherKeys keys;
    bool hasBundle = false;
    bool hasSave = false;
    bool hasAnalytics = false;
    int lineNumber = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
            line.pop_back();
        // A comment needs '#' in the first column.
        if (line.empty() || line[0] == '#') continue;

        const size_t equals = line.find('=');
        const std::string name = line.substr(0, equals);
        // With saveOnly any line but save= is refused, bundle= and analytics= included.
        if (saveOnly && (equals == std::string::npos || name != "save"))
            throw lang::Exception(
                lang::Format("Key file {0}, line {1}: expected save= followed by the key", fileName,
                             lineNumber));
        if (equals == std::string::npos ||
            (name != "bundle" && name != "save" && name != "analytics"))
            throw lang::Exception(lang::Format(
                "Key file {0}, line {1}: expected bundle=, save= or analytics= followed by the "
                "key",
                fileName, lineNumber));
        // Binds to the flag of the key named on the line, so one check refuses a second line of
        // any of the three names.
        bool& seen = name == "bundle" ? hasBundle : name == "save" ? hasSave : hasAnalytics;
        if (seen)
            throw lang::Exception(lang::Format("Key file {0}, line {1}: a second {2} key", fileName,
                                               lineNumber, name));
        seen = true;
        // Everything after the first '=' is the value, so a further '=' becomes part of it and
        // parseKey refuses it.
        const std::string value = line.substr(equals + 1);
        if (name == "bundle") {
            keys.bundle = parseKey(value, fileName, lineNumber, name);
        } else if (name == "save") {
            keys.save = parseKey(value, fileName, lineNumber, name);
        } else {
            if (!isAnalyticsKey(value))
                throw lang::Exception(lang::Format(
                    "Key file {0}, line {1}: the analytics key must be upper-case letters and "
                    "digits",
                    fileName, lineNumber));
            keys.analytics = value;
        }
    }
    // Names one missing key: with a bundle key or saveOnly it is save; otherwise bundle, even when
    // save is missing too. Text holding only a save= line and read without saveOnly gives "has no
    // bundle key".
    if ((!hasBundle && !saveOnly) || !hasSave)
        throw lang::Exception(lang::Format("Key file {0} has no {1} key", fileName,
                                           hasBundle || saveOnly ? "save" : "bundle"));
    return keys;
}

CipherKeys CipherKeys::read(io::InputStream& in) {
    std::string text;
    char buffer[4096];
    for (int count; (count = in.read(buffer, sizeof(buffer))) > 0;) {
        text.append(buffer, static_cast<size_t>(count));
        // Checked after each append, so a stream that is too long fails within one 4096-byte block
        // past the cap. A stream is always parsed without saveOnly.
        if (text.size() > MAX_KEY_FILE)
            throw lang::Exception(lang::Format("Key file {0} is too large", in.toString()));
    }
    return parse(text, in.toString());
}

CipherKeys CipherKeys::readFile(const std::string& path, bool saveOnly) {
    struct stat st;
    const std::string text = io::readRegularFile(path, io::KEY_FILE, &st);
    // A file that group or others can read is still used; it only warns.
    if (st.st_mode & (S_IRGRP | S_IROTH))
        lang::log::log("CipherKeys", __FILE__, __FUNCTION__, __LINE__, lang::log::WARNING,
                       "Key file %s can be read by other users: make it readable by its owner "
                       "only (chmod 600 %s)",
                       path.c_str(), path.c_str());
    return parse(text, path, saveOnly);
}

std::string CipherKeys::toText() const {
    std::string text = "# The keys of the data cipher. Keep this file private.\nbundle=";
    appendHex(text, bundle);
    text += "\nsave=";
    appendHex(text, save);
    text += "\n";
    if (!analytics.empty()) text += "analytics=" + analytics + "\n";
    return text;
}

std::string CipherKeys::userKeyFile(const std::string& game) {
    const std::string config = io::detail::userFolder("XDG_CONFIG_HOME", ".config");
    // An empty folder from userFolder means no usable folder; a non-empty one is used as given.
    if (!config.empty()) return config + "/" + game + "/keys.txt";
    throw lang::Exception(
        lang::Format("There is no folder for the user's key file: neither $XDG_CONFIG_HOME nor "
                     "$HOME is an absolute path; give a key file with --key-file"));
}

int (*CipherKeys::linkFile)(const char* from, const char* to) = ::link;
int (*CipherKeys::syncFile)(int fd) = ::fsync;

std::vector<unsigned char> CipherKeys::userSaveKey(const std::string& path, bool* made) {
    bool making = false;
    // The file is made only when access says the path or a folder on it does not exist; any other
    // error, such as a refused permission, reaches readFile, which reports it.
    if (::access(path.c_str(), F_OK) != 0 && (errno == ENOENT || errno == ENOTDIR))
        making = makeUserKeyFile(path);
    if (made) *made = making;
    // Read back even when just made, so the returned key is always the one on the disk.
    return readFile(path, true).save;
}

std::vector<unsigned char> CipherKeys::deviceKey(const std::vector<unsigned char>& bundleKey,
                                                 const std::string& deviceId) {
    std::vector<unsigned char> key(KEY_SIZE, 0);
    const size_t n = std::min<size_t>(KEY_SIZE, deviceId.size());
    for (size_t i = 0; i < n; ++i) {
        // A byte beyond the bundle key's length counts as zero. With a device identifier of two
        // characters c0 and c1, key[0] is bundle[0] ^ c0, key[1] is bundle[1] ^ c1, and the other
        // 30 bytes stay zero.
        const unsigned char b = i < bundleKey.size() ? bundleKey[i] : 0;
        key[i] = b ^ static_cast<unsigned char>(deviceId[i]);
    }
    return key;
}
