// The game object's natives that forward to the particles.

#include "GameLua.h"

#include "Particles.h"

#include <cmath>

// The layer is floored before it becomes an int: 2.7 draws layer 2, and −0.5 draws layer −1.
// Nothing is drawn while enableInGameParticlesNative has turned this off.
void GameLua::drawLevelParticlesNative(float layer) {
    if (m_inGameParticlesEnabled)
        m_particles->drawLevelParticles(m_context, toInt(std::floor(layer)));
}

void GameLua::drawMenuParticlesNative() {
    m_particles->drawMenuParticles(m_context);
}

void GameLua::updateMenuParticlesNative(float dt) {
    m_particles->updateMenuParticles(dt, m_context);
}

void GameLua::setMenuParticlesScale(float scale) {
    m_particles->setMenuScale(scale);
}

// Only the level particles' drawing checks this flag; the menu particles keep drawing and
// updating.
void GameLua::enableInGameParticlesNative(bool enabled) {
    m_inGameParticlesEnabled = enabled;
}

void GameLua::setParticleSystemLimits(float minX, float maxX) {
    m_particles->setLevelLimits(minX, maxX);
}
