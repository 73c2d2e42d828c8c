/*
 * Builds the save files' device identifier from the machine identifier. getUniqueID tries two
 * files in order and takes the first whose first line gives a non-empty result.
 * uniqueIDFromMachineID cuts the text at its first line end, trims trailing blanks and tabs, and
 * hashes a fixed prefix joined to the rest.
 */
#include "uniqueid.h"

#include <lang/log.h>
#include <util/SHA1.h>

#include <fstream>

std::string uniqueIDFromMachineID(const std::string& machineId) {
    // getline already drops the '\n', but a '\r' stays: "abc \r" is cut to "abc " and then trimmed
    // to "abc".
    std::string id = machineId.substr(0, machineId.find_first_of("\r\n"));
    while (!id.empty() && (id.back() == ' ' || id.back() == '\t')) id.pop_back();
    // A blank id gives empty, so getUniqueID moves on to the next file.
    if (id.empty()) return std::string();
    const std::string text = "dallowmere-device:" + id;
    return util::SHA1::hash(text.data(), static_cast<int>(text.size()));
}

std::string getUniqueID() {
    for (const char* source : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream in(source);
        std::string line;
        if (in && std::getline(in, line)) {
            const std::string id = uniqueIDFromMachineID(line);
            if (!id.empty()) return id;
        }
    }
    // Reached only when neither file gives an identifier; the caller then gets an empty string.
    lang::log::log("uniqueid", __FILE__, __func__, __LINE__, lang::log::WARNING, "%s",
                   "This machine has no identifier in /etc/machine-id or "
                   "/var/lib/dbus/machine-id: saves enciphered with a device key will not load");
    return std::string();
}
