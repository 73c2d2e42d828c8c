/*
 * Forwards the app's launch and each return to the foreground to the platform's rating prompt,
 * logging each first.
 */
#include "GameAppirater.h"

#include <lang/Debug.h>
#include <pf/common/RatingPrompt.h>

void GameAppirater::appStarted() {
    lang::Debug::printf("GameAppirater::appStarted\n");
    pf::RatingPrompt::appLaunched(false);
}

void GameAppirater::appBecameActive() {
    lang::Debug::printf("GameAppirater::appBecameActive\n");
    pf::RatingPrompt::appEnteredForeground(true);
}
