#pragma once

// A stand-in, to be replaced: the services that the game class and the game
// object call but that come from classes still being built, namely particles
// (Particles). Each operation carries the name of the call it stands for; the
// defaults do what the game sees when the service is absent. As each class
// arrives its calls move to it and its operations leave here.
class GameServices {
public:
    virtual ~GameServices();

    // Particles.
    virtual void setLevelLimits(float /*minX*/, float /*maxX*/) {}
    virtual void setMenuScale(float /*scale*/) {}
    virtual void updateGameParticles(float /*dt*/) {}
    virtual void clearGameParticles() {}
    virtual void clearMenuParticles() {}
};
