/*
 * Checks that Anchor::fromString sets only the half a word names and leaves the other at its
 * pivot, that an empty or null word changes neither half, and that any other spelling, case or
 * spacing throws lang::Exception naming the word.
 */
#include <game/Anchor.h>
#include <lang/Exception.h>

#include <gtest/gtest.h>

namespace game {
namespace {

TEST(AnchorTest, WordsSetTheirHalfOnly) {
    struct Case {
        const char* word;
        int vertical;
        int horizontal;
    };
    const Case cases[] = {{"TOP", Anchor::TOP, Anchor::HPIVOT},
                          {"VCENTER", Anchor::VCENTER, Anchor::HPIVOT},
                          {"BOTTOM", Anchor::BOTTOM, Anchor::HPIVOT},
                          {"BASELINE", Anchor::BASELINE, Anchor::HPIVOT},
                          {"VPIVOT", Anchor::VPIVOT, Anchor::HPIVOT},
                          {"LEFT", Anchor::VPIVOT, Anchor::LEFT},
                          {"HCENTER", Anchor::VPIVOT, Anchor::HCENTER},
                          {"RIGHT", Anchor::VPIVOT, Anchor::RIGHT},
                          {"HPIVOT", Anchor::VPIVOT, Anchor::HPIVOT},
                          {"", Anchor::VPIVOT, Anchor::HPIVOT},
                          {nullptr, Anchor::VPIVOT, Anchor::HPIVOT}};
    for (const Case& c : cases) {
        // Each case starts from both pivots, so a word that wrongly set the other half would show
        // up as a changed pivot.
        Anchor anchor(Anchor::VPIVOT, Anchor::HPIVOT);
        anchor.fromString(c.word);
        // A null word is printed as "null" because streaming a null char pointer is undefined.
        EXPECT_EQ(anchor.vertical, c.vertical) << (c.word ? c.word : "null");
        EXPECT_EQ(anchor.horizontal, c.horizontal) << (c.word ? c.word : "null");
    }
}

TEST(AnchorTest, OtherWordsAndLowerCaseAreRefused) {
    for (const char* word : {"hcenter", "Top", "CENTER", " LEFT"}) {
        Anchor anchor;
        try {
            anchor.fromString(word);
            // Reached only when fromString accepted the word.
            ADD_FAILURE() << word;
        } catch (const lang::Exception& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Invalid anchor: ") + word);
        }
    }
}

}  // namespace
}  // namespace game
