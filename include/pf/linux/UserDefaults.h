#pragma once

#include <sys/stat.h>

#include <mutex>
#include <string>

struct cJSON;

namespace pf {

// The user-defaults store of this platform: one JSON object in the file
// "appsettings.json" of the app-data folder. synchronize() reads the file
// again when it changed (its inode, size or times) since it was read last;
// every change writes it whole and atomically. Values of any JSON type
// are kept as they are; of a key held more than once the last counts, and
// only it is written back. A file that does not read, or holds a number
// beyond a double's range, is reported, naming it, counts as empty and is
// never written over. Any thread may use it.
class UserDefaults {
public:
    static const char* const FILE_NAME;

    // The process's store.
    static UserDefaults& standard();

    UserDefaults();
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    void synchronize();

    bool has(const std::string& key) const;
    // true and false as they are; a number other than 0; a text that starts,
    // after blanks, a sign and zeros, with Y, y, T, t or a digit 1 to 9.
    // Anything else, or nothing, is false.
    bool getBoolean(const std::string& key) const;
    // Empty unless a text is stored.
    std::string getString(const std::string& key) const;
    // 0 unless a number is stored.
    double getNumber(const std::string& key) const;

    void setNumber(const std::string& key, double value);
    void setBoolean(const std::string& key, bool value);

private:
    void readLocked();
    void set(const std::string& key, cJSON* value);
    const cJSON* find(const std::string& key) const;

    // What identifies the file as it was read.
    struct Stamp {
        std::string path;
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        long long modified = 0;
        long long changed = 0;

        bool operator==(const Stamp& other) const;
        // Of info when given, else of what stat says of the path now.
        static Stamp of(const std::string& path, const struct stat* info);
    };

    mutable std::mutex m_mutex;
    cJSON* m_values;
    bool m_read = false;
    Stamp m_stamp;
    // The file did not read: it stays as it is.
    bool m_unreadable;
};

}  // namespace pf
