#pragma once

namespace math {

// One shared pseudo-random sequence, the same on every run. Its state is not
// guarded: use it from the main thread only.
class RandomUtil {
public:
    // The next number of the sequence, in [0, 1).
    static double random();
};

}  // namespace math
