/*
 * Builds a 3x4 matrix with d where row equals column and zeros elsewhere.
 */
#include <math/float3x4.h>

namespace math {

float3x4::float3x4(float d) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) m[r][c] = (r == c ? d : 0.f);
}

}  // namespace math
