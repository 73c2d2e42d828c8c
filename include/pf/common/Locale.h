#pragma once

#include <lang/Object.h>
#include <lang/Ptr.h>

#include <string>
#include <vector>

namespace pf {

// The user's languages.
class Locale : public lang::Object {
public:
    class LocaleImpl;

    Locale();
    ~Locale() override;

    // The preferred languages in the user's order, as locale codes of the
    // form the localised texts use: a language, "_" and a region or script
    // (en_EN, pt_BR, zh_CN).
    std::vector<std::string> getPreferedLanguages();

    // One language code of the platform's list in that form: a two-letter
    // code c becomes lower-case c, "_", upper-case c; in longer codes "-"
    // becomes "_", and zh_Hans and zh_Hant become zh_CN and zh_TW.
    static std::string toLocaleCode(const std::string& code);

private:
    lang::Ptr<LocaleImpl> m_impl;
};

}  // namespace pf
