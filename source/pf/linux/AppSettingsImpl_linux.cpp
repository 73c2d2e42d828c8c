/*
 * Answers setting queries from the process's standard user-defaults store. Every look-up calls
 * synchronize() on the store first, and the constructor does one such call up front.
 */
#include <pf/common/AppSettings.h>
#include <pf/linux/UserDefaults.h>

namespace pf {

// The settings are the process's user-defaults store.
class AppSettings::AppSettingsImpl : public lang::Object {
public:
    UserDefaults& store() const {
        UserDefaults& defaults = UserDefaults::standard();
        defaults.synchronize();
        return defaults;
    }
};

AppSettings::AppSettings() : m_impl(new AppSettingsImpl()) {
    m_impl->store();
}

AppSettings::~AppSettings() = default;

bool AppSettings::isBoolean(const std::string& key) const {
    // Reports only whether the key is present, whatever type its value has.
    return m_impl->store().has(key);
}

bool AppSettings::getBoolean(const std::string& key) const {
    return m_impl->store().getBoolean(key);
}

std::string AppSettings::getString(const std::string& key) const {
    return m_impl->store().getString(key);
}

}  // namespace pf
