#pragma once

// The reference pyramid in bare worlds of the two Box2D builds: stock (-O2,
// its own settings, in the namespace b2stock) and the game's.

#include "ReferenceScene.h"

#include <cstdint>

namespace reference {

struct Run {
    double millisPerFrame;
    uint64_t positions;
};

namespace stock {
Run stepWorld(int bodies);
}

namespace game {
Run stepWorld(int bodies);
}

}  // namespace reference
