#pragma once

#include <lua/LuaTable.h>

#include <string>
#include <vector>

namespace game {
class CompoSprite;
class Sprite;
}  // namespace game

namespace gr {
class Image;
}

namespace lua {
class LuaState;
}

// A stand-in, to be replaced: the services that the game class and the game
// object call but that come from classes still being built, namely the
// resource registry behind the `res` table (game::LuaResources over
// game::Resources) and particles (Particles). Each operation carries the name
// of the call it stands for; the defaults do what the game sees when the
// service is absent. As each class arrives its calls move to it and its
// operations leave here.
class GameServices {
public:
    virtual ~GameServices();

    // game::LuaResources: the resource folder, the `res` table (a new empty
    // table by default) and the master volume.
    virtual void setPath(const std::string& /*path*/) {}
    virtual lua::LuaTable getResourcesTable(lua::LuaState* lua) { return lua::LuaTable(lua); }
    virtual float getMasterVolume() { return m_masterVolume; }
    virtual void setMasterVolume(float volume) { m_masterVolume = volume; }

    // game::Resources: sprites, the image of a sprite sheet
    // (getSpriteSheet(name)->getImage()), locales and sound.
    virtual game::Sprite* getSprite(const std::string& /*name*/) { return nullptr; }
    virtual game::CompoSprite* getCompoSprite(const std::string& /*name*/) { return nullptr; }
    virtual gr::Image* getSpriteSheetImage(const std::string& /*name*/) { return nullptr; }
    virtual void loadLocale(const std::string& /*set*/, const std::string& /*code*/) {}
    virtual void useLocale(const std::string& /*code*/) {}
    // getAudioOutput() and getAudioInput() are not null.
    virtual bool hasAudioOutput() { return false; }
    virtual bool hasAudioInput() { return false; }
    virtual void startAudioOutput() {}
    virtual void stopAudioOutput() {}
    virtual void startAudioInput() {}
    virtual void stopAudioInput() {}
    virtual bool isAudioPlaying(const std::string& /*name*/) { return false; }
    // The play id, -1 without a clip of that name.
    virtual int playAudio(const std::string& /*name*/, float /*volume*/, bool /*loop*/,
                          int /*track*/) {
        return -1;
    }
    virtual void stopAudio(const std::string& /*name*/) {}
    // getAudioOutput()->setClipVolume and ->setClipCountLimit.
    virtual void setClipVolume(int /*playId*/, float /*volume*/) {}
    virtual void setClipCountLimit(int /*track*/, int /*count*/) {}

    // Particles.
    virtual void setLevelLimits(float /*minX*/, float /*maxX*/) {}
    virtual void setMenuScale(float /*scale*/) {}
    virtual void updateGameParticles(float /*dt*/) {}
    virtual void clearGameParticles() {}
    virtual void clearMenuParticles() {}

private:
    float m_masterVolume = 1.f;
};
