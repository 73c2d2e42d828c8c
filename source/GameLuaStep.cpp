// The per-frame update: screen, zoom and touches for the scripts, the fixed
// physics steps, interpolation, the export of object state, the objects' own
// behaviour, rolling sounds, background results and the script's update.

#include "GameLua.h"

#include "DallowmereKova.h"
#include "Particles.h"

#include <audio/AudioOutput.h>
#include <game/Resources.h>
#include <gr/Context.h>
#include <lang/Exception.h>
#include <lua/LuaException.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>

#include <lauxlib.h>
#include <lua.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace {

// Fixed physics step of a thirtieth of a second. stepPhysics runs as many whole steps as the
// accumulated time holds and carries the rest over. For example, dt 0.07 gives two steps and
// leaves about 0.0033 s.
const float STEP = 1.f / 30.f;
const int VELOCITY_ITERATIONS = 10;
const int POSITION_ITERATIONS = 10;
const float PI = 3.1415927f;
const float TWO_PI = 6.2831855f;
// Nothing is expected to fall below the ground line.
const float GROUND_LINE = 20.f;

// Indexed by material minus one. m_rollingVolume is indexed by the material itself (1 to 3), as
// driveRollingSounds shows by reading i + 1.
const char* const ROLLING_SOUNDS[3] = {"wood_rolling", "rock_rolling", "light_rolling"};

// Clears the forces once per frame, also when a script call ends the frame.
struct ClearForces {
    b2World* world;
    ~ClearForces() { world->ClearForces(); }
};

// Raises the walking flag for the walk. On leaving, also by an exception, it lowers the flag and
// destroys the records parked in the retired list meanwhile.
struct WalkScope {
    bool& walking;
    std::vector<std::unique_ptr<GameLua::RenderObjectData>>& retired;
    explicit WalkScope(bool& flag, std::vector<std::unique_ptr<GameLua::RenderObjectData>>& r)
        : walking(flag), retired(r) {
        walking = true;
    }
    ~WalkScope() {
        walking = false;
        retired.clear();
    }
};

// Reads the angle from the rotation's sine and cosine, so it always lies in [-pi, pi].
float angleOf(const b2Body* body) {
    const b2Rot& q = body->GetTransform().q;
    return std::atan2(q.s, q.c);
}

// The angle in [0, 2 pi).
float positiveAngle(float angle) {
    // fmod keeps the sign of its first argument, so a negative angle is lifted by a full turn. For
    // example, -1 gives 5.28.
    float a = std::fmod(angle, TWO_PI);
    return a < 0.f ? a + TWO_PI : a;
}

// The keys the export writes, pushed once for the whole walk.
enum Key { KEY_X, KEY_Y, KEY_FROZEN, KEY_XVEL, KEY_YVEL, KEY_ANGLE, KEY_COUNT };
const char* const KEY_NAMES[KEY_COUNT] = {"x", "y", "frozen", "xVel", "yVel", "angle"};

// Raw writes into the table on top of the stack, the key at keys + key.
void setField(lua_State* lua, int keys, Key key, float value) {
    // keys is the stack index of the first pushed key name; the Key order matches KEY_NAMES.
    // lua_rawset pops the key and the value, leaves the table on top and skips metamethods.
    lua_pushvalue(lua, keys + key);
    lua_pushnumber(lua, value);
    lua_rawset(lua, -3);
}

void setField(lua_State* lua, int keys, Key key, bool value) {
    lua_pushvalue(lua, keys + key);
    lua_pushboolean(lua, value);
    lua_rawset(lua, -3);
}

// The passes over the records read records and bodies scattered over the
// heap, cold after the physics step: asking for those a few records ahead
// lets the misses overlap.
const size_t AHEAD = 8;

// Touches one byte in every 64-byte line of the range.
void prefetch(const void* p, size_t bytes) {
    const char* c = static_cast<const char*>(p);
    for (size_t at = 0; at < bytes; at += 64) __builtin_prefetch(c + at);
}

template <class Records>
void prefetchAhead(const Records& records, size_t i) {
    // Records are fetched AHEAD entries early and their bodies only half as far ahead. A body is
    // reached through its record, whose own fetch has had time to land by then.
    if (i + AHEAD < records.size()) prefetch(&*records[i + AHEAD], sizeof(*records[i]));
    if (i + AHEAD / 2 < records.size()) prefetch(records[i + AHEAD / 2]->body, sizeof(b2Body));
}

}  // namespace

// Unrefs only after a successful store; otherwise the reference stays negative or the state stays
// unset.
GameLua::RegistryString::~RegistryString() {
    if (m_state && m_ref >= 0) luaL_unref(m_state->luaState(), LUA_REGISTRYINDEX, m_ref);
}

// The raw pointer is taken while the string is still on the stack. luaL_ref then pops it, and the
// registry reference keeps it alive for as long as m_raw is used.
void GameLua::RegistryString::store(lua::LuaState* state, const std::string& text) {
    lua_State* lua = state->luaState();
    lua_pushlstring(lua, text.data(), text.size());
    m_raw = lua::rawString(lua, -1);
    m_ref = luaL_ref(lua, LUA_REGISTRYINDEX);
    m_state = state;
}

// The screen and touches are exported before anything runs. The walk fills the rolling volumes
// that driveRollingSounds reads. The script's update comes after the physics, so it sees this
// frame's positions and flags.
void GameLua::update(float dt) {
    if (m_online.advertisementReady()) createMainMenuAdImage();
    if (m_app->audioActive() && m_resources->getAudioOutput() && isTable("settings")) {
        lua::LuaTable settings = getTable("settings");
        if (settings.isBoolean("audioEnabled") && settings.getBoolean("audioEnabled"))
            m_resources->startAudioOutput();
    }
    // Purchase and notification results arrive on the main thread on this
    // platform: there is nothing to poll for them.
    exportScreenAndZoom();
    exportTouches();
    if (m_physicsEnabled) {
        stepPhysics(dt);
        interpolate();
        runDestroyTimers(dt);
        walkObjects(dt);
        setBoolean("hasMovingObjects", m_hasMovingObjects);
        setBoolean("hasAwakeObjects", m_hasAwakeObjects);
        setBoolean("hasMovingObjectsZeroTolerance", m_hasMovingObjectsZeroTolerance);
        exportJointEnds();
    } else {
        // With all volumes at zero, driveRollingSounds stops every rolling loop.
        for (float& volume : m_rollingVolume) volume = 0.f;
    }
    driveRollingSounds();
    deliverOnlineResults();
    call("update", dt, dt);
    if (m_physicsEnabled) m_particles->updateGameParticles(dt, m_context);
}

// The zoom level moves by half the change of the world scale. For example, a change from 1.0 to
// 1.2 adds 0.1.
void GameLua::exportScreenAndZoom() {
    setNumber("screenWidth", static_cast<float>(m_context->width()));
    setNumber("screenHeight", static_cast<float>(m_context->height()));
    const float scale = m_app->worldScale();
    const float previous = m_app->prevWorldScale();
    if (scale != previous)
        setNumber("zoomLevel", getNumber("zoomLevel") + 0.5f * (scale - previous));
}

// A new table is built each frame, so lifted touches disappear from it. Keys are the 64-bit ids in
// decimal; 24 bytes hold any such number with its sign.
void GameLua::exportTouches() {
    lua::LuaTable touches(getState());
    for (const framework::TouchEvent& touch : m_app->touches()) {
        char key[24];
        std::snprintf(key, sizeof(key), "%" PRId64, touch.id);
        lua::LuaTable position(getState());
        position.setNumber("x", static_cast<float>(touch.x));
        position.setNumber("y", static_cast<float>(touch.y));
        touches.setTable(key, position);
    }
    setTable("touches", touches);
    setNumber("touchcount", static_cast<float>(m_app->touches().size()));
}

void GameLua::stepPhysics(float dt) {
    // Its destructor clears the forces when the function returns or rethrows.
    ClearForces clear{m_world.get()};
    m_timeAccumulator += dt;
    while (m_timeAccumulator >= STEP) {
        m_world->Step(STEP, VELOCITY_ITERATIONS, POSITION_ITERATIONS);
        m_timeAccumulator -= STEP;
        // An error stored during the step is rethrown only after Step has returned. It is cleared
        // first so a later frame does not throw it again, and any remaining steps are skipped.
        if (m_stepError) {
            std::exception_ptr error = m_stepError;
            m_stepError = nullptr;
            std::rethrow_exception(error);
        }
        // Blocks are removed between steps, never while the world is stepping.
        call("removeBlocks");
        // Velocities asked for since the last step are applied once, right after it.
        if (m_velocityPending) {
            m_velocityPending = false;
            for (const std::unique_ptr<RenderObjectData>& record : m_renderObjects) {
                if (!record->velocityPending) continue;
                // Wakes the body when the velocity is not zero; static bodies
                // keep theirs.
                record->body->SetLinearVelocity(record->pendingVelocity);
                record->velocityPending = false;
            }
        }
        // Only the last steps of a frame record states, those leaving at most two steps of time.
        // After a long stall, earlier recordings would just be overwritten.
        if (m_timeAccumulator <= 2.f * STEP) recordStates();
    }
}

void GameLua::recordStates() {
    // Flipping the index makes states[m_stateIndex] the newest state and the other slot the one
    // before. Sleeping bodies keep both slots unchanged.
    m_stateIndex ^= 1;
    for (size_t i = 0; i < m_renderObjects.size(); ++i) {
        prefetchAhead(m_renderObjects, i);
        RenderObjectData* record = m_renderObjects[i].get();
        b2Body* body = record->body;
        if (!body->IsAwake()) continue;
        record->states[m_stateIndex] = {body->GetPosition().x, body->GetPosition().y,
                                        angleOf(body)};
        // Controllable bodies with mass are made bullets each recorded step.
        if (record->controllable && body->GetMass() != 0.f) body->SetBullet(true);
    }
}

void GameLua::interpolate() {
    // alpha is the leftover fraction of a step, so the drawn pose lies between the last two
    // recorded states. For example, a leftover of 0.0167 s gives alpha 0.5, the midpoint.
    const float alpha = m_timeAccumulator / STEP;
    for (size_t i = 0; i < m_renderObjects.size(); ++i) {
        prefetchAhead(m_renderObjects, i);
        RenderObjectData* record = m_renderObjects[i].get();
        if (!record->body->IsAwake()) continue;
        const RenderObjectData::State& now = record->states[m_stateIndex];
        const RenderObjectData::State& old = record->states[m_stateIndex ^ 1];
        record->drawX = now.x * alpha + old.x * (1.f - alpha);
        record->drawY = now.y * alpha + old.y * (1.f - alpha);
        // For example, now 3.0 and old -3.0 differ by 6, which is at least pi, so old becomes
        // 3.28. At alpha 0.5 the drawn angle is about 3.14, not 0.
        float oldAngle = old.angle;
        // Across +-pi the older angle turns a full circle towards the newer.
        if (std::fabs(now.angle - oldAngle) >= PI)
            oldAngle = now.angle <= oldAngle ? oldAngle - TWO_PI : oldAngle + TWO_PI;
        record->drawAngle = now.angle * alpha + oldAngle * (1.f - alpha);
    }
}

// When a timer runs out, the world entry's strength is zeroed if the entry exists, and the record
// is queued dead. The flag is cleared, so this happens once per timer.
void GameLua::runDestroyTimers(float dt) {
    for (const std::unique_ptr<RenderObjectData>& owned : m_renderObjects) {
        RenderObjectData* record = owned.get();
        if (!record->destroyTimerActive) continue;
        record->destroyTimer -= dt;
        if (record->destroyTimer > 0.f) continue;
        lua::LuaTable world = worldTable();
        if (world.isTable(record->name)) world.getTable(record->name).setNumber("strength", 0.f);
        queueDead(record);
        record->destroyTimerActive = false;
    }
}

void GameLua::walkObjects(float dt) {
    // These flags and the rolling volumes are rebuilt from scratch each walk.
    m_hasMovingObjects = m_hasAwakeObjects = m_hasMovingObjectsZeroTolerance = false;
    for (float& volume : m_rollingVolume) volume = 0.f;
    if (m_renderObjects.empty()) return;

    // The scripts called from the walk may add and remove objects: it goes
    // over the records as they were, and removed ones live until it ends.
    m_walkOrder.clear();
    for (const std::unique_ptr<RenderObjectData>& record : m_renderObjects)
        m_walkOrder.push_back(record.get());
    WalkScope scope(m_walking, m_retired);
    // At least one, so the division in the wobble phase never divides by zero.
    const int circles = std::max<int>(1, static_cast<int>(m_controllableCircles.size()));
    lua::LuaTable world = worldTable();
    lua::LuaState* state = getState();
    lua_State* lua = state->luaState();
    // The world table and the keys stay on the stack for the whole walk; the
    // script calls below leave it as they found it.
    lua::LuaStackRestore restore(lua);
    // Room for the world table, the six keys and the object table, key and value pushed on top.
    lua_checkstack(lua, KEY_COUNT + 6);
    lua::LuaState::pushTable(lua, &world);
    const int worldIndex = lua_gettop(lua);
    for (const char* key : KEY_NAMES) lua_pushstring(lua, key);
    const int keys = worldIndex + 1;
    // Raw handles to the world table and the x and y key strings. They stay valid because those
    // values remain on the stack until restore runs.
    lua::RawTable* rawWorld = lua::rawTable(lua, worldIndex);
    lua::RawString* xKey = lua::rawString(lua, keys + KEY_X);
    lua::RawString* yKey = lua::rawString(lua, keys + KEY_Y);

    int index = 0;
    // index counts every entry from 1, including those without a body, so wobble phases follow
    // list positions.
    for (size_t i = 0; i < m_walkOrder.size(); ++i) {
        if (i + AHEAD < m_walkOrder.size())
            prefetch(m_walkOrder[i + AHEAD], sizeof(RenderObjectData));
        RenderObjectData* record = m_walkOrder[i];
        ++index;
        b2Body* body = record->body;
        if (!body) continue;
        float speed2 = 0.f;
        b2Vec2 v(0.f, 0.f);
        // A body that fell asleep since the last walk is exported once more with its resting pose.
        // Bodies without mass are never exported.
        const bool exported = (record->wasAwake || body->IsAwake()) && body->GetMass() > 0.f;
        if (exported) {
            v = body->GetLinearVelocity();
            const float w = body->GetAngularVelocity();
            speed2 = v.x * v.x + v.y * v.y;
            if (speed2 > 0.f && !record->controllable && !record->ignoreWhenMoving)
                m_hasMovingObjectsZeroTolerance = true;
            // The object must still have its table in the world table.
            if (record->worldEntry.type(rawWorld, record->nameKey.raw(state, record->name)) !=
                LUA_TTABLE)
                world.getTable(record->name);
            // Most frames write x and y only, straight where the table keeps
            // them; the rest goes through the stack.
            lua::checkRawTable(record->luaTable, record->rawTable);
            bool pushed = false;
            // Pushes the object table at most once for the record; it is popped after the last
            // field write.
            auto onTop = [&] {
                if (!pushed) lua::LuaState::pushTable(lua, &record->luaTable);
                pushed = true;
            };
            // A false return means the direct write could not be made, so the value goes through
            // the stack instead.
            if (!record->xField.setNumber(record->rawTable, xKey, record->drawX)) {
                onTop();
                setField(lua, keys, KEY_X, record->drawX);
            }
            if (!record->yField.setNumber(record->rawTable, yKey, record->drawY)) {
                onTop();
                setField(lua, keys, KEY_Y, record->drawY);
            }
            // frozen is only ever set here, never cleared. It marks objects below the ground line,
            // outside the level's x limits, or above its minimum y unless controllable.
            if (record->drawY > GROUND_LINE || record->drawX < m_levelMinX ||
                record->drawX > m_levelMaxX ||
                (!record->controllable && record->drawY < m_levelMinY)) {
                onTop();
                setField(lua, keys, KEY_FROZEN, true);
            }
            // Moving means a speed above 3 or a spin above 0.1. Objects able to flip face the way
            // they travel once faster than 3 sideways.
            if (speed2 > 9.f || std::fabs(w) > 0.1f) {
                if (!record->ignoreWhenMoving) m_hasMovingObjects = true;
                if (record->canFlip && std::fabs(v.x) > 3.f) record->flipped = v.x >= 0.f;
            }
            const float mass = body->GetMass();
            // Standing up starts only when nearly at rest: speed under 2, spin under 0.1, no
            // joints and a finished stand-up timer.
            if (record->animated && record->canStandUp && !record->standingUp &&
                record->standUpTimer <= 0.f && speed2 < 4.f && std::fabs(w) < 0.1f &&
                !checkJointsForObject(record->name) && !record->uprightDrawing) {
                const float a = positiveAngle(body->GetAngle());
                // Tilted more than 45 degrees either way. For example, lying on its side (pi/2)
                // starts it, while 0.3 does not.
                if (a > PI / 4.f && a < 7.f * PI / 4.f) {
                    record->standingUp = true;
                    record->standUpTimer = 3.f;
                    call("setAnimationByName", record->name, "getting_up");
                }
            }
            if (record->controllable || record->animated || record->material == 4) {
                onTop();
                setField(lua, keys, KEY_XVEL, v.x);
                setField(lua, keys, KEY_YVEL, v.y);
                setField(lua, keys, KEY_ANGLE, record->drawAngle);
            }
            if (pushed) lua_pop(lua, 1);
            if (!record->controllable && record->rollingSound && record->material >= 1 &&
                record->material <= 3) {
                // For example, spin 2, radius 50 and mass 2 give 2 × 50 / 400 × 2 = 0.5. Each
                // material keeps only its loudest object.
                const float volume = std::min(1.f, std::fabs(w) * record->radius / 400.f * mass);
                float& loudest = m_rollingVolume[record->material];
                loudest = std::max(loudest, volume);
            }
            m_hasAwakeObjects = true;
        }
        // A script call above may have removed the object.
        if (!record->body) continue;
        if (record->standingUp) standUp(record, dt);
        if (record->selectsAnimation && !record->standingUp) {
            // Only animated objects use the direction.
            const float direction = exported ? std::atan2(v.y, v.x) * 57.29578f : 0.f;
            call("selectObjectAnimation", record->name, std::sqrt(speed2), direction, dt);
            // The script may have removed the object.
            if (!record->body) continue;
        }
        // Kept for the next walk's export test.
        record->wasAwake = record->body->IsAwake();
        // Integer division puts consecutive records into phase groups. With two circles, indexes
        // 1, 2, 3 give groups 0, 1, 1.
        if (record->wobbling) wobble(record, index / circles, dt);
    }
}

// While the timer runs, the body is kept awake and spun at 2 toward upright, and reaching upright
// within 0.1 ends the stand-up. Once the timer has run out, the stand-up ends at the first frame
// spinning faster than 0.1, and that spin is stopped.
void GameLua::standUp(RenderObjectData* record, float dt) {
    b2Body* body = record->body;
    const bool isStatic = body->GetType() == b2_staticBody;
    record->standUpTimer -= dt;
    const float a = positiveAngle(body->GetAngle());
    const float w = body->GetAngularVelocity();
    if (record->standUpTimer > 0.f) {
        if (a < 0.1f || a > 6.183f) {
            record->standingUp = false;
            record->standUpTimer = 0.f;
            if (!isStatic) body->SetAngularVelocity(0.f);
        } else {
            if (std::fabs(w) < 2.f && !isStatic)
                body->SetAngularVelocity(a > 0.f && a <= PI ? -2.f : 2.f);
            body->SetAwake(true);
        }
    } else if (std::fabs(w) > 0.1f) {
        record->standingUp = false;
        record->standUpTimer = 0.f;
        if (!isStatic) body->SetAngularVelocity(0.f);
    }
}

// The amplitude falls linearly: start × (1 - time) × gain, capped at 4. For example, start 0.5,
// gain 2 and time 0.25 give 0.75. At 0.01 or less everything resets. The two scales use opposite
// sines, so one stretches as the other shrinks.
void GameLua::wobble(RenderObjectData* record, int n, float dt) {
    record->wobbleTime += dt;
    const float time = record->wobbleTime;
    const float start = record->wobbleStartAmplitude;
    const float amplitude = std::min(4.f, (start - start * time) * record->wobbleGain);
    record->wobbleAmplitude = amplitude;
    if (amplitude <= 0.01f) {
        record->wobbling = false;
        record->wobbleTime = record->wobbleAmplitude = record->wobbleStartAmplitude = 0.f;
        return;
    }
    const float phase = (record->wobbleSpeed * 5.f + amplitude * 100.f) * time + n * PI / 2.f;
    record->scaleX = record->baseScaleX + std::sin(phase) * amplitude;
    record->scaleY = record->baseScaleY + std::sin(phase + PI) * amplitude;
}

// Writes both world anchors of each joint into its script table. Joints with coordType 2, without
// a joint or without a table are skipped.
void GameLua::exportJointEnds() {
    if (m_joints.empty()) return;
    lua::LuaTable joints = jointsTable();
    for (const jointData& record : m_joints) {
        if (record.coordType == 2 || !record.joint || !joints.isTable(record.name)) continue;
        lua::LuaTable entry = joints.getTable(record.name);
        const b2Vec2 a = record.joint->GetAnchorA();
        const b2Vec2 b = record.joint->GetAnchorB();
        entry.setNumber("x1", a.x);
        entry.setNumber("y1", a.y);
        entry.setNumber("x2", b.x);
        entry.setNumber("y2", b.y);
    }
}

void GameLua::driveRollingSounds() {
    // Without an audio output there is nothing to play or stop.
    audio::AudioOutput* output = m_resources->getAudioOutput();
    if (!output) return;
    // Each sound starts looping when its material has a volume and is not already playing. If it
    // is playing, its stored play id is turned to the new volume. At zero it is stopped.
    for (int i = 0; i < 3; ++i) {
        const float volume = m_rollingVolume[i + 1];
        const char* name = ROLLING_SOUNDS[i];
        if (volume > 0.f) {
            if (!m_resources->isAudioPlaying(name))
                m_rollingPlayIds[i] = m_resources->playAudio(name, volume, true, 2);
            else
                output->setClipVolume(m_rollingPlayIds[i], volume);
        } else {
            m_resources->stopAudio(name);
        }
    }
}

// Natives of the physics step.

void GameLua::setPhysicsEnabled(bool enabled) {
    m_physicsEnabled = enabled;
}

bool GameLua::isPhysicsEnabled() {
    return m_physicsEnabled;
}

// Only the x limits are passed to the particles.
void GameLua::setLevelLimits(int minX, int minY, int maxX, int) {
    m_levelMinX = minX;
    m_levelMinY = minY;
    m_levelMaxX = maxX;
    m_particles->setLevelLimits(static_cast<float>(minX), static_cast<float>(maxX));
}

void GameLua::setEditing(bool editing) {
    m_editing = editing;
}

void GameLua::setMaxTranslation(float translation) {
    // A cap of zero stops every body and a negative one turns fast ones back;
    // a huge one switches the clamp off and lets a step overflow the world.
    if (!(translation >= 0.001f && translation <= 10000.f))
        throw lua::LuaException(lang::Format(
            "setMaxTranslation: the translation must be a number from 0.001 to 10000, not {0}",
            translation));
    // These are Box2D globals, so the cap applies to every world in the process.
    b2_maxTranslation = translation;
    b2_maxTranslationSquared = translation * translation;
}
