/*
 * Builds the preferred language list from the POSIX locale variables. The messages locale comes
 * from the first set, non-empty one of LC_ALL, LC_MESSAGES and LANG, and the entries of LANGUAGE
 * go before it. Each entry then becomes a language_REGION code, and repeats are dropped. The
 * environment is passed in as a lookup, and getPreferedLanguages passes std::getenv.
 */
#include <pf/linux/LocaleImpl.h>

#include <lang/string.h>

#include <algorithm>
#include <cstdlib>

namespace pf {

namespace {

// "de_DE.UTF-8@euro" gives "de_DE"; C and POSIX give nothing.
std::string languageOf(const std::string& locale) {
    // Without '.' or '@' the whole name is kept, so "en" stays "en".
    const std::string code = locale.substr(0, locale.find_first_of(".@"));
    return code == "C" || code == "POSIX" ? std::string() : code;
}

const char* nonEmpty(const char* value) {
    return value && *value ? value : nullptr;
}

}  // namespace

Locale::Locale() : m_impl(new LocaleImpl()) {}

Locale::~Locale() = default;

std::vector<std::string> Locale::getPreferedLanguages() {
    std::vector<std::string> codes;
    for (const std::string& language : LocaleImpl::platformLanguages(&std::getenv)) {
        // "de" and "de_DE" are one language here.
        const std::string code = toLocaleCode(language);
        if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
    }
    return codes;
}

std::string Locale::toLocaleCode(const std::string& code) {
    // A bare two-letter code repeats itself as the region: "de" gives "de_DE", and "EN" gives
    // "en_EN".
    if (code.size() == 2) return lang::string::tolower(code) + "_" + lang::string::toupper(code);
    std::string converted = code;
    std::replace(converted.begin(), converted.end(), '-', '_');
    if (converted == "zh_Hans") return "zh_CN";
    if (converted == "zh_Hant") return "zh_TW";
    return converted;
}

std::vector<std::string> Locale::LocaleImpl::platformLanguages(const Environment& environment) {
    const char* messages = nonEmpty(environment("LC_ALL"));
    if (!messages) messages = nonEmpty(environment("LC_MESSAGES"));
    if (!messages) messages = nonEmpty(environment("LANG"));
    const std::string locale = messages ? languageOf(messages) : std::string();

    std::vector<std::string> list;
    auto add = [&list](const std::string& language) {
        if (!language.empty() && std::find(list.begin(), list.end(), language) == list.end())
            list.push_back(language);
    };
    // LANGUAGE counts only when messages are translated at all.
    const char* languages = nonEmpty(environment("LANGUAGE"));
    // With LANG=de_DE.UTF-8 and LANGUAGE=fr:en the list is fr, en, de_DE.
    if (languages && !locale.empty()) {
        for (const std::string& language : lang::string::split(languages, ":"))
            add(languageOf(language));
    }
    // add skips empty names and repeats, so an unset or C locale adds nothing.
    add(locale);
    return list;
}

}  // namespace pf
