#include "ReferenceWorlds.h"

#include "BenchClock.h"
#include "PositionHash.h"

#include <box2d_stock.h>

#include <memory>

namespace reference {
namespace stock {
using namespace b2stock;
#include "ReferenceWorld.inl"
}  // namespace stock
}  // namespace reference
