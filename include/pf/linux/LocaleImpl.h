#pragma once

#include <pf/common/Locale.h>

#include <functional>
#include <string>
#include <vector>

namespace pf {

class Locale::LocaleImpl : public lang::Object {
public:
    // An environment variable's value, null when it is not set.
    using Environment = std::function<const char*(const char* name)>;

    // The user's language list as gettext reads the environment: LANGUAGE
    // (a list separated by ':') unless the messages locale is C or POSIX,
    // then that locale (LC_ALL, else LC_MESSAGES, else LANG). Codesets and
    // modifiers are dropped ("de_DE.UTF-8" gives "de_DE"), C and POSIX left
    // out, repeats kept once.
    static std::vector<std::string> platformLanguages(const Environment& environment);
};

}  // namespace pf
