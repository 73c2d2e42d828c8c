#include <box2d/b2_common.h>

// The largest distance a body may move in one (sub-)step. The game changes it
// at run time so that fast flung characters are not slowed by the cap.
float b2_maxTranslation = 2.0f;
float b2_maxTranslationSquared = 4.0f;
