/*
 * Spawns, moves and draws short-lived sprite particles for the menu, the game and the level, and
 * is reachable from Lua as the global particles table. addParticles looks up a kind through
 * definition(), which reads it once from particleTable.particles and caches it as a shared pointer
 * that every spawned particle also holds. It then appends particles to the list picked by layer.
 * Each frame updateGameParticles or updateMenuParticles ages, culls and moves them, and the draw
 * methods render them with the current world scale and view origin. setLevelLimits sets the x
 * range used both to drop spawns and to cull game and level particles, and clearParticleCache
 * empties every list and the definition cache.
 */
#include "Particles.h"

#include "GameLua.h"

#include <game/Anchor.h>
#include <game/Resources.h>
#include <gr/Context.h>
#include <gr/RenderState2D.h>
#include <lang/Debug.h>
#include <lua/LuaException.h>
#include <lua/LuaState.h>
#include <math/RandomUtil.h>

#include <algorithm>
#include <cmath>

namespace {

const float DEGREES_TO_RADIANS = 0.017453292f;
const float PI = 3.14159265358979f;
// Spawn caps used by addParticles: once a list holds more than HALVING_COUNT particles a request
// is halved, and no single call adds past MOST_PARTICLES.
const float HALVING_COUNT = 40.f;
const float MOST_PARTICLES = 125.f;
// A particle drawn at a smaller scale would divide its place by nearly zero.
const float SMALLEST_SCALE = 1e-6f;

// Optional numeric field: a missing or non-numeric entry gives the fallback, so emitAreaScale
// defaults to 1 and the offsets to 0.
float numberOr(const lua::LuaTable& table, const char* key, float fallback) {
    return table.isNumber(key) ? table.getNumber(key) : fallback;
}

// A missing or non-boolean entry counts as false.
bool flag(const lua::LuaTable& table, const char* key) {
    return table.isBoolean(key) && table.getBoolean(key);
}

// Keeps the render state's angle and its rotation matrix in step; for angle 0 the matrix is the
// identity.
void setRotation(gr::RenderState2D& state, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    state.angle = angle;
    state.rotation.m00 = c;
    state.rotation.m01 = s;
    state.rotation.m10 = -s;
    state.rotation.m11 = c;
}

// Sprites are placed by their pivot on both axes, so a particle's x and y are its pivot point.
const game::Anchor AT_PIVOT(game::Anchor::VPIVOT, game::Anchor::HPIVOT);

}  // namespace

// Registers the four Lua-callable methods and publishes this object as the global particles table;
// random numbers come from the engine unless setRandomSource replaces them.
Particles::Particles(lua::LuaState* lua, GameLua* game, game::Resources* resources)
    : lua::LuaObject(lua),
      m_gameLua(game),
      m_resources(resources),
      m_random(&math::RandomUtil::random),
      m_menuScale(1.f),
      m_minX(0.f),
      m_maxX(0.f) {
    registerMethod("addParticles", this, &Particles::addParticles);
    registerMethod("clearGameParticlesNative", this, &Particles::clearGameParticlesNative);
    registerMethod("clearMenuParticlesNative", this, &Particles::clearMenuParticlesNative);
    registerMethod("clearParticleCache", this, &Particles::clearParticleCache);
    lua->globals().setTable("particles", *this);
}

Particles::~Particles() = default;

// Layer 0 selects the menu list, 2 the level list, and any other value, 1 included, the game list.
Particles::List& Particles::listOf(int layer) {
    if (layer == 0) return m_menu;
    if (layer == 2) return m_level;
    return m_game;
}

// Returns the cached kind, or reads particleTable.particles[name] from the game's Lua state,
// caches it and returns it. A missing table or entry throws a LuaException that names the kind.
// The returned reference stays valid until clearParticleCache.
const ParticleSystemData& Particles::definition(const std::string& name) {
    auto it = m_definitions.find(name);
    if (it != m_definitions.end()) return *it->second;
    const lua::LuaTable particleTable = m_gameLua->isTable("particleTable")
                                            ? m_gameLua->getTable("particleTable")
                                            : lua::LuaTable();
    if (particleTable.isEmpty() || !particleTable.isTable("particles") ||
        !particleTable.getTable("particles").isTable(name))
        throw lua::LuaException(lang::Format(
            "addParticles: there is no particle definition \"{0}\" in particleTable.particles",
            name));
    const lua::LuaTable table = particleTable.getTable("particles").getTable(name);

    auto data = std::make_shared<ParticleSystemData>();
    ParticleSystemData& d = *data;
    d.name = name;
    if (table.isTable("sprites")) {
        const lua::LuaTable sprites = table.getTable("sprites");
        // Sprite names are read from index 1 up to the first entry that is not a string, so a gap
        // ends the list.
        for (int i = 1; sprites.isString(i); ++i) d.sprites.push_back(sprites.getString(i));
    }
    // Only the string lifeTime turns on frame-by-life animation; anything else gives each particle
    // one random sprite.
    d.animateByLife = table.isString("animation") && table.getString("animation") == "lifeTime";
    d.minVel = table.getNumber("minVel");
    d.maxVel = table.getNumber("maxVel");
    d.minAngleVel = table.getNumber("minAngleVel");
    d.maxAngleVel = table.getNumber("maxAngleVel");
    d.scaleBackAndForth = flag(table, "scaleBackAndForth");
    d.minScaleBegin = table.getNumber("minScaleBegin");
    d.maxScaleBegin = table.getNumber("maxScaleBegin");
    d.minScaleEnd = table.getNumber("minScaleEnd");
    d.maxScaleEnd = table.getNumber("maxScaleEnd");
    d.lifeTime = table.getNumber("lifeTime");
    d.gravityX = table.getNumber("gravityX");
    d.gravityY = table.getNumber("gravityY");
    // The table gives angles in degrees; they are stored in radians for cos and sin.
    d.minAngleEmitter = table.getNumber("minAngleEmitter") * DEGREES_TO_RADIANS;
    d.maxAngleEmitter = table.getNumber("maxAngleEmitter") * DEGREES_TO_RADIANS;
    d.minAngle = table.getNumber("minAngle") * DEGREES_TO_RADIANS;
    d.maxAngle = table.getNumber("maxAngle") * DEGREES_TO_RADIANS;
    d.ignoreLimits = flag(table, "ignoreLimits");
    d.emitAreaScaleX = numberOr(table, "emitAreaScaleX", 1.f);
    d.emitAreaScaleY = numberOr(table, "emitAreaScaleY", 1.f);
    d.offsetX = numberOr(table, "offsetX", 0.f);
    d.offsetY = numberOr(table, "offsetY", 0.f);
    // The find above failed, so emplace always inserts here.
    return *m_definitions.emplace(name, std::move(data)).first->second;
}

void Particles::addParticles(std::string name, float count, float x, float y, float width,
                             float height, float angle, int layer, bool skipLimits) {
    List& list = listOf(layer);
    const ParticleSystemData& system = definition(name);
    if (system.sprites.empty()) {
        lang::Debug::printf("Particle definition %s has no sprites\n", name.c_str());
        return;
    }
    // Halve, then cap. With 30 live and count 20, 50 exceeds 40, so 10 spawn. With 120 live and
    // count 20, halving gives 10 and the cap cuts it to 5. With 130 live, n becomes negative and
    // nothing spawns.
    const float live = static_cast<float>(list.size());
    float n = count;
    if (live + n > HALVING_COUNT) n /= 2.f;
    if (live + n > MOST_PARTICLES) n = MOST_PARTICLES - live;

    // The same shared pointer as in the cache, so every particle keeps its kind alive even after
    // the cache is cleared.
    const std::shared_ptr<const ParticleSystemData>& shared = m_definitions.at(name);
    const float c = std::cos(angle), s = std::sin(angle);
    const size_t frames = system.sprites.size();
    // A fractional n rounds up: an n of 2.5 runs three times. Spawns skipped below still use up a
    // turn.
    for (int i = 0; static_cast<float>(i) < n; ++i) {
        int particleLayer = layer;
        // On average half of level spawns are tagged layer 1 instead of 2, so they draw in a
        // different drawLevelParticles pass while still living in the level list.
        if (layer == 2 && m_random() > 0.5) particleLayer = 1;
        // A random point in a width by height box, scaled by emitAreaScale and centred on 0, is
        // rotated by angle and moved to (x, y). It is then shifted by an unrotated offset measured
        // in half-widths, so offsetX 1 puts the centre on the box's right edge.
        const float ex = (static_cast<float>(m_random()) - 0.5f) * width * system.emitAreaScaleX;
        const float ey = (static_cast<float>(m_random()) - 0.5f) * height * system.emitAreaScaleY;
        const float px = x + system.offsetX * width * 0.5f + ex * c - ey * s;
        const float py = y + system.offsetY * height * 0.5f + ex * s + ey * c;
        // Spawns outside the level's x range are dropped unless skipLimits is set; both bounds
        // start at 0, so before setLevelLimits only an x of exactly 0 passes.
        if (!skipLimits && (px < m_minX || px > m_maxX)) continue;

        ParticleData p;
        p.definition = name;
        p.system = shared;
        p.layer = particleLayer;
        p.x = px;
        p.y = py;
        const float direction = between(system.minAngleEmitter, system.maxAngleEmitter);
        const float speed = between(system.minVel, system.maxVel);
        p.vx = speed * std::cos(direction);
        p.vy = speed * std::sin(direction);
        p.angle = between(system.minAngle, system.maxAngle);
        p.spin = between(system.minAngleVel, system.maxAngleVel);
        p.beginScale = between(system.minScaleBegin, system.maxScaleBegin);
        p.endScale = between(system.minScaleEnd, system.maxScaleEnd);
        p.scale = p.beginScale;
        p.lifeTime = system.lifeTime;
        p.animateByLife = system.animateByLife;
        // The product lies in [0, frames); the min keeps a rounding up to frames in range. By-life
        // particles start on the first sprite, matching frame 1.
        size_t pick = 0;
        if (!system.animateByLife)
            pick =
                std::min(frames - 1, static_cast<size_t>(m_random() * static_cast<double>(frames)));
        p.spriteName = system.sprites[pick];
        p.sprite = m_resources->getSprite(p.spriteName);
        list.push_back(std::move(p));
    }
}

// Ages first, then removes expired particles before moving the rest, so a particle is never moved
// on the frame it expires. With limits set, particles below the ground line or outside the x range
// are culled too.
void Particles::updateParticles(List& list, float dt, bool limits, gr::Context* context) {
    for (ParticleData& p : list) p.age += dt;
    // y grows downwards: a y above 0 is below the ground line.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const ParticleData& p) {
                                  return p.age > p.lifeTime ||
                                         (limits && (p.y > 0.f || p.x < m_minX || p.x > m_maxX));
                              }),
               list.end());
    // Menu particles move in proportion to the screen.
    const float move = limits ? 1.f : static_cast<float>(context->height()) / 768.f;
    // Menu particles move by height/768, so at 1536 pixels high they travel twice as far. Velocity
    // is updated before position, so gravity already acts on this step's move.
    for (ParticleData& p : list) {
        const ParticleSystemData& system = *p.system;
        p.vx += system.gravityX * dt;
        p.vy += system.gravityY * dt;
        p.x += p.vx * dt * move;
        p.y += p.vy * dt * move;
        p.angle += p.spin * dt;
        // Fraction of life lived; a zero lifeTime counts as fully aged and gives the end scale.
        // scaleBackAndForth follows sin(pi*life): the begin scale at birth and death, and the end
        // scale at half life.
        const float life = p.lifeTime > 0.f ? p.age / p.lifeTime : 1.f;
        const float change = system.scaleBackAndForth ? std::sin(PI * life) : life;
        p.scale = p.beginScale + (p.endScale - p.beginScale) * change;
        if (p.animateByLife && !system.sprites.empty()) {
            const int frames = static_cast<int>(system.sprites.size());
            // Frame k is ceil(frames*life) held to 1..frames: with 4 sprites and life 0.3, k is 2
            // and sprites[1] shows. The sprite is fetched again only when k changes.
            const int k = std::min(frames, std::max(1, static_cast<int>(std::ceil(frames * life))));
            if (k != p.frame) {
                p.frame = k;
                p.spriteName = system.sprites[k - 1];
                p.sprite = m_resources->getSprite(p.spriteName);
            }
        }
    }
}

void Particles::updateGameParticles(float dt, gr::Context* context) {
    updateParticles(m_game, dt, true, context);
    updateParticles(m_level, dt, true, context);
}

void Particles::updateMenuParticles(float dt, gr::Context* context) {
    updateParticles(m_menu, dt, false, context);
}

// Draws only the list's particles tagged with this layer. The view's top-left and the position are
// passed divided by the particle scale c, while the state scale is c times the world scale times
// the layer number. A scale near zero, or NaN, is skipped because that division would blow up.
void Particles::drawList(const List& list, int layer, gr::Context* context) {
    gr::RenderState2D& state = context->getRenderState2D();
    const float z = m_gameLua->worldScale();
    const float tx = m_gameLua->topLeftX(), ty = m_gameLua->topLeftY();
    const float l = static_cast<float>(layer);
    for (const ParticleData& p : list) {
        const float c = p.scale;
        if (p.layer != layer || !p.sprite || !(std::fabs(c) >= SMALLEST_SCALE)) continue;
        state.translation = math::float2(-tx / c, -ty / c);
        state.scale = math::float2(c * z * l, c * z * l);
        setRotation(state, p.angle);
        state.pivot = math::float2(static_cast<float>(p.sprite->getPivotX()),
                                   static_cast<float>(p.sprite->getPivotY()));
        p.sprite->draw(context, p.x / c, p.y / c, AT_PIVOT);
    }
    // Resets the render state so later drawing does not inherit the last particle's transform.
    context->setRenderState2D(gr::RenderState2D());
}

void Particles::draw(gr::Context* context) {
    drawList(m_game, 1, context);
}

void Particles::drawLevelParticles(gr::Context* context, int layer) {
    drawList(m_level, layer, context);
}

// Menu particles ignore layer tags and the view's top-left; they are scaled by m_menuScale times
// their own scale.
void Particles::drawMenuParticles(gr::Context* context) {
    gr::RenderState2D& state = context->getRenderState2D();
    for (const ParticleData& p : m_menu) {
        const float k = p.scale * m_menuScale;
        if (!p.sprite || !(std::fabs(k) >= SMALLEST_SCALE)) continue;
        state.scale = math::float2(k, k);
        setRotation(state, p.angle);
        state.pivot = math::float2(static_cast<float>(p.sprite->getPivotX()),
                                   static_cast<float>(p.sprite->getPivotY()));
        p.sprite->draw(context, p.x / k, p.y / k, AT_PIVOT);
    }
    context->setRenderState2D(gr::RenderState2D());
}

void Particles::setMenuScale(float scale) {
    // The negated test also rejects NaN, which fails both comparisons.
    if (!(scale > 0.f && scale < 100.f))
        throw lua::LuaException(
            lang::Format("The menu particle scale must be above 0 and below 100, not {0}", scale));
    m_menuScale = scale;
}

void Particles::setLevelLimits(float minX, float maxX) {
    m_minX = minX;
    m_maxX = maxX;
}

void Particles::clearGameParticles() {
    m_game.clear();
    m_level.clear();
}

void Particles::clearMenuParticles() {
    m_menu.clear();
}

// The particle lists go as well, and the next addParticles of any kind reads its definition from
// Lua again.
void Particles::clearParticleCache() {
    clearGameParticles();
    clearMenuParticles();
    m_definitions.clear();
}
