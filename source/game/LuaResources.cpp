// The `res` table's functions, registered in the order of the game's table.

#include <game/LuaResources.h>
#include <game/SystemFont.h>
#include <lua/LuaState.h>
#include <pf/common/Launcher.h>

#include <lua.h>

#include <cstdint>
#include <vector>

namespace game {

namespace {

// The optional reload flag of the loaders: taken only when it is a boolean.
bool reloadFlag(lua_State* lua, int index) {
    // Any other value, including nil, a missing argument or a number, counts as no reload.
    return lua_type(lua, index) == LUA_TBOOLEAN && lua_toboolean(lua, index);
}

// A number, or a string that reads as one; anything else is the strict
// read's error.
float number(lua_State* lua, int index) {
    if (lua::LuaState::type(lua, index) != lua::LuaState::INVALID && lua_isnumber(lua, index))
        return static_cast<float>(lua_tonumber(lua, index));
    return lua::LuaState::toNumber(lua, index);
}

// Toward zero, saturated; NaN gives 0.
int toInt(float value) {
    // The bounds are tested before the cast, because casting a value outside int's range is
    // undefined. For example, 3e9 gives 2147483647, -3e9 gives -2147483648 and -2.7 gives -2.
    if (!(value == value)) return 0;
    if (value >= 2147483647.f) return 2147483647;
    if (value <= -2147483648.f) return -2147483647 - 1;
    return static_cast<int>(value);
}

// Applies the anchor word at index; a value that is no text changes nothing.
void applyWord(lua_State* lua, int index, Anchor& anchor) {
    // A number is turned into its text by lua_tostring and then read as a word, so 5 is rejected
    // by fromString like any unknown word. The two words may come in either order, one per axis; a
    // second word for the same axis overrides the first.
    if (lua_type(lua, index) == LUA_TSTRING || lua_type(lua, index) == LUA_TNUMBER)
        anchor.fromString(lua_tostring(lua, index));
}

}  // namespace

// Each name becomes a field of the res table. Methods bound with registerMethod take and return
// typed values. Methods bound with registerLuaMethod get the LuaState and read the stack
// themselves, where arguments are optional or of several kinds.
LuaResources::LuaResources(lua::LuaState* lua, gr::Context* context)
    : lua::LuaObject(lua), m_resources(context) {
    registerMethod("setPath", this, &LuaResources::setPath);
    registerLuaMethod("createSpriteSheet", this, &LuaResources::createSpriteSheet);
    registerLuaMethod("createCompoSpriteSet", this, &LuaResources::createCompoSpriteSet);
    registerLuaMethod("createBitmapFont", this, &LuaResources::createBitmapFont);
    registerLuaMethod("createSystemFont", this, &LuaResources::createSystemFont);
    registerLuaMethod("createTextGroupSet", this, &LuaResources::createTextGroupSet);
    registerMethod("createAudioOutput", this, &LuaResources::createAudioOutput);
    registerMethod("createAudioInput", this, &LuaResources::createAudioInput);
    registerLuaMethod("createAudio", this, &LuaResources::createAudio);
    registerMethod("createCompositeAudio", this, &LuaResources::createCompositeAudio);
    registerMethod("captureSprite", this, &LuaResources::captureSprite);
    registerMethod("releaseSpriteSheet", this, &LuaResources::releaseSpriteSheet);
    registerMethod("releaseCompoSpriteSet", this, &LuaResources::releaseCompoSpriteSet);
    registerMethod("releaseFont", this, &LuaResources::releaseFont);
    registerMethod("releaseTextGroupSet", this, &LuaResources::releaseTextGroupSet);
    registerMethod("loadLocale", this, &LuaResources::loadLocale);
    registerMethod("useLocale", this, &LuaResources::useLocale);
    registerMethod("useFont", this, &LuaResources::useFont);
    registerMethod("getAvailableSystemFonts", this, &LuaResources::getAvailableSystemFonts);
    registerLuaMethod("drawSprite", this, &LuaResources::drawSprite);
    // drawCompoSprite is bound to the same handler as drawSprite, so both take the same arguments.
    registerLuaMethod("drawCompoSprite", this, &LuaResources::drawSprite);
    registerLuaMethod("drawString", this, &LuaResources::drawString);
    registerMethod("setClipRect", this, &LuaResources::setClipRect);
    registerLuaMethod("getClipRect", this, &LuaResources::getClipRect);
    registerMethod("getString", this, &LuaResources::getString);
    registerLuaMethod("playAudio", this, &LuaResources::playAudio);
    registerMethod("stopAudio", this, &LuaResources::stopAudio);
    registerMethod("stopAllAudio", this, &LuaResources::stopAllAudio);
    registerLuaMethod("isAudioPlaying", this, &LuaResources::isAudioPlaying);
    registerLuaMethod("getSpriteBounds", this, &LuaResources::getSpriteBounds);
    registerLuaMethod("getSpritePivot", this, &LuaResources::getSpritePivot);
    registerLuaMethod("getCompoSpriteBounds", this, &LuaResources::getCompoSpriteBounds);
    registerLuaMethod("getCompoSpriteData", this, &LuaResources::getCompoSpriteData);
    registerMethod("getStringWidth", this, &LuaResources::getStringWidth);
    registerMethod("getFontMaxAscending", this, &LuaResources::getFontMaxAscending);
    registerMethod("getFontMaxDescending", this, &LuaResources::getFontMaxDescending);
    registerMethod("getFontLeading", this, &LuaResources::getFontLeading);
    registerMethod("getFontTracking", this, &LuaResources::getFontTracking);
    registerMethod("getFontHeight", this, &LuaResources::getFontHeight);
    registerMethod("getLocale", this, &LuaResources::getLocale);
    registerMethod("startAudioOutput", this, &LuaResources::startAudioOutput);
    registerMethod("stopAudioOutput", this, &LuaResources::stopAudioOutput);
    registerMethod("startAudioInput", this, &LuaResources::startAudioInput);
    registerMethod("stopAudioInput", this, &LuaResources::stopAudioInput);
    registerMethod("setMasterVolume", this, &LuaResources::setMasterVolume);
    registerMethod("setTrackVolume", this, &LuaResources::setTrackVolume);
    registerMethod("getTrackVolume", this, &LuaResources::getTrackVolume);
    registerMethod("openURL", this, &LuaResources::openURL);
    // The table is published last, once every field is set.
    lua->globals().setTable("res", *this);
}

LuaResources::~LuaResources() = default;

// c4 fills the top byte and c7 the lowest: 1, 2, 3, 4 give 0x01020304. A value above 255 spills
// into the next higher byte.
int LuaResources::systemFontColour(int c4, int c5, int c6, int c7) {
    // Unsigned: a negative value shifted as an int would be undefined.
    return static_cast<int>(static_cast<uint32_t>(c4) << 24 | static_cast<uint32_t>(c5) << 16 |
                            static_cast<uint32_t>(c6) << 8 | static_cast<uint32_t>(c7));
}

// Typed functions.

void LuaResources::setPath(std::string folder) {
    m_resources.setPath(folder);
}

void LuaResources::createAudioOutput(int channels, int bitsPerSample, int samplesPerSecond) {
    // Channels, bits per sample and sample rate are passed as one braced value, in that order.
    m_resources.createAudioOutput({channels, bitsPerSample, samplesPerSecond});
}

void LuaResources::createAudioInput(int channels, int bitsPerSample, int samplesPerSecond) {
    m_resources.createAudioInput({channels, bitsPerSample, samplesPerSecond});
}

void LuaResources::createCompositeAudio(std::string name, lua::LuaTable names) {
    // The list ends at its first entry that is no string; names without a
    // clip are left out.
    std::vector<lang::Ptr<audio::AudioClip>> clips;
    for (int i = 1; names.isString(i); ++i)
        if (audio::AudioClip* clip = m_resources.getAudioClip(names.getString(i)))
            clips.push_back(clip);
    // An empty list still reaches createCompositeAudio.
    m_resources.createCompositeAudio(name, clips);
}

void LuaResources::captureSprite(std::string name) {
    m_resources.captureSprite(name);
}

void LuaResources::releaseSpriteSheet(std::string name) {
    m_resources.releaseSpriteSheet(name);
}

void LuaResources::releaseCompoSpriteSet(std::string name) {
    m_resources.releaseCompoSpriteSet(name);
}

void LuaResources::releaseFont(std::string name) {
    m_resources.releaseFont(name);
}

void LuaResources::releaseTextGroupSet(std::string name) {
    m_resources.releaseTextGroupSet(name);
}

void LuaResources::loadLocale(std::string setName, std::string code) {
    m_resources.loadLocale(setName, code);
}

void LuaResources::useLocale(std::string code) {
    m_resources.useLocale(code);
}

void LuaResources::useFont(std::string name) {
    m_resources.useFont(name);
}

// Returns a new table numbered from 1, in the order getAvailableFontNames gives the names.
lua::LuaTable LuaResources::getAvailableSystemFonts() {
    lua::LuaTable names(getState());
    int index = 1;
    for (const std::string& name : SystemFont::getAvailableFontNames())
        names.setString(index++, name);
    return names;
}

// With x 0.6 and width 0.6 the right edge is 1, where truncating each value first would give 0.
// NaN and out-of-range values saturate through toInt.
void LuaResources::setClipRect(float x, float y, float width, float height) {
    // The far edges are the sums, truncated once.
    m_resources.setClipRect(gr::Rect(toInt(x), toInt(y), toInt(x + width), toInt(y + height)));
}

std::string LuaResources::getString(std::string setName, std::string id) {
    return m_resources.getString(setName, id);
}

void LuaResources::stopAudio(std::string name) {
    m_resources.stopAudio(name);
}

void LuaResources::stopAllAudio() {
    m_resources.stopAllAudio();
}

// Start 0 and the largest int as the count ask for the whole text.
int LuaResources::getStringWidth(std::string text) {
    return m_resources.getStringWidth(text, 0, 2147483647);
}

int LuaResources::getFontMaxAscending() {
    return m_resources.getFontMaxAscending();
}

int LuaResources::getFontMaxDescending() {
    return m_resources.getFontMaxDescending();
}

int LuaResources::getFontLeading() {
    return m_resources.getFontLeading();
}

int LuaResources::getFontTracking() {
    return m_resources.getFontTracking();
}

int LuaResources::getFontHeight() {
    return m_resources.getFontHeight();
}

std::string LuaResources::getLocale() {
    return m_resources.getLocale();
}

void LuaResources::startAudioOutput() {
    m_resources.startAudioOutput();
}

void LuaResources::stopAudioOutput() {
    m_resources.stopAudioOutput();
}

void LuaResources::startAudioInput() {
    m_resources.startAudioInput();
}

void LuaResources::stopAudioInput() {
    m_resources.stopAudioInput();
}

void LuaResources::setMasterVolume(float volume) {
    m_resources.setMasterVolume(volume);
}

// Without an audio output a track has no volume to set, and reads 0.
void LuaResources::setTrackVolume(float volume, int track) {
    if (audio::AudioOutput* output = m_resources.getAudioOutput())
        output->setTrackVolume(volume, track);
}

float LuaResources::getTrackVolume(int track) {
    audio::AudioOutput* output = m_resources.getAudioOutput();
    return output ? output->getTrackVolume(track) : 0.f;
}

bool LuaResources::openURL(std::string url) {
    // The launcher refuses what no program may be asked to open, and logs why.
    return pf::Launcher().openURL(url);
}

// Functions that read the stack.

int LuaResources::createSpriteSheet(lua::LuaState* lua) {
    // Argument 1 is the resource name, read strictly; argument 2 is the optional reload flag.
    lua_State* L = lua->luaState();
    m_resources.createSpriteSheet(lua::LuaState::toString(L, 1), reloadFlag(L, 2));
    return 0;
}

int LuaResources::createCompoSpriteSet(lua::LuaState* lua) {
    lua_State* L = lua->luaState();
    m_resources.createCompoSpriteSet(lua::LuaState::toString(L, 1), reloadFlag(L, 2));
    return 0;
}

int LuaResources::createBitmapFont(lua::LuaState* lua) {
    lua_State* L = lua->luaState();
    m_resources.createBitmapFont(lua::LuaState::toString(L, 1), reloadFlag(L, 2));
    return 0;
}

int LuaResources::createSystemFont(lua::LuaState* lua) {
    lua_State* L = lua->luaState();
    const std::string name = lua::LuaState::toString(L, 1);
    const std::string fontName = lua::LuaState::toString(L, 2);
    // Stack layout: name, font name and size, then four colour components at 4 to 7 and the reload
    // flag at 8.
    const int size = toInt(lua::LuaState::toNumber(L, 3));
    int c[4];
    // Each colour component is truncated toward zero before packing, so 255.9 gives 255.
    for (int i = 0; i < 4; ++i) c[i] = toInt(lua::LuaState::toNumber(L, 4 + i));
    m_resources.createSystemFont(name, fontName, size, systemFontColour(c[0], c[1], c[2], c[3]),
                                 reloadFlag(L, 8));
    return 0;
}

int LuaResources::createTextGroupSet(lua::LuaState* lua) {
    lua_State* L = lua->luaState();
    m_resources.createTextGroupSet(lua::LuaState::toString(L, 1), reloadFlag(L, 2));
    return 0;
}

int LuaResources::createAudio(lua::LuaState* lua) {
    lua_State* L = lua->luaState();
    const std::string file = lua::LuaState::toString(L, 1);
    const std::string name = lua::LuaState::toString(L, 2);
    // Streaming is the default when no third argument is given. A given third argument turns it
    // off only when it is nil or false.
    const bool stream = lua_gettop(L) < 3 || lua_toboolean(L, 3);
    m_resources.createAudio(file, name, stream);
    return 0;
}

int LuaResources::drawSprite(lua::LuaState* lua) {
    lua_State* L = lua->luaState();
    const int count = lua_gettop(L);
    // With a number second, the call has no leading argument before the name.
    const int first = count >= 2 && lua_isnumber(L, 2) ? 1 : 2;
    // With the name first, drawSprite("a", 10, 20) reads x 10 and y 20. With a leading argument,
    // every index moves up by one.
    const std::string name = lua::LuaState::toString(L, first);
    const float x = number(L, first + 1);
    const float y = number(L, first + 2);
    // The two optional anchor words follow y, and the default anchor is the pivot.
    const int word1 = first + 3;
    const int word2 = first + 4;
    Anchor anchor(Anchor::VPIVOT, Anchor::HPIVOT);
    // Each slot counts as present by stack size alone, so a nil there reaches applyWord, which
    // ignores it.
    if (count >= word1) applyWord(L, word1, anchor);
    if (count > word1) applyWord(L, word2, anchor);
    // Two more numbers after both words select the other drawSprite overload; with the name first,
    // that takes seven arguments.
    if (count >= word2 + 2)
        m_resources.drawSprite(name, x, y, number(L, word2 + 1), number(L, word2 + 2), anchor);
    else
        m_resources.drawSprite(name, x, y, anchor);
    return 0;
}

int LuaResources::drawString(lua::LuaState* lua) {
    lua_State* L = lua->luaState();
    const int count = lua_gettop(L);
    const std::string setName = lua::LuaState::toString(L, 1);
    const std::string id = lua::LuaState::toString(L, 2);
    const float x = lua::LuaState::toNumber(L, 3);
    const float y = lua::LuaState::toNumber(L, 4);
    // Strings default to the top-left corner, where sprites default to their pivot.
    Anchor anchor(Anchor::TOP, Anchor::LEFT);
    if (count > 4) applyWord(L, 5, anchor);
    if (count > 5) applyWord(L, 6, anchor);
    m_resources.drawString(setName, id, x, y, anchor);
    return 0;
}

int LuaResources::getClipRect(lua::LuaState* lua) {
    lua_State* L = lua->luaState();
    const gr::Rect& rect = m_resources.getClipRect();
    // The rectangle is returned as left and top, then width and height, not as right and bottom.
    lua_pushnumber(L, rect.left());
    lua_pushnumber(L, rect.top());
    lua_pushnumber(L, rect.width());
    lua_pushnumber(L, rect.height());
    return 4;
}

int LuaResources::playAudio(lua::LuaState* lua) {
    lua_State* L = lua->luaState();
    const int count = lua_gettop(L);
    const std::string name = lua::LuaState::toString(L, 1);
    // Missing or nil arguments give volume 1, no loop and track 0. Loop uses Lua truthiness, so 0
    // counts as true.
    const float volume = count >= 2 && !lua_isnil(L, 2) ? number(L, 2) : 1.f;
    const bool loop = count >= 3 && lua_toboolean(L, 3);
    const int track = count >= 4 && !lua_isnil(L, 4) ? toInt(number(L, 4)) : 0;
    // Whatever the resources' playAudio returns is pushed as a number.
    lua_pushnumber(L, m_resources.playAudio(name, volume, loop, track));
    return 1;
}

int LuaResources::isAudioPlaying(lua::LuaState* lua) {
    lua_State* L = lua->luaState();
    bool playing = false;
    // A number, or a string that converts to one, asks by number. A string that does not convert
    // asks by name. Anything else gives false.
    if (lua_gettop(L) >= 1 && lua_isnumber(L, 1))
        playing = m_resources.isAudioPlaying(toInt(static_cast<float>(lua_tonumber(L, 1))));
    else if (lua_type(L, 1) == LUA_TSTRING)
        playing = m_resources.isAudioPlaying(std::string(lua_tostring(L, 1)));
    lua_pushboolean(L, playing);
    return 1;
}

namespace {

// The name of the bounds functions: alone, or after a leading argument.
std::string boundsName(lua_State* lua) {
    // With one argument the name is that argument; with more, the name is the second, and later
    // arguments are ignored.
    return lua::LuaState::toString(lua, lua_gettop(lua) == 1 ? 1 : 2);
}

}  // namespace

int LuaResources::getSpriteBounds(lua::LuaState* lua) {
    lua_State* L = lua->luaState();
    const std::string name = boundsName(L);
    lua_pushnumber(L, m_resources.getSpriteWidth(name));
    lua_pushnumber(L, m_resources.getSpriteHeight(name));
    return 2;
}

int LuaResources::getSpritePivot(lua::LuaState* lua) {
    lua_State* L = lua->luaState();
    const std::string name = boundsName(L);
    lua_pushnumber(L, m_resources.getSpritePivotX(name));
    lua_pushnumber(L, m_resources.getSpritePivotY(name));
    return 2;
}

int LuaResources::getCompoSpriteBounds(lua::LuaState* lua) {
    lua_State* L = lua->luaState();
    const std::string name = boundsName(L);
    const int width = m_resources.getSpriteWidth(name);
    const int height = m_resources.getSpriteHeight(name);
    const int pivotX = m_resources.getSpritePivotX(name);
    const int pivotY = m_resources.getSpritePivotY(name);
    // Edges are given relative to the pivot: width 35 with pivotX 5 gives left -5 and right 30.
    lua_pushnumber(L, -pivotX);
    lua_pushnumber(L, -pivotY);
    lua_pushnumber(L, width - pivotX);
    lua_pushnumber(L, height - pivotY);
    return 4;
}

int LuaResources::getCompoSpriteData(lua::LuaState* lua) {
    lua_State* L = lua->luaState();
    // A name that is no composite sprite gets an empty list.
    CompoSprite* compo = m_resources.getCompoSprite(lua::LuaState::toString(L, 1));
    // Each entry becomes {spriteName, x, y}, numbered from 1 in index order.
    lua::LuaTable parts(lua);
    for (int i = 0; compo && i < compo->getSpriteCount(); ++i) {
        const CompoSprite::Entry& entry = compo->getSpriteEntry(i);
        lua::LuaTable part(lua);
        part.setString(1, entry.spriteName);
        part.setNumber(2, entry.x);
        part.setNumber(3, entry.y);
        parts.setTable(i + 1, part);
    }
    // The outer table is pushed as the single result.
    lua::LuaState::pushTable(L, &parts);
    return 1;
}

}  // namespace game
