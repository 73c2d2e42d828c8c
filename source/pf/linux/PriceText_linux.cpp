/*
 * Formats a decimal price as currency text for a locale through ICU, whose libraries icu() opens
 * on the first call. priceText opens an ICU currency formatter, formats the decimal digits into
 * UTF-16, converts them to UTF-8 and returns that text. When ICU cannot be loaded, or any step
 * reports a failure, it logs a warning and returns the decimal text as it was given.
 */
#include "../CommerceImpl.h"

#include <lang/SharedLibrary.h>
#include <lang/log.h>

#include <unicode/unum.h>
#include <unicode/ustring.h>
#include <unicode/uvernum.h>

#include <string>

namespace pf {

namespace {

// ICU's C functions, from its libraries opened with the first price shown: a
// run that shows no price never loads ICU and its data.
struct Icu {
    decltype(&::unum_open) open = nullptr;
    decltype(&::unum_close) close = nullptr;
    decltype(&::unum_formatDecimal) formatDecimal = nullptr;
    decltype(&::u_strToUTF8) toUTF8 = nullptr;
    decltype(&::u_errorName) errorName = nullptr;
};

// ICU's headers rename its functions with its version; so are they exported.
#define KB_ICU_SYMBOL(name) KB_ICU_STRING(name)
// The two macro levels let the argument expand before # turns it into text, so the symbol looked
// up is the renamed one and not the plain name.
#define KB_ICU_STRING(name) #name

const Icu* icu(std::string* why) {
    // The sonames carry the major version of the headers built against, so the libraries opened
    // export the renamed symbols that are resolved below.
    static const std::string major = std::to_string(U_ICU_VERSION_MAJOR_NUM);
    static const std::string i18n = "libicui18n.so." + major;
    static const std::string common = "libicuuc.so." + major;
    static const lang::LoadedFunctions<Icu> loaded(
        "ICU", {i18n.c_str(), common.c_str()}, [](lang::SharedLibrary& library, Icu& functions) {
            library.resolve(functions.open, KB_ICU_SYMBOL(unum_open));
            library.resolve(functions.close, KB_ICU_SYMBOL(unum_close));
            library.resolve(functions.formatDecimal, KB_ICU_SYMBOL(unum_formatDecimal));
            library.resolve(functions.toUTF8, KB_ICU_SYMBOL(u_strToUTF8));
            library.resolve(functions.errorName, KB_ICU_SYMBOL(u_errorName));
        });
    return loaded.get(why);
}

std::string shownAsGiven(const std::string& decimal, const std::string& locale,
                         const char* reason) {
    lang::log::log("Commerce", __FILE__, __func__, __LINE__, lang::log::WARNING,
                   "Cannot show the price \"%s\" in the locale \"%s\": %s", decimal.c_str(),
                   locale.c_str(), reason);
    return decimal;
}

}  // namespace

std::string priceText(const std::string& decimal, const std::string& locale) {
    std::string missing;
    const Icu* functions = icu(&missing);
    // missing holds the loader's reason, which goes into the warning.
    if (!functions) return shownAsGiven(decimal, locale, missing.c_str());
    // ICU calls return at once when status already holds a failure, so it must start at
    // U_ZERO_ERROR; each later step also checks it.
    UErrorCode status = U_ZERO_ERROR;
    UNumberFormat* format =
        functions->open(UNUM_CURRENCY, nullptr, 0, locale.c_str(), nullptr, &status);
    // Read as a decimal number: a binary float would round 2.675 down.
    UChar text[64];
    // If the text does not fit in 64 units, formatDecimal reports a buffer overflow in status and
    // the price is shown as given.
    int32_t length = 0;
    if (U_SUCCESS(status))
        length = functions->formatDecimal(
            format, decimal.data(), static_cast<int32_t>(decimal.size()), text,
            static_cast<int32_t>(sizeof text / sizeof text[0]), nullptr, &status);
    // format is closed whether or not formatting succeeded; it can be null when unum_open failed.
    if (format) functions->close(format);
    // 256 bytes always suffice: each of at most 64 UTF-16 units needs at most 3 UTF-8 bytes, so
    // 192 in all, and a surrogate pair gives 4 bytes for 2 units.
    char utf8[256];
    int32_t utf8Length = 0;
    if (U_SUCCESS(status))
        functions->toUTF8(utf8, static_cast<int32_t>(sizeof utf8), &utf8Length, text, length,
                          &status);
    // errorName gives ICU's name for the status, for the log.
    if (U_FAILURE(status)) return shownAsGiven(decimal, locale, functions->errorName(status));
    return std::string(utf8, static_cast<size_t>(utf8Length));
}

}  // namespace pf
