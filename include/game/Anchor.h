#pragma once

namespace game {

// How a drawing position is read against the box of what is drawn. Callers
// start from a default and apply a word to each half with fromString.
struct Anchor {
    enum Vertical : int { TOP = 0, VCENTER = 1, BOTTOM = 2, BASELINE = 3, VPIVOT = 4 };
    enum Horizontal : int { LEFT = 0, HCENTER = 1, RIGHT = 2, HPIVOT = 3 };

    Anchor() = default;
    Anchor(int vertical, int horizontal) : vertical(vertical), horizontal(horizontal) {}

    // Sets the half that the word names ("TOP" .. "VPIVOT", "LEFT" .. "HPIVOT",
    // exact case); null or empty changes nothing. Any other word throws
    // lang::Exception "Invalid anchor: {0}".
    void fromString(const char* word);

    int vertical = TOP;
    int horizontal = LEFT;
};

}  // namespace game
