/*
 * Counts each launch and each return to the foreground in the user defaults. When a use comes
 * while a prompt is allowed and not yet asked, the count has reached USES_UNTIL_PROMPT and the
 * days since the first recorded use have reached DAYS_UNTIL_PROMPT, the prompt is marked as asked
 * for good and only a log line records it.
 */
#include <pf/common/RatingPrompt.h>
#include <pf/linux/UserDefaults.h>

#include <lang/System.h>
#include <lang/log.h>

namespace pf {

namespace {

const char* const TAG = "RatingPrompt";
const char* const FIRST_USE = "ratingPromptFirstUse";
const char* const USES = "ratingPromptUses";
const char* const ASKED = "ratingPromptAsked";

const double DAY_MILLIS = 24. * 60. * 60. * 1000.;

void countUse(bool canPrompt) {
    UserDefaults& defaults = UserDefaults::standard();
    // Takes in changes made to the file since the last read before counting.
    defaults.synchronize();
    const double now = static_cast<double>(lang::System::currentTimeMillis());
    if (!defaults.has(FIRST_USE)) defaults.setNumber(FIRST_USE, now);
    // A missing count reads as 0, so the first use is use 1; uses are counted even when no prompt
    // may show.
    const double uses = defaults.getNumber(USES) + 1.;
    defaults.setNumber(USES, uses);
    // With DAY_MILLIS 86,400,000, a first use at 0 and now at 172,800,000 give 2 days.
    const double days = (now - defaults.getNumber(FIRST_USE)) / DAY_MILLIS;
    lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::DEBUG, "Use %.0f, day %.0f", uses,
                   days);
    if (!canPrompt || defaults.getBoolean(ASKED) || uses < RatingPrompt::USES_UNTIL_PROMPT ||
        days < RatingPrompt::DAYS_UNTIL_PROMPT)
        return;
    defaults.setBoolean(ASKED, true);
    lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::INFO,
                   "The application would ask for a rating now (use %.0f, day %.0f); this "
                   "platform has no rating page",
                   uses, days);
}

}  // namespace

void RatingPrompt::appLaunched(bool canPrompt) {
    countUse(canPrompt);
}

void RatingPrompt::appEnteredForeground(bool canPrompt) {
    countUse(canPrompt);
}

}  // namespace pf
