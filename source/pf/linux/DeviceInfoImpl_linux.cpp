/*
 * Reports the operating system's name and version, the machine type and the manufacturer. Name and
 * version come from the os-release file's NAME and VERSION_ID, falling back to uname's fields. The
 * manufacturer comes from the DMI vendor file. A source that cannot be read gives an empty string.
 */
#include <pf/linux/DeviceInfoImpl.h>

#include <lang/string.h>

#include <sys/utsname.h>

#include <fstream>
#include <sstream>

namespace pf {

namespace {

std::string fileText(const char* path) {
    std::ifstream in(path);
    std::ostringstream text;
    // A file that cannot be opened yields an empty text.
    text << in.rdbuf();
    return text.str();
}

std::string osRelease(const char* key) {
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        const std::string text = fileText(path);
        // The first file with any text decides, even when the key is missing from it.
        if (!text.empty()) return DeviceInfo::DeviceInfoImpl::osReleaseValue(text, key);
    }
    return std::string();
}

}  // namespace

DeviceInfo::DeviceInfo() : m_impl(new DeviceInfoImpl()) {}

DeviceInfo::~DeviceInfo() = default;

std::string DeviceInfo::getOSName() const {
    const std::string name = osRelease("NAME");
    if (!name.empty()) return name;
    utsname system;
    return uname(&system) == 0 ? std::string(system.sysname) : std::string();
}

std::string DeviceInfo::getOSVersion() const {
    const std::string version = osRelease("VERSION_ID");
    if (!version.empty()) return version;
    utsname system;
    return uname(&system) == 0 ? std::string(system.release) : std::string();
}

std::string DeviceInfo::getModel() const {
    utsname system;
    return uname(&system) == 0 ? std::string(system.machine) : std::string();
}

std::string DeviceInfo::getManufacturer() const {
    return lang::string::trim(fileText("/sys/class/dmi/id/sys_vendor"));
}

std::string DeviceInfo::DeviceInfoImpl::osReleaseValue(const std::string& text,
                                                       const std::string& key) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // The key must be followed at once by '='. NAME matches "NAME=Arch" but neither
        // "NAME_X=..." nor "PRETTY_NAME=...".
        if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 ||
            line[key.size()] != '=')
            continue;
        const std::string raw = lang::string::trim(line.substr(key.size() + 1));
        if (raw.empty() || (raw[0] != '"' && raw[0] != '\'')) return raw;
        // A quoted value, with shell-style escapes inside double quotes.
        std::string value;
        const char quote = raw[0];
        // Reads up to the closing quote or the end of the text. Double-quoted a\"b gives a"b,
        // while single-quoted a\b keeps its backslash, and a backslash as the last character is
        // kept as it is.
        for (size_t i = 1; i < raw.size() && raw[i] != quote; ++i) {
            if (quote == '"' && raw[i] == '\\' && i + 1 < raw.size()) ++i;
            value += raw[i];
        }
        return value;
    }
    return std::string();
}

}  // namespace pf
