// Bodies and blocks: creating objects, their per-object natives, materials,
// object parameters and removal.

#include "GameLua.h"

#include <game/Resources.h>

#include <lang/Debug.h>
#include <lua/LuaException.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>

#include <lua.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// One full turn in radians; setRotation adds it after taking the angle modulo a turn.
const float TWO_PI = 6.2831855f;

// Twice the signed area of the triangle o, a, b: positive when o→a→b turns counterclockwise, zero
// when collinear. For o=(0,0), a=(1,0), b=(0,1) it gives 1*1 - 0*0 = 1.
float cross(const b2Vec2& o, const b2Vec2& a, const b2Vec2& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The area of the convex hull of the points, after welding points closer than
// the physics library welds them: what its polygon would be made of.
float hullArea(std::vector<b2Vec2> points) {
    // Half the slop, squared, because it is compared against squared distances and no square root
    // is taken.
    const float weld = (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
    std::vector<b2Vec2> unique;
    for (const b2Vec2& p : points) {
        // The first point of a close cluster is kept and later ones are dropped, so the kept point
        // depends on input order.
        bool near = std::any_of(unique.begin(), unique.end(),
                                [&](const b2Vec2& q) { return b2DistanceSquared(p, q) < weld; });
        if (!near) unique.push_back(p);
    }
    // With fewer than three distinct points no polygon can enclose area.
    if (unique.size() < 3) return 0.f;
    // The monotone chain below needs the points ordered by x, then by y to break ties.
    std::sort(unique.begin(), unique.end(), [](const b2Vec2& a, const b2Vec2& b) {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    });
    // Room for both chains: the lower and upper hulls together never hold more than twice the
    // points.
    std::vector<b2Vec2> hull(2 * unique.size());
    size_t k = 0;
    for (size_t i = 0; i < unique.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], unique[i]) <= 0.f) --k;
        hull[k++] = unique[i];
    }
    // The upper chain walks back from the right end down to unique[0]; lower = k+1 stops it from
    // popping points of the finished lower chain. Collinear (0,0),(1,0),(2,0) ends with k = 3, so
    // the area is 0.
    for (size_t i = unique.size() - 1, lower = k + 1; i > 0; --i) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], unique[i - 1]) <= 0.f) --k;
        hull[k++] = unique[i - 1];
    }
    if (k < 4) return 0.f;  // the first point closes the hull
    float area = 0.f;
    // Shoelace sum over consecutive hull points; since hull[k-1] repeats hull[0], this covers
    // every edge. The unit square gives terms 0, 1, 1, 0, so the area is 1.
    for (size_t i = 0; i + 1 < k; ++i)
        area += hull[i].x * hull[i + 1].y - hull[i + 1].x * hull[i].y;
    // The hull winds counterclockwise, but fabs makes the result independent of the sign either
    // way.
    return 0.5f * std::fabs(area);
}

}  // namespace

// Throws a LuaException naming the native and the shape before any shape reaches the physics
// library's polygon setter. Callers run it before any object is made or replaced.
void GameLua::checkPolygon(const char* native, const std::string& shape,
                           const std::vector<b2Vec2>& vertices) {
    const int count = static_cast<int>(vertices.size());
    // An empty shape name means the vertex list built with addVertex.
    const std::string which =
        shape.empty() ? std::string("the polygon") : "the shape \"" + shape + "\"";
    // The count includes duplicate vertices; only the area check below welds them.
    if (count < 3 || count > b2_maxPolygonVertices)
        throw lua::LuaException(lang::Format("{0}: {1} has {2} vertices; a polygon has 3 to {3}",
                                             native, which, count, b2_maxPolygonVertices));
    // Written as !(area > epsilon) so that a NaN area also fails.
    if (!(hullArea(vertices) > b2_epsilon))
        throw lua::LuaException(lang::Format("{0}: {1} has no area", native, which));
}

// Creation.

GameLua::RenderObjectData* GameLua::addRecord(const std::string& name) {
    // A name is one object: the earlier one goes as removeObject would take
    // it, so no body is left behind with a record that no longer exists.
    if (findObject(name)) removeObject(name);
    // m_renderObjects owns the record through the unique_ptr; callers get a raw pointer that stays
    // valid until removeObject retires it.
    auto record = std::make_unique<RenderObjectData>();
    record->name = name;
    RenderObjectData* result = record.get();
    // Inserting at lowerBound(name) keeps the list in the order that removeObject's lowerBound
    // lookup, followed by a name check, depends on.
    m_renderObjects.insert(lowerBound(name), std::move(record));
    return result;
}

// Every body starts at angle 0, awake, with angular damping 1; controllable circles and polygons
// later raise the damping to 2.
b2Body* GameLua::createBody(float x, float y, bool isStatic) {
    b2BodyDef def;
    def.type = isStatic ? b2_staticBody : b2_dynamicBody;
    def.position.Set(x, y);
    def.angle = 0.f;
    def.angularDamping = 1.f;
    def.allowSleep = true;
    def.awake = true;
    def.enabled = true;
    return m_world->CreateBody(&def);
}

// Category 1, a full mask and group 0 let the filter bits pass every pair. The fixture, like its
// body, carries the record's address in its user data.
void GameLua::addFixture(RenderObjectData* record, const b2Shape& shape, float density,
                         float friction, float restitution) {
    b2FixtureDef def;
    def.shape = &shape;
    def.density = density;
    def.friction = friction;
    def.restitution = restitution;
    def.isSensor = false;
    def.filter.categoryBits = 1;
    def.filter.maskBits = 0xFFFF;
    def.filter.groupIndex = 0;
    def.userData.pointer = reinterpret_cast<uintptr_t>(record);
    record->body->CreateFixture(&def);
}

// Publishes the object's Lua table under its name in the world table, replacing any earlier entry,
// and seeds the record's drawing fields from the spec.
void GameLua::writeObjectTable(RenderObjectData* record, const ObjectSpec& spec,
                               bool withMaterial) {
    lua::LuaTable table(getState());
    table.setString("name", spec.name);
    table.setString("sprite", spec.sprite);
    table.setString("type", spec.type);
    table.setNumber("x", spec.x);
    table.setNumber("y", spec.y);
    // Circles get a radius; other shapes get width and height.
    if (spec.radius > 0.f) {
        table.setNumber("radius", spec.radius);
    } else {
        table.setNumber("width", spec.width);
        table.setNumber("height", spec.height);
    }
    table.setNumber("angle", 0.f);
    // Blocks pass false because each of their fixtures has its own material.
    if (withMaterial) {
        table.setNumber("density", spec.density);
        table.setNumber("friction", spec.friction);
        table.setNumber("restitution", spec.restitution);
    }
    // Read after addFixture, so the mass reflects the fixture densities; a static body reports 0.
    table.setNumber("mass", record->body->GetMass());
    table.setNumber("xVel", 0.f);
    table.setNumber("yVel", 0.f);
    table.setNumber("z_order", spec.zOrder);
    table.setNumber("animTimer", 0.f);
    table.setNumber("animFrame", 1.f);
    table.setNumber("animThresholdTimer", 0.f);
    table.setNumber("collisionEnabled", spec.collisionEnabled ? 1.f : 0.f);
    worldTable().setTable(spec.name, table);
    record->luaTable = table;
    // Pushes the table to take its raw pointer, then pops it, leaving the Lua stack as it was.
    lua_State* lua = getState()->luaState();
    lua::LuaState::pushTable(lua, &record->luaTable);
    record->rawTable = lua::rawTable(lua, -1);
    lua_pop(lua, 1);

    record->spriteName = spec.sprite;
    // Every entry of states starts at the spawn point with angle 0.
    for (RenderObjectData::State& state : record->states) state = {spec.x, spec.y, 0.f};
    record->drawX = spec.x;
    record->drawY = spec.y;
    // A radius of -1 marks a non-circle; circles get width and height 0.
    record->radius = spec.radius > 0.f ? spec.radius : -1.f;
    record->width = spec.radius > 0.f ? 0.f : spec.width;
    record->height = spec.radius > 0.f ? 0.f : spec.height;
    record->controllable = spec.controllable;
    record->collisionEnabled = spec.collisionEnabled;
    record->zOrder = spec.zOrder;
}

// A composite sprite set of that name wins over a plain sprite. An empty name that matches no set
// leaves the sprite fields untouched.
void GameLua::findSprite(RenderObjectData* record, const std::string& sprite, bool polygon) {
    if (game::CompoSpriteSet* set = m_resources->findCompoSpriteSet(sprite)) {
        record->compoSprite = set->getCompoSprite(sprite);
        record->isComposite = true;
    } else if (!sprite.empty()) {
        if (polygon) {
            // A polygon is cut from the sheet of its sprite's name.
            game::SpriteSheet* sheet = m_resources->getSpriteSheet(sprite);
            // A missing sheet or sprite leaves sprite null; the message below is printed and no
            // exception is thrown.
            record->sprite = sheet ? sheet->getSprite(sprite) : nullptr;
            if (!record->sprite) lang::Debug::printf("Sprite not found: %s\n", sprite.c_str());
        } else {
            record->sprite = m_resources->getSprite(sprite);
        }
    }
}

void GameLua::addToZOrder(RenderObjectData* record) {
    // Objects are grouped by the integer that toInt gives for their z order; within one group,
    // names keep their creation order.
    m_zOrderIndex[toInt(record->zOrder)].push_back(record->name);
}

// The steps run in a fixed order: record, body, body user data, fixture, and then the table, whose
// mass needs the fixture.
GameLua::RenderObjectData* GameLua::createObject(const ObjectSpec& spec, bool isStatic,
                                                 const b2Shape& shape) {
    RenderObjectData* record = addRecord(spec.name);
    record->body = createBody(spec.x, spec.y, isStatic);
    record->body->GetUserData().pointer = reinterpret_cast<uintptr_t>(record);
    addFixture(record, shape, spec.density, spec.friction, spec.restitution);
    writeObjectTable(record, spec, true);
    return record;
}

GameLua::RenderObjectData* GameLua::createBox(const ObjectSpec& spec) {
    b2PolygonShape shape;
    shape.SetAsBox(spec.width / 2.f, spec.height / 2.f);
    RenderObjectData* record =
        createObject(spec, spec.density == 0.f || spec.density == 100.f, shape);
    findSprite(record, spec.sprite, false);
    // An object named "ground" is never put in the z-order index, so removeObject finds nothing to
    // erase there.
    if (spec.name != "ground") addToZOrder(record);
    return record;
}

GameLua::RenderObjectData* GameLua::createCircle(const ObjectSpec& spec) {
    b2CircleShape shape;
    shape.m_p.SetZero();
    shape.m_radius = spec.radius;
    RenderObjectData* record = createObject(spec, spec.density == 0.f, shape);
    // rollingSound is set only here, for circles.
    record->rollingSound = true;
    findSprite(record, spec.sprite, false);
    if (spec.controllable) {
        record->body->SetAngularDamping(2.f);
        // A later circle with the same name replaces the map entry; removeFromIndices erases an
        // entry only when it still points at the record being removed.
        m_controllableCircles[spec.name] = record;
    }
    addToZOrder(record);
    return record;
}

GameLua::RenderObjectData* GameLua::createPolygon(const ObjectSpec& spec) {
    b2PolygonShape shape;
    // Uses the vertices gathered by addVertex; they are not cleared, so a following polygon reuses
    // them unless clearVertices runs.
    shape.Set(m_vertices.data(), static_cast<int32>(m_vertices.size()));
    RenderObjectData* record = createObject(spec, spec.density == 0.f, shape);
    findSprite(record, spec.sprite, true);
    if (spec.controllable) record->body->SetAngularDamping(2.f);
    addToZOrder(record);
    return record;
}

// Each check throws on the first bad value. Circles skip width and height, and other shapes pass
// their radius of -1 through unchecked.
GameLua::ObjectSpec GameLua::checkedSpec(const char* native, const char* type, std::string name,
                                         std::string sprite, float x, float y, float width,
                                         float height, float radius, float density, float friction,
                                         float restitution, bool collisionEnabled,
                                         bool controllable, float zOrder) {
    // A box's sides and a circle's radius make its mass; a polygon's width
    // and height only size its picture, its vertices make the shape.
    const bool circle = std::strcmp(type, "circle") == 0;
    // Polygons take their width and height from the EXTENT range, which createBlock's own comment
    // treats as allowing either sign. Boxes and circles use SIZE.
    const Range sides = std::strcmp(type, "polygon") == 0 ? Range::EXTENT : Range::SIZE;
    return ObjectSpec{type,
                      std::move(name),
                      std::move(sprite),
                      checked(native, "x", x, Range::COORDINATE),
                      checked(native, "y", y, Range::COORDINATE),
                      circle ? width : checked(native, "width", width, sides),
                      circle ? height : checked(native, "height", height, sides),
                      circle ? checked(native, "radius", radius, Range::SIZE) : radius,
                      checked(native, "density", density, Range::DENSITY),
                      checked(native, "friction", friction, Range::MATERIAL),
                      checked(native, "restitution", restitution, Range::MATERIAL),
                      collisionEnabled,
                      controllable,
                      finite(native, "z_order", zOrder)};
}

void GameLua::createBox(std::string name, std::string sprite, float x, float y, float width,
                        float height, float density, float friction, float restitution,
                        bool collisionEnabled, bool controllable, float zOrder) {
    const char* native = "createBox";
    // Checked before anything else, so a locked call fails without touching state.
    checkUnlocked(native);
    ObjectSpec spec = checkedSpec(native, "box", name, sprite, x, y, width, height, -1.f, density,
                                  friction, restitution, collisionEnabled, controllable, zOrder);
    createBox(spec);
}

void GameLua::createCircle(std::string name, std::string sprite, float x, float y, float radius,
                           float density, float friction, float restitution, bool collisionEnabled,
                           bool controllable, float zOrder) {
    const char* native = "createCircle";
    checkUnlocked(native);
    // A circle's width and height are passed as 0 and are never checked.
    ObjectSpec spec = checkedSpec(native, "circle", name, sprite, x, y, 0.f, 0.f, radius, density,
                                  friction, restitution, collisionEnabled, controllable, zOrder);
    createCircle(spec);
}

void GameLua::createPolygon(std::string name, std::string sprite, float x, float y, float width,
                            float height, float density, float friction, float restitution,
                            bool collisionEnabled, bool controllable, float zOrder) {
    const char* native = "createPolygon";
    checkUnlocked(native);
    ObjectSpec spec =
        checkedSpec(native, "polygon", name, sprite, x, y, width, height, -1.f, density, friction,
                    restitution, collisionEnabled, controllable, zOrder);
    // The vertices are checked before createPolygon's addRecord can remove an older object of the
    // same name, so a bad list throws and leaves that object in place.
    checkPolygon(native, std::string(), m_vertices);
    createPolygon(spec);
}

void GameLua::clearVertices() {
    m_vertices.clear();
}

void GameLua::addVertex(float x, float y) {
    // Each coordinate is range-checked on its own; the count and the area are only checked when a
    // polygon is created.
    m_vertices.emplace_back(checked("addVertex", "x", x, Range::EXTENT),
                            checked("addVertex", "y", y, Range::EXTENT));
}

int GameLua::createBlock(lua::LuaState* lua) {
    const char* native = "createBlock";
    checkUnlocked(native);
    // The description is the table on top of the Lua stack.
    lua::LuaTable description = lua->toTable(-1);
    const std::string name = description.getString("name");
    const std::string sprite = description.getString("sprite");
    lua::LuaTable block = description.getTable("block");
    const float x = checked(native, "x", description.getNumber("x"), Range::COORDINATE);
    const float y = checked(native, "y", description.getNumber("y"), Range::COORDINATE);
    // Either sign: the vertices are fractions of the size, and the shape is
    // their hull, which its area check keeps from collapsing.
    const float w = checked(native, "w", description.getNumber("w"), Range::EXTENT);
    const float h = checked(native, "h", description.getNumber("h"), Range::EXTENT);
    const float zOrder = finite(native, "z_order", description.getNumber("z_order"));
    lua::LuaTable materials = block.getTable("materials");
    lua::LuaTable shapes = block.getTable("shapes");
    lua::LuaTable fixtures = block.getTable("fixtures");

    // Every fixture is read and checked before anything is made, so a bad
    // block leaves the world as it was.
    struct Part {
        b2PolygonShape shape;
        float density, friction, restitution;
    };
    std::vector<Part> parts;
    // Walks integer keys from 1 and stops at the first one that holds no table, so a gap ends the
    // list. With no fixture entries, the body gets no fixtures.
    for (int i = 1; fixtures.isTable(i); ++i) {
        lua::LuaTable fixture = fixtures.getTable(i);
        const std::string shapeName = fixture.getString("shape");
        // Shapes and materials are looked up by the names the fixture gives.
        lua::LuaTable points = shapes.getTable(shapeName);
        lua::LuaTable material = materials.getTable(fixture.getString("material"));
        std::vector<b2Vec2> vertices;
        for (int v = 1; points.isTable(v); ++v) {
            lua::LuaTable point = points.getTable(v);
            const float vx = finite(native, "a vertex's x", point.getNumber("x")) * w;
            // The y axis is flipped: point (0.5, 0.25) with w=2 and h=4 becomes (1, -1).
            const float vy = -(finite(native, "a vertex's y", point.getNumber("y")) * h);
            // The scaled values are checked again because finite fractions times w or h can leave
            // the range.
            vertices.emplace_back(checked(native, "a vertex's x times w", vx, Range::EXTENT),
                                  checked(native, "a vertex's y times h", vy, Range::EXTENT));
        }
        checkPolygon(native, shapeName, vertices);
        Part part;
        part.shape.Set(vertices.data(), static_cast<int32>(vertices.size()));
        part.density = checked(native, "density", material.getNumber("density"), Range::DENSITY);
        part.friction =
            checked(native, "friction", material.getNumber("friction"), Range::MATERIAL);
        part.restitution =
            checked(native, "restitution", material.getNumber("restitution"), Range::MATERIAL);
        parts.push_back(part);
    }

    // Only now, after every part has passed its checks, is an older object of this name removed.
    RenderObjectData* record = addRecord(name);
    record->body = createBody(x, y, false);
    record->body->GetUserData().pointer = reinterpret_cast<uintptr_t>(record);
    for (const Part& part : parts)
        addFixture(record, part.shape, part.density, part.friction, part.restitution);
    const bool collision = description.getBoolean("collision");
    const bool controllable = description.getBoolean("controllable");
    // A block is recorded as type "box" with radius -1. Its material values are zeros that
    // withMaterial=false keeps out of the table.
    ObjectSpec spec{"box", name,      sprite,       x,     y, w, h, -1.f, 0.f, 0.f,
                    0.f,   collision, controllable, zOrder};
    writeObjectTable(record, spec, false);
    // Unlike findSprite, this never looks for a composite set and never uses a sheet.
    if (!sprite.empty()) record->sprite = m_resources->getSprite(sprite);
    addToZOrder(record);
    // Returns no Lua values.
    return 0;
}

// Copies every definition into m_blockTable.blocks under its "definition" string, tagging it with
// its group name and list index. Only string-keyed groups that hold number-keyed tables are read.
void GameLua::addToBlocksTable(const lua::LuaTable& table) {
    lua::LuaState* state = getState();
    // Creates the blocks table on first use; later calls add to it.
    if (!m_blockTable.isTable("blocks")) m_blockTable.setTable("blocks", lua::LuaTable(state));
    lua::LuaTable blocks = m_blockTable.getTable("blocks");
    lua_State* lua = state->luaState();
    // Restores the stack top when the function leaves, including when an exception is thrown.
    lua::LuaStackRestore restore(lua);
    lua_checkstack(lua, 6);
    lua::LuaState::pushTable(lua, &table);
    // Absolute index of the groups table, so lua_next keeps working while values are pushed above
    // it.
    const int groups = lua_gettop(lua);
    lua_pushnil(lua);
    while (lua_next(lua, groups)) {
        // Key types are checked before lua_tostring, which would otherwise convert a number key in
        // place and break lua_next.
        if (lua_type(lua, -2) == LUA_TSTRING && lua_type(lua, -1) == LUA_TTABLE) {
            const std::string group = lua_tostring(lua, -2);
            const int definitions = lua_gettop(lua);
            lua_pushnil(lua);
            while (lua_next(lua, definitions)) {
                if (lua_type(lua, -2) == LUA_TNUMBER && lua_type(lua, -1) == LUA_TTABLE) {
                    lua::LuaTable definition = state->toTable(-1);
                    definition.setNumber("index", static_cast<float>(lua_tonumber(lua, -2)));
                    definition.setString("group", group);
                    // Two definitions with the same name overwrite each other; since lua_next has
                    // no fixed order, which one remains is not determined.
                    blocks.setTable(definition.getString("definition"), definition);
                }
                // Pops the value and keeps the key for the next lua_next.
                lua_pop(lua, 1);
            }
        }
        lua_pop(lua, 1);
    }
}

// Per-object natives.

void GameLua::applyImpulse(std::string name, float ix, float iy, float px, float py) {
    const char* native = "applyImpulse";
    RenderObjectData* record = object(native, name);
    b2Vec2 impulse(checked(native, "the impulse's x", ix, Range::IMPULSE),
                   checked(native, "the impulse's y", iy, Range::IMPULSE));
    b2Vec2 point(checked(native, "the point's x", px, Range::COORDINATE),
                 checked(native, "the point's y", py, Range::COORDINATE));
    // The arguments are checked for every body, but only dynamic bodies get the impulse, which
    // wakes them.
    if (record->body->GetType() == b2_dynamicBody)
        record->body->ApplyLinearImpulse(impulse, point, true);
}

void GameLua::applyForce(std::string name, float fx, float fy, float px, float py) {
    const char* native = "applyForce";
    RenderObjectData* record = object(native, name);
    b2Vec2 force(checked(native, "the force's x", fx, Range::FORCE),
                 checked(native, "the force's y", fy, Range::FORCE));
    b2Vec2 point(checked(native, "the point's x", px, Range::COORDINATE),
                 checked(native, "the point's y", py, Range::COORDINATE));
    // Forces, like impulses, are applied only to dynamic bodies.
    if (record->body->GetType() == b2_dynamicBody) record->body->ApplyForce(force, point, true);
}

void GameLua::setPosition(std::string name, float x, float y) {
    const char* native = "setPosition";
    checkUnlocked(native);
    RenderObjectData* record = object(native, name);
    checked(native, "x", x, Range::COORDINATE);
    checked(native, "y", y, Range::COORDINATE);
    // The body keeps its current angle.
    record->body->SetTransform(b2Vec2(x, y), record->body->GetAngle());
    // The Lua table, the draw position and every stored state are all moved, so reads and drawing
    // agree at once.
    record->luaTable.setNumber("x", x);
    record->luaTable.setNumber("y", y);
    record->drawX = x;
    record->drawY = y;
    for (RenderObjectData::State& state : record->states) {
        state.x = x;
        state.y = y;
    }
}

void GameLua::setRotation(std::string name, float angle) {
    const char* native = "setRotation";
    checkUnlocked(native);
    RenderObjectData* record = object(native, name);
    // fmod keeps the sign of the angle, so a lies between 0 and 4π. An angle of -1 gives 5.283,
    // and an angle of 1 gives 7.283.
    const float a = std::fmod(finite(native, "angle", angle), TWO_PI) + TWO_PI;
    record->body->SetTransform(record->body->GetPosition(), a);
    record->luaTable.setNumber("angle", a);
    record->drawAngle = a;
    for (RenderObjectData::State& state : record->states) state.angle = a;
}

void GameLua::setVelocity(std::string name, float vx, float vy) {
    const char* native = "setVelocity";
    RenderObjectData* record = object(native, name);
    b2Vec2 velocity(checked(native, "vx", vx, Range::VELOCITY),
                    checked(native, "vy", vy, Range::VELOCITY));
    // Wakes the body when the velocity is not zero; static bodies keep theirs.
    record->body->SetLinearVelocity(velocity);
}

void GameLua::setAngularVelocity(std::string name, float w) {
    const char* native = "setAngularVelocity";
    RenderObjectData* record = object(native, name);
    record->body->SetAngularVelocity(checked(native, "the angular velocity", w, Range::VELOCITY));
}

float GameLua::getAngularVelocity(std::string name) {
    return object("getAngularVelocity", name)->body->GetAngularVelocity();
}

float GameLua::getVelocity(std::string name) {
    // This is the speed, the length of the velocity vector; getLinearVelocity returns its two
    // components.
    return object("getVelocity", name)->body->GetLinearVelocity().Length();
}

int GameLua::getLinearVelocity(lua::LuaState* lua) {
    // The object name is the first Lua argument.
    const std::string name = lua->toString(1);
    const b2Vec2 v = object("getLinearVelocity", name)->body->GetLinearVelocity();
    lua->pushNumber(v.x);
    lua->pushNumber(v.y);
    return 2;
}

float GameLua::getAngle(std::string name) {
    // Returns the draw angle kept on the record, not the body's own angle.
    return object("getAngle", name)->drawAngle;
}

void GameLua::setSleeping(std::string name, bool sleep) {
    object("setSleeping", name)->body->SetAwake(!sleep);
}

void GameLua::setBodyType(RenderObjectData* record, b2BodyType type) {
    // Asking for the current type does nothing, so no contact pairs are recorded.
    if (record->body->GetType() == type) return;
    // The library drops the body's contacts and makes them anew; those that
    // touch now have hit already.
    for (b2ContactEdge* edge = record->body->GetContactList(); edge; edge = edge->next) {
        b2Contact* contact = edge->contact;
        if (!contact->IsTouching()) continue;
        b2Fixture* a = contact->GetFixtureA();
        b2Fixture* b = contact->GetFixtureB();
        // minmax orders the two fixture pointers, so a pair is stored once whichever fixture is A.
        m_retouchingPairs.insert(std::minmax(a, b));
    }
    // Called only after the walk, because the library rebuilds the contact list that the loop
    // reads.
    record->body->SetType(type);
}

// Reads each fixture's body, so it must run while the body still exists; removeObject calls it
// before DestroyBody.
void GameLua::forgetRetouchingPairs(b2Body* body) {
    for (auto it = m_retouchingPairs.begin(); it != m_retouchingPairs.end();) {
        if (it->first->GetBody() == body || it->second->GetBody() == body)
            it = m_retouchingPairs.erase(it);
        else
            ++it;
    }
}

void GameLua::setStatic(std::string name, bool isStatic) {
    checkUnlocked("setStatic");
    // Unlike most natives, this one ignores an unknown name instead of throwing through object().
    if (RenderObjectData* record = findObject(name))
        setBodyType(record, isStatic ? b2_staticBody : b2_dynamicBody);
}

void GameLua::setCollisionEnabled(std::string name, bool enabled) {
    const char* native = "setCollisionEnabled";
    checkUnlocked(native);
    RenderObjectData* record = object(native, name);
    // Set before the toggle, so the rebuilt contacts see the new value.
    record->collisionEnabled = enabled;
    // Its contacts are made anew and filtered with the new flag.
    record->body->SetEnabled(false);
    record->body->SetEnabled(true);
}

void GameLua::setSprite(std::string name, std::string sprite) {
    RenderObjectData* record = object("setSprite", name);
    record->spriteName = sprite;
    // A composite set takes precedence. Any earlier compoSprite is left in place, but isComposite
    // is cleared below.
    if (game::CompoSpriteSet* set = m_resources->findCompoSpriteSet(sprite)) {
        record->compoSprite = set->getCompoSprite(sprite);
        record->isComposite = true;
    } else {
        record->sprite = m_resources->getSprite(sprite);
        record->isComposite = false;
    }
}

void GameLua::setTexture(std::string name, std::string sheet) {
    const char* native = "setTexture";
    RenderObjectData* record = object(native, name);
    game::SpriteSheet* found = m_resources->getSpriteSheet(sheet);
    gr::Image* image = found ? found->getImage() : nullptr;
    // A missing sheet or image throws and leaves the record's texture unchanged.
    if (!image)
        throw lua::LuaException(
            lang::Format("{0}: there is no sprite sheet named \"{1}\"", native, sheet));
    record->texture = image;
}

void GameLua::setMaterial(std::string name, std::string material) {
    RenderObjectData* record = object("setMaterial", name);
    // defence comes from the object's Lua table and counts as 0 when it is absent or not a number.
    const float defence =
        record->luaTable.isNumber("defence") ? record->luaTable.getNumber("defence") : 0.f;
    if (record->body->GetType() == b2_staticBody && defence > 1000.f) {
        // A static object with defence above 1000 gets 5, the number "immovable" maps to below,
        // whatever material was asked for.
        record->material = 5;
        return;
    }
    static const char* const names[] = {"wood",      "rock",      "light",
                                        "propeller", "immovable", "kovachar_tev"};
    // Materials are numbered 1 to 6 by their position in names; an unknown name leaves the
    // material unchanged.
    for (int i = 0; i < 6; ++i)
        if (material == names[i]) record->material = i + 1;
}

void GameLua::setObjectParameter(std::string name, int id, float value) {
    const char* native = "setObjectParameter";
    RenderObjectData* record = object(native, name);
    finite(native, "the value", value);
    // Flags are on only when toInt gives exactly 1.
    const bool flag = toInt(value) == 1;
    switch (id) {
        case 1:
            record->animated = flag;
            if (flag) {
                // Becoming animated resets the wobble state; turning the flag off removes the
                // object from the animated map.
                m_animatedObjects[name] = record;
                record->wobbleTime = record->wobbleAmplitude = record->wobbleStartAmplitude = 0.f;
            } else {
                m_animatedObjects.erase(name);
            }
            break;
        case 2:
            // Changing the body type is the only parameter that needs the world unlocked.
            checkUnlocked(native);
            // A value of 0 makes the body static; any other value makes it dynamic.
            setBodyType(record, toInt(value) == 0 ? b2_staticBody : b2_dynamicBody);
            break;
        case 5:
            // The raw value, not the flag, sets both current and base scales.
            record->scaleX = record->scaleY = record->baseScaleX = record->baseScaleY = value;
            break;
        case 6:
            record->wobbleGain = value;
            break;
        case 7:
            record->wobbleSpeed = value;
            break;
        case 8:
            record->flipped = flag;
            break;
        case 9:
            record->canFlip = flag;
            break;
        case 10:
            record->uprightDrawing = flag;
            break;
        case 11:
            record->noWobble = flag;
            break;
        case 12:
            record->ignoreWhenMoving = flag;
            break;
        case 13:
            record->selectsAnimation = flag;
            break;
        case 14:
            record->canStandUp = flag;
            break;
        case 15:
            record->passThroughImmovable = flag;
            break;
        case 16:
            record->passThroughControllable = flag;
            break;
        default:
            // Ids 3, 4 and any others not listed are ignored.
            break;
    }
}

// Removal.

void GameLua::removeFromIndices(RenderObjectData* record) {
    // From both: a controllable circle can be animated too.
    auto animated = m_animatedObjects.find(record->name);
    // Entries are compared by pointer, so a newer record that reuses the name keeps its entry.
    if (animated != m_animatedObjects.end() && animated->second == record)
        m_animatedObjects.erase(animated);
    auto circle = m_controllableCircles.find(record->name);
    if (circle != m_controllableCircles.end() && circle->second == record)
        m_controllableCircles.erase(circle);
}

// A record removed while the object walk holds it lives until the walk ends;
// otherwise it goes now.
void GameLua::retire(std::unique_ptr<RenderObjectData> record) {
    // When no walk is running, the record is freed as this function returns.
    if (m_walking) m_retired.push_back(std::move(record));
}

void GameLua::removeObject(std::string name) {
    checkUnlocked("removeObject");
    auto it = lowerBound(name);
    // An unknown name still clears matching joints in the loop further down.
    const bool known = it != m_renderObjects.end() && (*it)->name == name;
    if (known) {
        std::unique_ptr<RenderObjectData> record = std::move(*it);
        m_renderObjects.erase(it);
        removeFromIndices(record.get());
        // Must come before DestroyBody, because forgetRetouchingPairs reads the body of each
        // fixture.
        forgetRetouchingPairs(record->body);
        // Its fixtures and every joint on it go with the body.
        m_world->DestroyBody(record->body);
        record->body = nullptr;
        // Removes the first matching name from its z-order group, if the group exists.
        auto z = m_zOrderIndex.find(toInt(record->zOrder));
        if (z != m_zOrderIndex.end()) {
            auto n = std::find(z->second.begin(), z->second.end(), name);
            if (n != z->second.end()) z->second.erase(n);
        }
        // Retired only after the body pointer is nulled, so a record kept alive during a walk
        // holds no destroyed body.
        retire(std::move(record));

        lua::LuaTable joints = jointsTable();
        for (auto link = m_links.begin(); link != m_links.end();) {
            if (link->end1 != name && link->end2 != name) {
                ++link;
                continue;
            }
            const std::string& other = link->end1 == name ? link->end2 : link->end1;
            // The other end, if it still exists, gets a destroy timer. The joints table's numeric
            // destroyTimer takes precedence over the link's own.
            if (RenderObjectData* survivor = findObject(other)) {
                float timer = link->destroyTimer;
                if (joints.isTable(link->name)) {
                    lua::LuaTable entry = joints.getTable(link->name);
                    if (entry.isNumber("destroyTimer")) timer = entry.getNumber("destroyTimer");
                }
                survivor->destroyTimerActive = true;
                survivor->destroyTimer = timer;
            }
            // Each link touching the name leaves both the joints table and m_links.
            joints.remove(link->name);
            link = m_links.erase(link);
        }
    }
    // Runs whether or not the object was known, so joint entries naming it are always cleared.
    for (auto joint = m_joints.begin(); joint != m_joints.end();) {
        if (joint->end1 != name && joint->end2 != name) {
            ++joint;
            continue;
        }
        // The body took its joints with it; a joint of an unknown name's
        // record can only be one whose bodies still stand.
        if (!known) destroyPhysicsJoint(*joint);
        // The Lua-side entry goes as well, even when the physics joint was already destroyed with
        // the body.
        dropJointEntry(joint->name);
        joint = m_joints.erase(joint);
    }
}
