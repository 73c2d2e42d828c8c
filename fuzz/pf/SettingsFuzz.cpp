// The settings file as the store reads it: every type of value read as each
// type, then a change saved over it. A file that does not read is named in
// the log and kept; nothing may crash or leak.
#include "AppDataFolder.h"

#include <pf/linux/UserDefaults.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static pffuzz::AppDataFolder folder;
    folder.write(pf::UserDefaults::FILE_NAME, data, size);
    {
        // A store of its own for each input: the process's would see a file
        // of the same size written in the same tick as unchanged.
        pf::UserDefaults defaults;
        for (const char* key : {"notifications", "notificationsSound", "versionServer", "", "a"}) {
            defaults.has(key);
            defaults.getBoolean(key);
            defaults.getString(key);
            defaults.getNumber(key);
        }
        defaults.setBoolean("notifications", true);
        defaults.setNumber("counter", 1e300);
        defaults.getNumber("counter");
    }
    folder.clear();
    return 0;
}
