#pragma once

#include <lang/Object.h>
#include <lang/Ptr.h>

#include <string>

namespace pf {

// The user's settings as the platform's user-defaults store keeps them. Every
// read brings the store up to date with its stored form first, so a change
// made outside the game is seen at the next read.
class AppSettings : public lang::Object {
public:
    class AppSettingsImpl;

    AppSettings();
    ~AppSettings() override;

    // Whether any value, of any type, is stored under the key.
    bool isBoolean(const std::string& key) const;
    // The stored value read as a boolean; false when nothing is stored.
    bool getBoolean(const std::string& key) const;
    // The stored value when it is a text; empty otherwise.
    std::string getString(const std::string& key) const;

private:
    lang::Ptr<AppSettingsImpl> m_impl;
};

}  // namespace pf
