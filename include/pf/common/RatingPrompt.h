#pragma once

namespace pf {

// The prompt that asks the user to rate the application once it has been
// used for a while. It counts uses (launches and returns to the foreground)
// from the first one on; this platform has no rating page, so the moment it
// would ask is only logged, once.
class RatingPrompt {
public:
    // Uses and days of use after which the prompt asks.
    static const int USES_UNTIL_PROMPT = 20;
    static const int DAYS_UNTIL_PROMPT = 30;

    // canPrompt: the prompt may ask now, when the counts say so.
    static void appLaunched(bool canPrompt);
    static void appEnteredForeground(bool canPrompt);
};

}  // namespace pf
