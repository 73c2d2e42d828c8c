// World queries: objects in a box or along a ray, and points between world and
// object coordinates.

#include "GameLua.h"

#include "QueryCallback.h"
#include "RayCastCallback.h"

#include <lua/LuaException.h>
#include <lua/LuaState.h>

#include <lua.h>

namespace {

// Pushes the names of the bodies' objects as an array from index 1.
void pushNames(lua::LuaState* state, GameLua& game, const std::vector<b2Body*>& bodies) {
    // The table is presized for the bodies and filled at indices 1 to n in the vector's order.
    // lua_checkstack reserves room for the table and a name.
    lua_State* lua = state->luaState();
    lua_checkstack(lua, 3);
    lua_createtable(lua, static_cast<int>(bodies.size()), 0);
    int index = 0;
    for (b2Body* body : bodies) {
        lua::LuaState::pushString(lua, game.getBodyName(body));
        lua_rawseti(lua, -2, ++index);
    }
}

}  // namespace

int GameLua::getIntersectingObjects(lua::LuaState* lua) {
    const char* native = "getIntersectingObjects";
    // The table on top of the stack gives a centre x, y and offsets from it. With x = 10, left =
    // −2 and right = 3, the box spans 8 to 13, so left and down are expected to be negative.
    lua::LuaTable box = lua->toTable(-1);
    const float x = finite(native, "x", box.getNumber("x"));
    const float y = finite(native, "y", box.getNumber("y"));
    b2AABB aabb;
    aabb.lowerBound.Set(x + finite(native, "left", box.getNumber("left")),
                        y + finite(native, "down", box.getNumber("down")));
    aabb.upperBound.Set(x + finite(native, "right", box.getNumber("right")),
                        y + finite(native, "up", box.getNumber("up")));
    std::vector<b2Body*> bodies;
    QueryCallback callback(b2Vec2(x, y), &bodies, true);
    m_world->QueryAABB(&callback, aabb);
    pushNames(lua, *this, bodies);
    // A single value is returned: the table of names.
    return 1;
}

int GameLua::getRayCastedObjects(lua::LuaState* lua) {
    const char* native = "getRayCastedObjects";
    lua::LuaTable ray = lua->toTable(-1);
    const b2Vec2 from(finite(native, "x1", ray.getNumber("x1")),
                      finite(native, "y1", ray.getNumber("y1")));
    const b2Vec2 to(finite(native, "x2", ray.getNumber("x2")),
                    finite(native, "y2", ray.getNumber("y2")));
    // Written as !(d > 0) so that a NaN distance is rejected along with zero, for example a ray
    // from (1, 2) to (1, 2).
    if (!(b2DistanceSquared(from, to) > 0.f))
        throw lua::LuaException(lang::Format("{0}: the ray from ({1}, {2}) ends where it starts",
                                             native, from.x, from.y));
    std::vector<b2Body*> bodies;
    RayCastCallback callback(&bodies);
    m_world->RayCast(&callback, from, to);
    pushNames(lua, *this, bodies);
    return 1;
}

int GameLua::getWorldPoint(lua::LuaState* lua) {
    const std::string name = lua->toString(1);
    // The arguments are the object's name and a point in its body coordinates; the world point
    // comes back as two numbers.
    const b2Vec2 local(lua->toNumber(2), lua->toNumber(3));
    const b2Vec2 world = object("getWorldPoint", name)->body->GetWorldPoint(local);
    lua->pushNumber(world.x);
    lua->pushNumber(world.y);
    return 2;
}

int GameLua::getLocalPoint(lua::LuaState* lua) {
    const std::string name = lua->toString(1);
    const b2Vec2 world(lua->toNumber(2), lua->toNumber(3));
    // This is the reverse of getWorldPoint: a world point turned into body coordinates through the
    // body's current transform.
    const b2Vec2 local = object("getLocalPoint", name)->body->GetLocalPoint(world);
    lua->pushNumber(local.x);
    lua->pushNumber(local.y);
    return 2;
}
