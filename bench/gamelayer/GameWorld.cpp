#include "ReferenceWorlds.h"

#include "BenchClock.h"
#include "PositionHash.h"

#include <box2d/box2d.h>

#include <memory>

namespace reference {
namespace game {
#include "ReferenceWorld.inl"
}  // namespace game
}  // namespace reference
