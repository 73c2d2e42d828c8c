/*
 * Sets one axis of an anchor from a word. A vertical word sets the vertical index and a horizontal
 * word sets the horizontal index. Any other non-empty word throws.
 */
#include <game/Anchor.h>
#include <lang/Exception.h>

#include <cstring>

namespace game {

void Anchor::fromString(const char* word) {
    // A null or empty word changes nothing.
    if (!word || !*word) return;
    static const char* const kVertical[] = {"TOP", "VCENTER", "BOTTOM", "BASELINE", "VPIVOT"};
    static const char* const kHorizontal[] = {"LEFT", "HCENTER", "RIGHT", "HPIVOT"};
    for (int i = 0; i < 5; ++i)
        if (std::strcmp(word, kVertical[i]) == 0) {
            // The index is the word's position in its table, so BOTTOM gives 2 and RIGHT gives 2.
            vertical = i;
            return;
        }
    for (int i = 0; i < 4; ++i)
        if (std::strcmp(word, kHorizontal[i]) == 0) {
            horizontal = i;
            return;
        }
    throw lang::Exception(lang::Format("Invalid anchor: {0}", word));
}

}  // namespace game
