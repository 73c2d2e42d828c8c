#pragma once

#include <string>

// The device identifier from which the device key of the save files is
// derived. Linux has no device identifier of its own, so it is made from the
// machine's identifier (/etc/machine-id, else /var/lib/dbus/machine-id): the
// SHA-1 of "dallowmere-device:" followed by that text, as 40 upper-case
// hexadecimal characters. The machine identifier itself is never used
// directly, as its documentation asks of applications. Empty, after a warning,
// when the machine has none.
std::string getUniqueID();

// The identifier made from a given machine identifier text (one line, with or
// without its line end); empty for an empty text.
std::string uniqueIDFromMachineID(const std::string& machineId);
