#pragma once

#include <string>

namespace framework {

// One copy of the game at a time on an app-data folder: two would each load
// the same saves, and the last to save would win. The lock is the system's
// (flock on the file "lock" in the folder), so it goes with the process
// however that ends; the file holds the holder's process id.
class AppDataLock {
public:
    AppDataLock() = default;
    // Lets the folder go.
    ~AppDataLock();
    AppDataLock(const AppDataLock&) = delete;
    AppDataLock& operator=(const AppDataLock&) = delete;

    // Takes the lock of a folder that exists. False, with the message that
    // says so in why, when another copy holds it. When the folder cannot be
    // locked at all (a file system without locks, say) a warning says that
    // a second copy would not be kept out, and the answer is true.
    bool take(const std::string& folder, std::string* why);

private:
    int m_fd = -1;
};

}  // namespace framework
