// Joints: welds, distance springs, hinges, sliders and links, their records
// and the table each one is mirrored in.

#include "GameLua.h"

#include <lua/LuaException.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>

#include <lua.h>

#include <cfloat>
#include <cmath>

namespace {

// The values scripts write into a description's "type"; 2 has no name here, and a type not listed
// gets no physics joint but is still filed with the joints, not the links.
enum JointType { WELD = 0, DISTANCE = 1, REVOLUTE = 3, PRISMATIC = 4, LINK = 5 };

// Default upper angle of a hinge, half a turn, used when the description has no upperLimit.
const float PI = 3.1415927f;

using Range = GameLua::Range;

// Throws when the key is missing or holds a non-number; otherwise the value goes to
// GameLua::checked with the native's name and key, so a range error names both.
float requiredNumber(const char* native, lua::LuaTable& d, const char* key,
                     Range range = Range::FINITE) {
    if (!d.isNumber(key))
        throw lua::LuaException(
            lang::Format("{0}: the joint description has no number \"{1}\"", native, key));
    return GameLua::checked(native, key, d.getNumber(key), range);
}

std::string requiredString(const char* native, lua::LuaTable& d, const char* key) {
    if (!d.isString(key))
        throw lua::LuaException(
            lang::Format("{0}: the joint description has no string \"{1}\"", native, key));
    return d.getString(key);
}

// Optional number: an absent key gives the fallback without any check, while a present one must
// pass the same range check as a required one.
float number(const char* native, lua::LuaTable& d, const char* key, float fallback,
             Range range = Range::FINITE) {
    return d.isNumber(key) ? requiredNumber(native, d, key, range) : fallback;
}

// A key holding a non-boolean is treated as absent and gives the fallback, with no error.
bool boolean(lua::LuaTable& d, const char* key, bool fallback) {
    return d.isBoolean(key) ? d.getBoolean(key) : fallback;
}

// Equal limits pass, so lower 1 and upper 1 make a fixed joint; lower 2 with upper 1 throws.
void checkLimits(const char* native, const std::string& joint, float lower, float upper) {
    if (lower > upper)
        throw lua::LuaException(
            lang::Format("{0}: joint \"{1}\" has the lower limit {2} above the upper limit {3}",
                         native, joint, lower, upper));
}

// The spring of the scripts' distance joints: a frequency above 0 makes a
// spring around the rest length, free to stretch and shrink; 0 a rigid rod.
void setSpring(b2DistanceJoint* joint, float frequency, float dampingRatio) {
    if (frequency > 0.f) {
        // Opening the bounds to 0..FLT_MAX leaves the length to the spring alone;
        // b2LinearStiffness then turns frequency and damping ratio into stiffness and damping
        // using the two bodies' masses.
        joint->SetMaxLength(FLT_MAX);
        joint->SetMinLength(0.f);
        float stiffness = 0.f;
        float damping = 0.f;
        b2LinearStiffness(stiffness, damping, frequency, dampingRatio, joint->GetBodyA(),
                          joint->GetBodyB());
        joint->SetStiffness(stiffness);
        joint->SetDamping(damping);
    } else {
        // With frequency 0 both bounds pin to the current rest length, so the joint keeps that
        // exact length.
        joint->SetMaxLength(joint->GetLength());
        joint->SetMinLength(joint->GetLength());
        joint->SetStiffness(0.f);
        joint->SetDamping(0.f);
    }
}

}  // namespace

int GameLua::createJoint(lua::LuaState* lua) {
    // The description is the table on top of the stack; the native pushes nothing and returns 0
    // results.
    lua::LuaTable description = lua->toTable(-1);
    createJointFrom(description);
    return 0;
}

int GameLua::createJoints(lua::LuaState* state) {
    // Collected first: creating writes into tables the scripts may be walking.
    std::vector<lua::LuaTable> descriptions;
    {
        lua_State* lua = state->luaState();
        // Restores the stack top when the block ends, including when checkType throws on a
        // non-table argument.
        lua::LuaStackRestore restore(lua);
        state->checkType(-1, lua::LuaState::TABLE);
        // Room for the key and value lua_next pushes plus what toTable may need.
        lua_checkstack(lua, 4);
        const int table = lua_gettop(lua);
        lua_pushnil(lua);
        // lua_next walks the table in its own traversal order, so joints are made in that order,
        // not necessarily by index.
        while (lua_next(lua, table)) {
            descriptions.push_back(state->toTable(-1));
            lua_pop(lua, 1);
        }
    }
    // Runs after the stack is restored; a description that throws leaves the joints already made
    // by earlier ones in place.
    for (lua::LuaTable& description : descriptions) createJointFrom(description);
    return 0;
}

void GameLua::createJointFrom(lua::LuaTable& d) {
    const char* native = "createJoint";
    checkUnlocked(native);
    // Only finiteness is checked, so a type of 2 or 7 is accepted here.
    const int type = toInt(requiredNumber(native, d, "type"));
    const std::string name = requiredString(native, d, "name");
    const std::string end1 = requiredString(native, d, "end1");
    const std::string end2 = requiredString(native, d, "end2");
    // Rounded to the nearest integer: 1.4 gives floor(1.9) = 1, 1.5 gives floor(2.0) = 2; absent
    // means 0.
    const int coordType = d.isNumber("coordType")
                              ? toInt(std::floor(requiredNumber(native, d, "coordType") + 0.5f))
                              : 0;
    b2Vec2 p1(requiredNumber(native, d, "x1", Range::COORDINATE),
              requiredNumber(native, d, "y1", Range::COORDINATE));
    b2Vec2 p2(requiredNumber(native, d, "x2", Range::COORDINATE),
              requiredNumber(native, d, "y2", Range::COORDINATE));
    // Both ends are looked up before anything is created, so a bad name leaves no partial joint.
    RenderObjectData* first = object(native, end1);
    RenderObjectData* second = object(native, end2);
    b2Body* a = first->body;
    b2Body* b = second->body;
    // Links are not physical, so only they may join an object to itself.
    const bool physical = type == WELD || type == DISTANCE || type == REVOLUTE || type == PRISMATIC;
    if (physical && a == b)
        throw lua::LuaException(lang::Format(
            "{0}: joint \"{1}\" joins the object \"{2}\" to itself", native, name, end1));

    // The joint's mirror, filled as values are settled and stored under its name at the end.
    lua::LuaTable stored(getState());
    jointData record;
    record.name = name;
    record.end1 = end1;
    record.end2 = end2;
    record.coordType = coordType;

    if (type == DISTANCE) {
        const float frequency = number(native, d, "frequency", 4.f, Range::SPRING);
        const float dampingRatio = number(native, d, "dampingRatio", 0.5f, Range::SPRING);
        const bool collide = boolean(d, "collideConnected", false);
        b2DistanceJointDef def;
        def.bodyA = a;
        def.bodyB = b;
        def.collideConnected = collide;
        // coordType 0 ignores the given points and anchors at the body origins; p1 and p2 are
        // overwritten so the mirror records those positions. Bodies at (0,0) and (3,4) give length
        // 5.
        if (coordType == 0) {
            p1 = a->GetPosition();
            p2 = b->GetPosition();
            def.localAnchorA.SetZero();
            def.localAnchorB.SetZero();
            def.length = (p2 - p1).Length();
        } else if (coordType == 1) {
            // World points taken relative to the bodies without their rotation.
            def.localAnchorA = p1 - a->GetPosition();
            def.localAnchorB = p2 - b->GetPosition();
            def.length = (p2 - p1).Length();
        } else if (coordType == 2) {
            // Points here are local to their bodies; the length is measured between their world
            // positions.
            def.localAnchorA = p1;
            def.localAnchorB = p2;
            def.length = (b->GetWorldPoint(p2) - a->GetWorldPoint(p1)).Length();
        } else {
            throw lua::LuaException(
                lang::Format("{0}: joint \"{1}\" has coordType {2}; it must be 0, 1 or 2", native,
                             name, coordType));
        }
        auto* joint = static_cast<b2DistanceJoint*>(m_world->CreateJoint(&def));
        // Called after creation because setSpring reads the joint's length and bodies.
        setSpring(joint, frequency, dampingRatio);
        record.joint = joint;
        record.frequency = frequency;
        record.dampingRatio = dampingRatio;
        stored.setNumber("frequency", frequency);
        stored.setNumber("dampingRatio", dampingRatio);
        // Kept as the number 1 or 0 here, while the other types keep collideConnected as a
        // boolean.
        stored.setNumber("collideConnected", collide ? 1.f : 0.f);
    } else if (type == WELD) {
        const bool collide = boolean(d, "collideConnected", false);
        b2WeldJointDef def;
        // coordType is not consulted for welds: p1 is local to a, p2 local to b, and the anchor is
        // the midpoint of their world points. With both at (0,0) and bodies at (0,0) and (2,0),
        // the anchor is (1,0).
        def.Initialize(a, b, 0.5f * (a->GetWorldPoint(p1) + b->GetWorldPoint(p2)));
        def.collideConnected = collide;
        record.joint = m_world->CreateJoint(&def);
        stored.setBoolean("collideConnected", collide);
    } else if (type == REVOLUTE || type == PRISMATIC) {
        const bool revolute = type == REVOLUTE;
        const bool collide = boolean(d, "collideConnected", false);
        // Defaults differ by type: motor, limit and backAndForth start off for hinges and on for
        // sliders, and the upper limit defaults to PI for a hinge and 5 for a slider.
        const bool motor = boolean(d, "motor", !revolute);
        const float motorSpeed = number(native, d, "motorSpeed", 0.f, Range::VELOCITY);
        const float maxTorque = number(native, d, "maxTorque", 10000.f, Range::FORCE);
        const bool limit = boolean(d, "limit", !revolute);
        const float lower = number(native, d, "lowerLimit", 0.f, Range::COORDINATE);
        const float upper = number(native, d, "upperLimit", revolute ? PI : 5.f, Range::COORDINATE);
        // Only mirrored in the table; nothing in this file reads it back.
        const bool backAndForth = boolean(d, "backAndForth", !revolute);
        // Checked before CreateJoint, so a reversed pair creates nothing.
        checkLimits(native, name, lower, upper);
        if (revolute) {
            b2RevoluteJointDef def;
            // Only p1 sets the anchor, read as a point local to a; p2 is only mirrored for hinges
            // and sliders.
            def.Initialize(a, b, a->GetWorldPoint(p1));
            def.collideConnected = collide;
            def.enableMotor = motor;
            def.motorSpeed = motorSpeed;
            def.maxMotorTorque = maxTorque;
            def.enableLimit = limit;
            def.lowerAngle = lower;
            def.upperAngle = upper;
            record.joint = m_world->CreateJoint(&def);
        } else {
            // The axis is in world coordinates and defaults to (0,0) when neither key is given.
            const b2Vec2 axis(number(native, d, "worldAxisX", 0.f, Range::COORDINATE),
                              number(native, d, "worldAxisY", 0.f, Range::COORDINATE));
            b2PrismaticJointDef def;
            def.Initialize(a, b, a->GetWorldPoint(p1), axis);
            def.collideConnected = collide;
            def.enableLimit = limit;
            def.lowerTranslation = lower;
            def.upperTranslation = upper;
            def.enableMotor = motor;
            // The same maxTorque value serves as the slider's maximum motor force.
            def.maxMotorForce = maxTorque;
            def.motorSpeed = motorSpeed;
            record.joint = m_world->CreateJoint(&def);
            stored.setNumber("worldAxisX", axis.x);
            stored.setNumber("worldAxisY", axis.y);
        }
        stored.setBoolean("collideConnected", collide);
        stored.setBoolean("motor", motor);
        stored.setNumber("motorSpeed", motorSpeed);
        stored.setNumber("maxTorque", maxTorque);
        stored.setBoolean("limit", limit);
        stored.setNumber("lowerLimit", lower);
        stored.setNumber("upperLimit", upper);
        stored.setBoolean("backAndForth", backAndForth);
    } else if (type == LINK) {
        // A link has no physics joint; only its timer and the recreate flag are kept.
        record.destroyTimer = number(native, d, "destroyTimer", 1.f);
        stored.setNumber("destroyTimer", record.destroyTimer);
        stored.setBoolean("recreate", boolean(d, "recreate", false));
    }

    // Written for every type, so for coordType 0 these hold the body positions computed above.
    stored.setString("name", name);
    stored.setString("end1", end1);
    stored.setString("end2", end2);
    stored.setNumber("type", static_cast<float>(type));
    stored.setNumber("coordType", static_cast<float>(coordType));
    stored.setNumber("x1", p1.x);
    stored.setNumber("y1", p1.y);
    stored.setNumber("x2", p2.x);
    stored.setNumber("y2", p2.y);

    // Links skip the ignoreWhenMoving marking that physical joints get.
    if (type == LINK) {
        m_links.push_back(record);
    } else {
        // A joint of a type the world does not know keeps its record without a
        // physics joint; everything that walks the records passes it over.
        m_joints.push_back(record);
        // Both ends are marked only when neither is controllable; one controllable end leaves both
        // unmarked.
        if (!first->controllable && !second->controllable)
            first->ignoreWhenMoving = second->ignoreWhenMoving = true;
    }
    // A second joint with an existing name replaces the table entry but adds another record;
    // destroyJoint then removes only the first record that matches.
    jointsTable().setTable(name, stored);
}

void GameLua::destroyPhysicsJoint(jointData& record) {
    // Clearing the pointer turns a second call for the same record into a no-op.
    if (record.joint) m_world->DestroyJoint(record.joint);
    record.joint = nullptr;
}

void GameLua::dropJointEntry(const std::string& name) {
    jointsTable().remove(name);
}

// Joints are searched before links; a name in neither list does nothing.
void GameLua::destroyJoint(std::string name) {
    checkUnlocked("destroyJoint");
    for (auto it = m_joints.begin(); it != m_joints.end(); ++it) {
        if (it->name != name) continue;
        dropJointEntry(name);
        destroyPhysicsJoint(*it);
        m_joints.erase(it);
        return;
    }
    for (auto it = m_links.begin(); it != m_links.end(); ++it) {
        if (it->name != name) continue;
        dropJointEntry(name);
        m_links.erase(it);
        return;
    }
}

// Entries and physics joints are dropped first and the lists cleared after, so the loops never
// walk a vector that is shrinking.
void GameLua::destroyAllJoints() {
    checkUnlocked("destroyAllJoints");
    for (jointData& record : m_joints) {
        dropJointEntry(record.name);
        destroyPhysicsJoint(record);
    }
    for (jointData& record : m_links) dropJointEntry(record.name);
    m_joints.clear();
    m_links.clear();
}

void GameLua::removeJointsFromObject(std::string name) {
    checkUnlocked("removeJointsFromObject");
    // erase returns the next element, which the loop uses in place of ++it so no element is
    // skipped.
    for (auto it = m_links.begin(); it != m_links.end();) {
        if (it->end1 == name || it->end2 == name) {
            dropJointEntry(it->name);
            it = m_links.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_joints.begin(); it != m_joints.end();) {
        if (it->end1 == name || it->end2 == name) {
            destroyPhysicsJoint(*it);
            dropJointEntry(it->name);
            it = m_joints.erase(it);
        } else {
            ++it;
        }
    }
}

// Looks in joints, then links, and returns on the first record whose end1 or end2 matches.
bool GameLua::checkJointsForObject(std::string name) {
    for (const std::vector<jointData>* list : {&m_joints, &m_links})
        for (const jointData& record : *list)
            if (record.end1 == name || record.end2 == name) return true;
    return false;
}

// The name is read without a type check; only m_joints is searched, so links cannot be changed,
// and an unknown name or a record without a physics joint returns with no error.
int GameLua::setJointParameters(lua::LuaState* lua) {
    const char* native = "setJointParameters";
    lua::LuaTable d = lua->toTable(-1);
    const std::string name = d.getString("name");
    jointData* record = nullptr;
    for (jointData& candidate : m_joints) {
        if (candidate.name == name) {
            record = &candidate;
            break;
        }
    }
    if (!record || !record->joint) return 0;
    lua::LuaTable joints = jointsTable();
    // When the joint has no table entry, stored stays empty and the keep helpers write nothing.
    lua::LuaTable stored = joints.isTable(name) ? joints.getTable(name) : lua::LuaTable();
    auto keepNumber = [&](const char* key, float value) {
        if (!stored.isEmpty()) stored.setNumber(key, value);
    };
    auto keepBoolean = [&](const char* key, bool value) {
        if (!stored.isEmpty()) stored.setBoolean(key, value);
    };

    b2Joint* joint = record->joint;
    if (joint->GetType() == e_distanceJoint) {
        // Both are checked before either is kept.
        const float frequency = number(native, d, "frequency", record->frequency, Range::SPRING);
        const float dampingRatio =
            number(native, d, "dampingRatio", record->dampingRatio, Range::SPRING);
        record->frequency = frequency;
        record->dampingRatio = dampingRatio;
        // Unset keys fall back to the record, so passing only frequency keeps the old damping
        // ratio.
        setSpring(static_cast<b2DistanceJoint*>(joint), record->frequency, record->dampingRatio);
        // Only the keys the script gave are written to the mirror.
        if (d.isNumber("frequency")) keepNumber("frequency", record->frequency);
        if (d.isNumber("dampingRatio")) keepNumber("dampingRatio", record->dampingRatio);
        return 0;
    }
    const bool revolute = joint->GetType() == e_revoluteJoint;
    // Welds and any other type return without changes.
    if (!revolute && joint->GetType() != e_prismaticJoint) return 0;
    auto* hinge = revolute ? static_cast<b2RevoluteJoint*>(joint) : nullptr;
    auto* slider = revolute ? nullptr : static_cast<b2PrismaticJoint*>(joint);

    // Both limits are read before either is applied, so a pair that moves the
    // range past its old other end is accepted.
    float lower = revolute ? hinge->GetLowerLimit() : slider->GetLowerLimit();
    float upper = revolute ? hinge->GetUpperLimit() : slider->GetUpperLimit();
    const bool newLower = d.isNumber("lowerLimit");
    const bool newUpper = d.isNumber("upperLimit");
    if (newLower) lower = requiredNumber(native, d, "lowerLimit", Range::COORDINATE);
    if (newUpper) upper = requiredNumber(native, d, "upperLimit", Range::COORDINATE);
    checkLimits(native, name, lower, upper);
    const bool newSpeed = d.isNumber("motorSpeed");
    const bool newTorque = d.isNumber("maxTorque");
    // Speed and torque are read and range-checked before any setter runs, so a bad value throws
    // with the joint unchanged.
    const float speed = newSpeed ? requiredNumber(native, d, "motorSpeed", Range::VELOCITY) : 0.f;
    const float torque = newTorque ? requiredNumber(native, d, "maxTorque", Range::FORCE) : 0.f;

    if (d.isBoolean("motor")) {
        const bool motor = d.getBoolean("motor");
        // Same setter name on both types; the ternary picks the pointer that is not null.
        revolute ? hinge->EnableMotor(motor) : slider->EnableMotor(motor);
        keepBoolean("motor", motor);
    }
    if (newSpeed) {
        revolute ? hinge->SetMotorSpeed(speed) : slider->SetMotorSpeed(speed);
        keepNumber("motorSpeed", speed);
    }
    if (newTorque) {
        revolute ? hinge->SetMaxMotorTorque(torque) : slider->SetMaxMotorForce(torque);
        keepNumber("maxTorque", torque);
    }
    if (d.isBoolean("limit")) {
        const bool limit = d.getBoolean("limit");
        revolute ? hinge->EnableLimit(limit) : slider->EnableLimit(limit);
        keepBoolean("limit", limit);
    }
    if (newLower || newUpper) {
        // Both limits are set together, so giving only one keeps the other at the value read
        // above.
        revolute ? hinge->SetLimits(lower, upper) : slider->SetLimits(lower, upper);
        if (newLower) keepNumber("lowerLimit", lower);
        if (newUpper) keepNumber("upperLimit", upper);
    }
    return 0;
}

// Reverses a motor that has reached a limit; only the joint named is touched, and scripts must
// call this themselves for the motor to turn back.
void GameLua::checkJointLimits(std::string name) {
    for (jointData& record : m_joints) {
        if (record.name != name || !record.joint) continue;
        if (record.joint->GetType() == e_prismaticJoint) {
            auto* slider = static_cast<b2PrismaticJoint*>(record.joint);
            const float t = slider->GetJointTranslation();
            const float s = slider->GetMotorSpeed();
            // For sliders the lower-limit clause does not require the limit or motor to be
            // enabled: speed -2 at t <= lower flips to 2 regardless. At the upper end, e.g. t
            // 5.02, upper 5, speed 2, both must be enabled before it becomes -2.
            if ((slider->IsLimitEnabled() && slider->IsMotorEnabled() &&
                 t >= slider->GetUpperLimit() && s > 0.f) ||
                (s < 0.f && t <= slider->GetLowerLimit()))
                slider->SetMotorSpeed(-s);
        } else if (record.joint->GetType() == e_revoluteJoint) {
            auto* hinge = static_cast<b2RevoluteJoint*>(record.joint);
            const float a = hinge->GetJointAngle();
            const float s = hinge->GetMotorSpeed();
            // A hinge flips only with limit and motor both enabled, at either end.
            if (hinge->IsLimitEnabled() && hinge->IsMotorEnabled() &&
                ((s > 0.f && hinge->GetUpperLimit() <= a) ||
                 (s < 0.f && a <= hinge->GetLowerLimit())))
                hinge->SetMotorSpeed(-s);
        }
    }
}
