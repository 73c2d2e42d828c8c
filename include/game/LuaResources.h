#pragma once

#include <game/Resources.h>
#include <lua/LuaObject.h>
#include <lua/LuaTable.h>

#include <string>

namespace gr {
class Context;
}

namespace lua {
class LuaState;
}

namespace game {

// The registry as the scripts see it: the global table `res`, whose 48
// functions are called with a dot. Typed functions take strictly typed
// arguments; the others read the stack as each one says.
class LuaResources : public lua::LuaObject {
public:
    LuaResources(lua::LuaState* lua, gr::Context* context);
    ~LuaResources() override;

    Resources& getResources() { return m_resources; }
    // The system font colour of createSystemFont's four numbers: c4 in bits
    // 24 to 31 down to c7 in bits 0 to 7, each shifted into place unsigned and
    // or-ed, so that values outside 0..255 spill into the neighbouring bits.
    static int systemFontColour(int c4, int c5, int c6, int c7);
    float getMasterVolume() { return m_resources.getMasterVolume(); }

    // Typed functions.
    void setPath(std::string folder);
    void createAudioOutput(int channels, int bitsPerSample, int samplesPerSecond);
    void createAudioInput(int channels, int bitsPerSample, int samplesPerSecond);
    void createCompositeAudio(std::string name, lua::LuaTable clips);
    void captureSprite(std::string name);
    void releaseSpriteSheet(std::string name);
    void releaseCompoSpriteSet(std::string name);
    void releaseFont(std::string name);
    void releaseTextGroupSet(std::string name);
    void loadLocale(std::string setName, std::string code);
    void useLocale(std::string code);
    void useFont(std::string name);
    lua::LuaTable getAvailableSystemFonts();
    void setClipRect(float x, float y, float width, float height);
    std::string getString(std::string setName, std::string id);
    void stopAudio(std::string name);
    void stopAllAudio();
    int getStringWidth(std::string text);
    int getFontMaxAscending();
    int getFontMaxDescending();
    int getFontLeading();
    int getFontTracking();
    int getFontHeight();
    std::string getLocale();
    void startAudioOutput();
    void stopAudioOutput();
    void startAudioInput();
    void stopAudioInput();
    void setMasterVolume(float volume);
    void setTrackVolume(float volume, int track);
    float getTrackVolume(int track);
    bool openURL(std::string url);

    // Functions that read the stack themselves.
    int createSpriteSheet(lua::LuaState* lua);
    int createCompoSpriteSet(lua::LuaState* lua);
    int createBitmapFont(lua::LuaState* lua);
    int createSystemFont(lua::LuaState* lua);
    int createTextGroupSet(lua::LuaState* lua);
    int createAudio(lua::LuaState* lua);
    int drawSprite(lua::LuaState* lua);
    int drawString(lua::LuaState* lua);
    int getClipRect(lua::LuaState* lua);
    int playAudio(lua::LuaState* lua);
    int isAudioPlaying(lua::LuaState* lua);
    int getSpriteBounds(lua::LuaState* lua);
    int getSpritePivot(lua::LuaState* lua);
    int getCompoSpriteBounds(lua::LuaState* lua);
    int getCompoSpriteData(lua::LuaState* lua);

private:
    Resources m_resources;
};

}  // namespace game
