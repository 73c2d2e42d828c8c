#pragma once

#include <mutex>
#include <string>

struct cJSON;

namespace pf {

// The user-defaults store of this platform: one JSON object in the file
// "appsettings.json" of the app-data folder. synchronize() reads the file
// again; every change writes it whole and atomically. Values of any JSON type
// are kept as they are. A file that does not read is reported, naming it,
// counts as empty and is never written over. Any thread may use it.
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

    mutable std::mutex m_mutex;
    cJSON* m_values;
    // The file did not read: it stays as it is.
    bool m_unreadable;
};

}  // namespace pf
