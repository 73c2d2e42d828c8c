/*
 * Derives a per-device identifier by hashing a text that names the machine. The text is the
 * hardware address of a chosen network interface when one is usable, else the system's machine id,
 * else a fixed word. getDeviceIDHash gathers the interfaces, the interface name set in user
 * defaults and the machine id, lets identifierText pick among them, and returns the SHA-1 of the
 * result.
 */
#include <pf/linux/DeviceIDImpl.h>
#include <pf/linux/UserDefaults.h>

#include <util/SHA1.h>

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace pf {

namespace {

bool usable(const NetworkInterface& interface) {
    const std::vector<uint8_t>& address = interface.hardwareAddress;
    // Only an address of six bytes counts, and an all-zero address is treated as none.
    return address.size() == 6 &&
           std::any_of(address.begin(), address.end(), [](uint8_t byte) { return byte != 0; });
}

std::string addressText(const std::vector<uint8_t>& a) {
    // The buffer holds 17 characters for six two-digit hex bytes and five colons, plus the
    // terminator. For example, bytes 0x00 0x1a 0x2b 0x3c 0x4d 0x5e give "00:1A:2B:3C:4D:5E".
    char text[18];
    std::snprintf(text, sizeof(text), "%02X:%02X:%02X:%02X:%02X:%02X", a[0], a[1], a[2], a[3], a[4],
                  a[5]);
    return text;
}

}  // namespace

const char* const DeviceID::Impl::INTERFACE_SETTING = "deviceIDInterface";

DeviceID::DeviceID() : m_impl(new Impl()) {}

DeviceID::~DeviceID() = default;

std::string DeviceID::getDeviceIDHash() {
    UserDefaults& defaults = UserDefaults::standard();
    defaults.synchronize();
    const std::string text = Impl::identifierText(
        Impl::interfaces(), defaults.getString(Impl::INTERFACE_SETTING), Impl::machineId());
    return util::SHA1::hash(text.data(), static_cast<int>(text.size()));
}

std::string DeviceID::Impl::identifierText(const std::vector<NetworkInterface>& interfaces,
                                           const std::string& wanted,
                                           const std::string& machineId) {
    // Linux has no interface every machine shares a name for: the first
    // physical one stands in. A named one that is missing gives no address
    // rather than another interface's, which would change the identifier.
    for (const NetworkInterface& interface : interfaces) {
        // With no setting, every non-loopback interface is tried in list order. With a setting,
        // only interfaces of exactly that name are tried, and an unusable one falls through to the
        // machine id.
        if (wanted.empty() ? interface.loopback : interface.name != wanted) continue;
        if (usable(interface)) return addressText(interface.hardwareAddress);
    }
    // A text every such machine shares would make them one device.
    if (!machineId.empty()) return "machine:" + machineId;
    return "unavailable";
}

std::vector<NetworkInterface> DeviceID::Impl::interfaces() {
    std::vector<NetworkInterface> result;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return result;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // Only link-layer AF_PACKET entries carry a hardware address, so the same interface's IP
        // entries are skipped here.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET) continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        NetworkInterface interface;
        interface.name = entry->ifa_name;
        interface.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        // The copy is capped at the size of sll_addr even when sll_halen claims more.
        const size_t length = std::min<size_t>(link->sll_halen, sizeof(link->sll_addr));
        interface.hardwareAddress.assign(link->sll_addr, link->sll_addr + length);
        result.push_back(interface);
    }
    freeifaddrs(list);
    return result;
}

std::string DeviceID::Impl::machineId() {
    for (const char* source : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream in(source);
        std::string line;
        if (in && std::getline(in, line)) {
            // Trailing spaces, tabs and carriage returns are stripped. A line made only of these
            // becomes empty, and the next source is tried.
            line.erase(std::find_if(line.rbegin(), line.rend(),
                                    [](char c) { return c != ' ' && c != '\t' && c != '\r'; })
                           .base(),
                       line.end());
            if (!line.empty()) return line;
        }
    }
    return std::string();
}

}  // namespace pf
