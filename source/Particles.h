#pragma once

#include <game/Sprite.h>
#include <lang/Ptr.h>
#include <lua/LuaObject.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

class GameLua;

namespace game {
class Resources;
}

namespace gr {
class Context;
}

namespace lua {
class LuaState;
}

// One particle kind, read on first use from `particleTable.particles[name]`.
// Angles are radians.
struct ParticleSystemData {
    std::string name;
    std::vector<std::string> sprites;
    bool animateByLife = false;
    float minVel = 0.f, maxVel = 0.f;
    float minAngleVel = 0.f, maxAngleVel = 0.f;
    bool scaleBackAndForth = false;
    float minScaleBegin = 0.f, maxScaleBegin = 0.f;
    float minScaleEnd = 0.f, maxScaleEnd = 0.f;
    float lifeTime = 0.f;
    float gravityX = 0.f, gravityY = 0.f;
    float minAngleEmitter = 0.f, maxAngleEmitter = 0.f;
    float minAngle = 0.f, maxAngle = 0.f;
    bool ignoreLimits = false;
    float emitAreaScaleX = 1.f, emitAreaScaleY = 1.f;
    float offsetX = 0.f, offsetY = 0.f;
};

// One live particle. Its sprite is held, so a released sheet cannot leave it
// dangling.
struct ParticleData {
    std::string definition;
    std::shared_ptr<const ParticleSystemData> system;
    std::string spriteName;
    lang::Ptr<game::Sprite> sprite;
    float x = 0.f, y = 0.f;
    float vx = 0.f, vy = 0.f;
    float angle = 0.f;
    float spin = 0.f;
    float beginScale = 0.f, endScale = 0.f, scale = 0.f;
    float age = 0.f;
    float lifeTime = 0.f;
    int frame = 1;
    int layer = 0;
    bool animateByLife = false;
};

// The game's particles: menu, game and level lists of short-lived sprites
// that fly, spin, scale and animate. Its table is the global `particles`.
class Particles : public lua::LuaObject {
public:
    using List = std::vector<ParticleData>;
    // Uniform numbers in [0, 1); the engine's sequence unless a test sets one.
    using RandomSource = double (*)();

    // The game object is read for `particleTable`, the world scale and the
    // view's top-left.
    Particles(lua::LuaState* lua, GameLua* game, game::Resources* resources);
    ~Particles() override;

    // Functions of `particles`.
    void addParticles(std::string name, float count, float x, float y, float width, float height,
                      float angle, int layer, bool skipLimits);
    void clearGameParticlesNative() { clearGameParticles(); }
    void clearMenuParticlesNative() { clearMenuParticles(); }
    void clearParticleCache();

    void updateGameParticles(float dt, gr::Context* context);
    void updateMenuParticles(float dt, gr::Context* context);
    // The game list's particles of layer 1.
    void draw(gr::Context* context);
    void drawLevelParticles(gr::Context* context, int layer);
    void drawMenuParticles(gr::Context* context);
    // 0 < scale < 100, else lang::Exception.
    void setMenuScale(float scale);
    void setLevelLimits(float minX, float maxX);
    void clearGameParticles();
    void clearMenuParticles();

    const List& menuParticles() const { return m_menu; }
    const List& gameParticles() const { return m_game; }
    const List& levelParticles() const { return m_level; }
    float menuScale() const { return m_menuScale; }
    void setRandomSource(RandomSource source) { m_random = source; }

private:
    List& listOf(int layer);
    const ParticleSystemData& definition(const std::string& name);
    void updateParticles(List& list, float dt, bool limits, gr::Context* context);
    void drawList(const List& list, int layer, gr::Context* context);
    float between(float least, float most) {
        return least + (most - least) * static_cast<float>(m_random());
    }

    GameLua* m_gameLua;
    game::Resources* m_resources;
    RandomSource m_random;
    float m_menuScale;
    float m_minX;
    float m_maxX;
    List m_game;
    List m_level;
    List m_menu;
    std::map<std::string, std::shared_ptr<const ParticleSystemData>> m_definitions;
};
