#include "../CommerceImpl.h"

#include <lang/log.h>

#include <unicode/fmtable.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <memory>

namespace pf {

std::string priceText(const std::string& decimal, const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(
        icu::NumberFormat::createCurrencyInstance(icu::Locale(locale.c_str()), status));
    // Read as a decimal number: a binary float would round 2.675 down.
    icu::Formattable amount(icu::StringPiece(decimal.data(), static_cast<int32_t>(decimal.size())),
                            status);
    icu::UnicodeString text;
    if (U_SUCCESS(status)) format->format(amount, text, status);
    if (U_FAILURE(status)) {
        lang::log::log("Commerce", __FILE__, __func__, __LINE__, lang::log::WARNING,
                       "Cannot show the price \"%s\" in the locale \"%s\": %s", decimal.c_str(),
                       locale.c_str(), u_errorName(status));
        return decimal;
    }
    std::string result;
    text.toUTF8String(result);
    return result;
}

}  // namespace pf
