/*
 * Computes the reference pyramid's box centres, widest row first; n = 10 gives rows = floor((9 -
 * 1) / 2) = 4, holding 4, 3, 2 and 1 boxes.
 */
#include "ReferenceScene.h"

#include <cmath>

namespace reference {

std::vector<Point> pyramid(int bodies) {
    const int rows = static_cast<int>(std::floor((std::sqrt(8.0 * bodies + 1.0) - 1.0) / 2.0));
    std::vector<Point> centres;
    for (int r = 0; r < rows; ++r) {
        const int width = rows - r;
        for (int i = 0; i < width; ++i)
            centres.push_back({static_cast<float>((i - width / 2.0) * 1.05), -0.5f - r});
    }
    return centres;
}

}  // namespace reference
