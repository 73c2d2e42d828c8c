// The collision filter and the damage model, both run inside the physics step.

#include "GameLua.h"

#include <lua/LuaTable.h>

#include <algorithm>
#include <cmath>

namespace {

// Each fixture's user-data pointer is read back as its object's record; a fixture without one
// gives null, which every caller below checks before use.
GameLua::RenderObjectData* recordOf(b2Fixture* fixture) {
    return reinterpret_cast<GameLua::RenderObjectData*>(fixture->GetUserData().pointer);
}

// True when a may pass through b: a must have passThroughImmovable, and b must have material 5 or
// 6 or carry the same flag itself; ShouldCollide asks it both ways round.
bool passesThrough(const GameLua::RenderObjectData* a, const GameLua::RenderObjectData* b) {
    return a->passThroughImmovable &&
           (b->material == 5 || b->material == 6 || b->passThroughImmovable);
}

// A number entry of a table, or the fallback.
float numberOr(const lua::LuaTable& table, const std::string& key, float fallback) {
    // Lets a script table lack the key or hold another type there; e.g. a damageMultiplier table
    // with no entry for the material gives 1.
    return table.isNumber(key) ? table.getNumber(key) : fallback;
}

}  // namespace

// Returning false keeps the pair from touching at all. The checks run in order: a missing record
// on either side allows the contact, then a disabled record forbids it, then the two pass-through
// rules forbid it.
bool GameLua::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) {
    RenderObjectData* a = recordOf(fixtureA);
    RenderObjectData* b = recordOf(fixtureB);
    if (!a || !b) return true;
    if (!a->collisionEnabled || !b->collisionEnabled) return false;
    if (passesThrough(a, b) || passesThrough(b, a)) return false;
    // A record that passes through controllable objects ignores every controllable one, whichever
    // of the two fixtures it is.
    if ((a->passThroughControllable && b->controllable) ||
        (b->passThroughControllable && a->controllable))
        return false;
    return true;
}

// Runs inside the world step whenever two fixtures start touching, so it must not let an exception
// escape.
void GameLua::BeginContact(b2Contact* contact) {
    // After a failure the rest of the step goes without the damage model.
    if (m_editing || m_levelLoading || m_stepError) return;
    b2Fixture* fixtureA = contact->GetFixtureA();
    b2Fixture* fixtureB = contact->GetFixtureB();
    RenderObjectData* a = recordOf(fixtureA);
    RenderObjectData* b = recordOf(fixtureB);
    if (!a || !b) return;
    // A pair marked as retouching is skipped once: erase removes it, so the next begin of the same
    // pair is handled again. minmax orders the two pointers so the key does not depend on which
    // fixture is A.
    if (!m_retouchingPairs.empty() && m_retouchingPairs.erase(std::minmax(fixtureA, fixtureB)))
        return;
    // Nothing may unwind through the physics step: the error is kept and
    // thrown again when the step has returned.
    try {
        // The damage model calls into the scripts, which can throw.
        handleContact(contact, a, b);
    } catch (...) {
        // Once this is set, the early return above skips every later contact of the step.
        m_stepError = std::current_exception();
    }
}

void GameLua::handleContact(b2Contact* contact, RenderObjectData* a, RenderObjectData* b) {
    // The model is chosen by how many of the two are controllable; with exactly one, the
    // controllable record is always passed first.
    if (a->controllable && b->controllable)
        contactBetweenCharacters(a, b);
    else if (!a->controllable && !b->controllable)
        contactBetweenBlocks(a, b);
    else if (a->controllable)
        contactWithCharacter(contact, a, b);
    else
        contactWithCharacter(contact, b, a);
}

// The amplitude grows by 0.02 per unit of impact up to 0.1: an impact of 3 gives 0.06, any impact
// from 5 up gives 0.1. A wobble only starts when this is above the record's current amplitude.
void GameLua::startWobble(RenderObjectData* record, float impact, bool checkGain,
                          bool checkNoWobble) {
    const float w = std::min(0.1f, impact * 0.02f);
    // Character contacts pass checkNoWobble to honour noWobble; block contacts pass checkGain, and
    // a gain that is not above zero, NaN included, skips the record.
    if (checkNoWobble && record->noWobble) return;
    if (checkGain && !(record->wobbleGain > 0.f)) return;
    if (w > record->wobbleAmplitude) {
        record->wobbling = true;
        record->wobbleStartAmplitude = w;
    }
}

void GameLua::queueDead(RenderObjectData* record) {
    // Keyed by name, so a block destroyed twice in one step stays one entry.
    deadBlocks().setTable(record->name, record->luaTable);
}

void GameLua::contactBetweenCharacters(RenderObjectData* a, RenderObjectData* b) {
    b2Body* bodyA = a->body;
    b2Body* bodyB = b->body;
    const float speedA = bodyA->GetLinearVelocity().Length();
    const float speedB = bodyB->GetLinearVelocity().Length();
    b2Body* faster = speedA > speedB ? bodyA : bodyB;
    // The faster body's mass times the higher speed: a body of mass 2 at speed 10 against one at
    // speed 4 gives 20 / IMPACT_DIVISOR. On equal speeds bodyB is taken.
    const float impact = faster->GetMass() * std::max(speedA, speedB) / IMPACT_DIVISOR;
    startWobble(a, impact, false, true);
    startWobble(b, impact, false, true);
    // The damage argument is always 0 between characters.
    call("characterCollision", a->name, b->name, impact, 0.f);
}

// The multiplier of the damage an attacker does to a material: from the
// damage-factor table its object names, 1 when any part is missing.
float GameLua::damageMultiplier(RenderObjectData* attacker, const std::string& material) {
    const lua::LuaTable& table = attacker->luaTable;
    // Each lookup that finds no table or name returns 1, so a block without damage factors hits at
    // full strength.
    if (!table.isString("damageFactors") || !m_blockTable.isTable("damageFactors")) return 1.f;
    lua::LuaTable factors = m_blockTable.getTable("damageFactors");
    const std::string name = table.getString("damageFactors");
    if (!factors.isTable(name)) return 1.f;
    lua::LuaTable factor = factors.getTable(name);
    if (!factor.isTable("damageMultiplier")) return 1.f;
    return numberOr(factor.getTable("damageMultiplier"), material, 1.f);
}

void GameLua::contactBetweenBlocks(RenderObjectData* a, RenderObjectData* b) {
    const std::string materialA = a->luaTable.getString("material");
    const std::string materialB = b->luaTable.getString("material");
    // Crosswise: multiplierA is what b does to a's material, and multiplierB what a does to b's.
    const float multiplierA = damageMultiplier(b, materialA);
    const float multiplierB = damageMultiplier(a, materialB);
    // Both blocks share one impact, the length of the difference of their momenta over
    // IMPACT_DIVISOR; blocks moving together at equal momentum get 0.
    const b2Vec2 momentum = b->body->GetMass() * b->body->GetLinearVelocity() -
                            a->body->GetMass() * a->body->GetLinearVelocity();
    const float impact = momentum.Length() / IMPACT_DIVISOR;

    float score = 0.f;
    lua::LuaTable blocks;
    if (isTable("scoreTable")) {
        lua::LuaTable scores = getTable("scoreTable");
        if (scores.isTable("blocks")) blocks = scores.getTable("blocks");
    }
    // The score is read before any damage, so this contact's gain is added to it once.
    const float scoreBefore = blocks.isEmpty() ? 0.f : numberOr(blocks, "score", 0.f);

    bool damaged = false;
    for (auto [record, multiplier] : {std::pair(a, multiplierA), std::pair(b, multiplierB)}) {
        lua::LuaTable& table = record->luaTable;
        // A block with no strength number takes no damage here but still counts as damaged, so the
        // script hears of it.
        if (!table.isNumber("strength")) {
            damaged = true;
            continue;
        }
        const bool hasDefence = table.isNumber("defence");
        const float defence = hasDefence ? table.getNumber("defence") : 0.f;
        // Without a defence entry, defence is 0 and any impact lowers strength.
        if (hasDefence && multiplier * impact < defence) continue;
        const float strength = table.getNumber("strength");
        // E.g. strength 10, multiplier 2, impact 4, defence 3: left = 10 - (8 - 3) = 5, and the
        // score gains 4 - 3 = 1, since the score uses the impact without the multiplier.
        const float left = strength - (multiplier * impact - defence);
        table.setNumber("strength", left);
        if (left > 0.f) {
            score += impact - defence;
        } else {
            queueDead(record);
            // A destroyed block scores the strength it had before this hit: strength 3 brought to
            // -2 adds 3.
            score += strength;
        }
        damaged = true;
    }

    startWobble(b, impact, true, false);
    startWobble(a, impact, true, false);
    call("blockCollision", a->name, b->name, impact, damaged, false);
    if (score > 0.f) {
        lua::LuaTable target = getTable("scoreTable").getTable("blocks");
        // The gain is floored and then scaled by 10: a score of 2.7 adds 20.
        target.setNumber("score", scoreBefore + std::floor(score) * 10.f);
    }
}

void GameLua::contactWithCharacter(b2Contact* contact, RenderObjectData* character,
                                   RenderObjectData* target) {
    lua::LuaTable& table = character->luaTable;
    // The character's factor entry is looked up directly by its damageFactors name, with no
    // fallback at this level.
    lua::LuaTable factor =
        m_blockTable.getTable("damageFactors").getTable(table.getString("damageFactors"));
    const std::string material = target->luaTable.getString("material");
    const float multiplier = numberOr(factor.getTable("damageMultiplier"), material, 1.f);
    const float velocityMultiplier = numberOr(factor.getTable("velocityMultiplier"), material, 1.f);
    const bool legacy =
        table.isBoolean("useLegacyCollisionPath") && table.getBoolean("useLegacyCollisionPath");

    b2Body* body = character->body;
    const float mass = body->GetMass();
    const b2Vec2 velocity = body->GetLinearVelocity();
    // The character's momentum alone is scaled by the damage multiplier before the target's
    // momentum is taken off.
    const b2Vec2 momentum =
        multiplier * mass * velocity - target->body->GetMass() * target->body->GetLinearVelocity();
    const float impact = momentum.Length() / IMPACT_DIVISOR;

    float damage = 0.f;
    lua::LuaTable world = worldTable();
    if (world.isTable(target->name)) {
        lua::LuaTable entry = world.getTable(target->name);
        if (entry.isNumber("strength")) {
            // Damage is the impact minus the target's defence, which is 0 when the world entry has
            // none.
            damage = impact - numberOr(entry, "defence", 0.f);
            if (damage > 0.f) {
                const float strength = entry.getNumber("strength");
                const float left = strength - damage;
                entry.setNumber("strength", left);
                // A destroyed target is queued dead, the character keeps part of its speed, and
                // the contact is switched off.
                if (left <= 0.f) {
                    deadBlocks().setTable(target->name, entry);
                    if (legacy) {
                        // Sets the velocity at once. Since left is at most 0, k is at least 0, and
                        // the further the strength went below zero, the more speed is kept, up to
                        // all of it.
                        const float k =
                            std::min(1.f, -1.75f * left * IMPACT_DIVISOR / (mass * impact));
                        body->SetLinearVelocity(k * velocity);
                    } else {
                        // E.g. impact 10, strength 4, velocityMultiplier 1 gives k = 0.6, so 60%
                        // of the velocity is kept. It is stored on the record, with both flags
                        // set, rather than set on the body here.
                        const float k =
                            std::min(1.f, (impact - strength) / impact * velocityMultiplier);
                        character->pendingVelocity = k * velocity;
                        character->velocityPending = true;
                        m_velocityPending = true;
                    }
                    // The character goes through what it destroyed.
                    contact->SetEnabled(false);
                    // The reported damage is the strength the target had, not the larger impact.
                    damage = strength;
                }
            }
        }
    }

    startWobble(character, impact, false, false);
    startWobble(target, impact, true, false);
    // The damage is floored; it stays 0 when the target has no world entry or no strength.
    call("characterCollision", character->name, target->name, impact, std::floor(damage));
}
