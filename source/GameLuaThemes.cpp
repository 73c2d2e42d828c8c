// Scene layers and themes: the sky and ground colours, the tiled parallax
// layers behind and in front of the objects, and their theme sprites.

#include "GameLua.h"

#include <game/Anchor.h>
#include <game/Resources.h>
#include <gr/Context.h>
#include <gr/RenderState2D.h>
#include <lua/LuaException.h>

#include <cmath>

namespace {

// Every tile and theme sprite is drawn at its pivot.
const game::Anchor AT_PIVOT(game::Anchor::VPIVOT, game::Anchor::HPIVOT);
const float TWO_PI = 2.f * 3.14159265358979f;
// However far the view zooms out, a layer draws no more tiles than this.
const int MOST_TILES = 4096;

// A missing colour table reads as black. The values are stored as given; the ground colour is
// divided by 255 only when drawn.
void readColor(const lua::LuaTable& theme, const char* key, float* color) {
    if (!theme.isTable(key)) {
        color[0] = color[1] = color[2] = 0.f;
        return;
    }
    const lua::LuaTable table = theme.getTable(key);
    color[0] = table.getNumber("r");
    color[1] = table.getNumber("g");
    color[2] = table.getNumber("b");
}

float entryOr(const lua::LuaTable& row, int index, float fallback) {
    return row.isNumber(index) ? row.getNumber(index) : fallback;
}

}  // namespace

// Rows are read from 1 up to the first non-table entry: name, sprite, then parallax, scale and
// speed, which default to 1, 1 and 0. Any row naming an unloaded sprite throws before the colours
// or layers change, so the old theme stays whole.
void GameLua::setTheme(std::string name) {
    const char* native = "setTheme";
    const lua::LuaTable themes =
        m_blockTable.isTable("themes") ? m_blockTable.getTable("themes") : lua::LuaTable();
    if (themes.isEmpty() || !themes.isTable(name))
        throw lua::LuaException(lang::Format("{0}: there is no theme named \"{1}\"", native, name));
    const lua::LuaTable theme = themes.getTable(name);

    // The layers are made whole before the current ones are replaced.
    std::vector<ThemeLayerData> layers[2];
    const char* keys[2] = {"bgLayers", "fgLayers"};
    for (int list = 0; list < 2; ++list) {
        if (!theme.isTable(keys[list])) continue;
        const lua::LuaTable rows = theme.getTable(keys[list]);
        for (int i = 1; rows.isTable(i); ++i) {
            const lua::LuaTable row = rows.getTable(i);
            ThemeLayerData layer;
            layer.name = row.getString(1);
            layer.sprite = row.getString(2);
            layer.parallax = entryOr(row, 3, 1.f);
            layer.scale = entryOr(row, 4, 1.f);
            layer.speed = entryOr(row, 5, 0.f);
            const int width = m_resources->getSpriteWidth(layer.sprite);
            if (width <= 0)
                throw lua::LuaException(lang::Format(
                    "{0}: layer {1} of theme \"{2}\" draws \"{3}\", which is not a loaded sprite",
                    native, i, name, layer.sprite));
            // Width and pivots are stored as 16-bit values.
            layer.width = static_cast<int16_t>(width);
            layer.pivotX = static_cast<int16_t>(m_resources->getSpritePivotX(layer.sprite));
            // Only foreground rows keep height and vertical pivot; drawForegroundNative uses them
            // to place the ground.
            if (list == 1) {
                layer.height = static_cast<int16_t>(m_resources->getSpriteHeight(layer.sprite));
                layer.pivotY = static_cast<int16_t>(m_resources->getSpritePivotY(layer.sprite));
            }
            layers[list].push_back(layer);
        }
    }
    readColor(theme, "skyColor", m_skyColor);
    readColor(theme, "groundColor", m_groundColor);
    m_backgroundLayers.swap(layers[0]);
    m_foregroundLayers.swap(layers[1]);
}

// Indexes count the background layers first, then the foreground. With 3 and 2, index 4 is
// foreground[1]. Fractions truncate, so 2.7 picks 2 and -0.5 picks 0; NaN is rejected.
GameLua::ThemeLayerData& GameLua::themeLayer(const char* native, float index) {
    const float total = static_cast<float>(m_backgroundLayers.size() + m_foregroundLayers.size());
    if (!(index > -1.f && index < total))
        throw lua::LuaException(
            lang::Format("{0}: there is no layer {1}; the theme has {2}", native, index, total));
    const size_t i = static_cast<size_t>(index < 0.f ? 0.f : index);
    return i < m_backgroundLayers.size() ? m_backgroundLayers[i]
                                         : m_foregroundLayers[i - m_backgroundLayers.size()];
}

// Drawing.

void GameLua::drawTiles(const ThemeLayerData& layer, bool single, bool foreground) {
    gr::RenderState2D& state = m_context->getRenderState2D();
    const float z = m_worldScale;
    const float s = layer.scale;
    const float w = layer.width;
    // At zoom 0 the tiles would never reach the screen's edge.
    if (!(z * s > 0.f) || !std::isfinite(z * s)) return;
    state.scale = math::float2(z * s, z * s);
    // m is the scroll position within one tile span; parallax scales it except for a single layer.
    // a is the start in unscaled sprite units. Its whole part is where the first tile is drawn,
    // and its fraction goes into the translation. For example, width 100, scale 1, parallax 1 and
    // top-left x 250 give m 50 and tiles at -150, -50, 50 and so on.
    const double span = static_cast<double>(w) * s;
    const double m =
        single ? std::fmod(static_cast<double>(m_topLeftX) + layer.offset, span)
               : std::fmod((static_cast<double>(m_topLeftX) + layer.offset) * layer.parallax, span);
    const float a = static_cast<float>(-(span + m) / s);
    const float x0 = std::trunc(a);
    state.translation = math::float2(single ? 0.f : a - x0, -m_topLeftY / s);
    // Tiles continue until the screen's width in sprite units, plus the pivot, is covered.
    const float end = static_cast<float>(m_context->width()) / (s * z) + layer.pivotX;
    int tiles = 0;
    for (float x = x0; x < end && tiles < MOST_TILES; ++tiles) {
        m_resources->drawSprite(layer.sprite, x, 0.f, AT_PIVOT);
        x += w;
        if (foreground) x = std::trunc(x);
    }
}

void GameLua::drawThemeSprites(ThemeLayerData& layer, bool drift, bool parallax) {
    gr::RenderState2D& state = m_context->getRenderState2D();
    const float z = m_worldScale;
    const float k = m_physicsSimulationScale;
    const float p = parallax ? layer.parallax : 1.f;
    const float w = layer.width;
    for (ThemeSpriteData& sprite : layer.sprites) {
        const float f = sprite.flipped ? -1.f : 1.f;
        // Drifting sprites move left by speed / k × parallax per call. Past one scaled width left
        // of the origin, they jump three widths right.
        if (drift && m_physicsEnabled && !m_editing && k != 0.f) {
            sprite.x -= layer.speed / k * p;
            if (sprite.x < -(w / k) * layer.scale) sprite.x += (3.f * w / k) * layer.scale;
        }
        const float sx = sprite.scaleX, sy = sprite.scaleY;
        // A zero scale would divide below, so such sprites are not drawn.
        if (sx == 0.f || sy == 0.f) continue;
        // Flipped sprites mirror through a negative x scale and a negated x.
        state.scale = math::float2(f * z * sx, z * sy);
        state.translation = math::float2(-(m_topLeftX * f) * p / sx, -m_topLeftY / sy);
        state.pivot =
            math::float2(static_cast<float>(m_resources->getSpritePivotX(sprite.spriteName)),
                         static_cast<float>(m_resources->getSpritePivotY(sprite.spriteName)));
        setRenderAngle(state, f * sprite.angle);
        m_resources->drawSprite(sprite.spriteName, f * sprite.x * k / sx, sprite.y * k / sy,
                                AT_PIVOT);
    }
}

void GameLua::drawBackgroundNative() {
    setBGColor(m_skyColor[0], m_skyColor[1], m_skyColor[2]);
    gr::RenderState2D& state = m_context->getRenderState2D();
    setRenderAngle(state, 0.f);
    state.translation = math::float2(-m_topLeftX, -m_topLeftY);
    for (ThemeLayerData& layer : m_backgroundLayers) {
        setRenderAngle(state, 0.f);
        drawTiles(layer, false, false);
        drawThemeSprites(layer, true, true);
    }
}

void GameLua::drawForegroundNative() {
    // g is the scaled height of the first foreground layer below its pivot, so the ground
    // rectangle starts where that layer ends. With no foreground layers it starts at the view's
    // top line.
    const float s = m_foregroundLayers.empty() ? 0.f : m_foregroundLayers.front().scale;
    const float g =
        m_foregroundLayers.empty()
            ? 0.f
            : (m_foregroundLayers.front().height - m_foregroundLayers.front().pivotY) * s;
    const float top = static_cast<float>(toInt(-(m_topLeftY - g) * m_worldScale));
    drawRect(m_groundColor[0] / 255.f, m_groundColor[1] / 255.f, m_groundColor[2] / 255.f, 1.f, 0.f,
             top, static_cast<float>(m_context->width()),
             static_cast<float>(m_context->height() + 1), false);
    gr::RenderState2D& state = m_context->getRenderState2D();
    state.translation = math::float2(-m_topLeftX, -m_topLeftY);
    for (ThemeLayerData& layer : m_foregroundLayers) {
        setRenderAngle(state, 0.f);
        drawTiles(layer, false, true);
        drawThemeSprites(layer, false, true);
    }
}

void GameLua::drawLayer(float index) {
    const float total = static_cast<float>(m_backgroundLayers.size() + m_foregroundLayers.size());
    // One past the lists is the first layer again.
    if (index >= total) index -= total;
    // A copy: wrapping the offset or drawing here leaves the stored layer as it was.
    ThemeLayerData layer = themeLayer("drawLayer", index);
    setBGColor(m_skyColor[0], m_skyColor[1], m_skyColor[2]);
    setRenderAngle(m_context->getRenderState2D(), 0.f);
    if (layer.offset != 0.f)
        layer.offset = std::fmod(layer.offset, static_cast<float>(layer.width) * layer.scale);
    drawTiles(layer, true, false);
    drawThemeSprites(layer, false, false);
}

// Scrolling and theme sprites.

void GameLua::updateBackgroundAndForegroundScrollingNative(float dt, bool force) {
    // While editing, layers scroll only when forced; otherwise they scroll with physics on or when
    // forced.
    const bool advance = m_editing ? force : (m_physicsEnabled || force);
    if (!advance) return;
    for (std::vector<ThemeLayerData>* list : {&m_backgroundLayers, &m_foregroundLayers})
        for (ThemeLayerData& layer : *list) {
            // speed is per sixtieth of a second. The offset wraps at width × scale / parallax. A
            // zero width with zero parallax gives a NaN period, which is skipped.
            layer.offset += layer.speed * dt * 60.f;
            const double period = static_cast<double>(layer.width) * layer.scale /
                                  static_cast<double>(layer.parallax);
            if (layer.offset != 0.f && period != 0.0 && !std::isnan(period))
                layer.offset =
                    static_cast<float>(std::fmod(static_cast<double>(layer.offset), period));
        }
}

void GameLua::rotateThemeSprites(float dt) {
    for (std::vector<ThemeLayerData>* list : {&m_backgroundLayers, &m_foregroundLayers})
        for (ThemeLayerData& layer : *list)
            for (ThemeSpriteData& sprite : layer.sprites) {
                // Keeps the angle in [0, 2 pi) for either spin direction.
                sprite.angle = std::fmod(sprite.angle + sprite.spin * dt, TWO_PI);
                if (sprite.angle < 0.f) sprite.angle += TWO_PI;
            }
}

void GameLua::createThemeSprite(std::string name, std::string sprite, float x, float y,
                                float scaleX, float scaleY, float angle, float layer, float spin,
                                bool flipped) {
    // The layer index is checked first, so a bad one throws before anything is made.
    ThemeLayerData& target = themeLayer("createThemeSprite", layer);
    ThemeSpriteData data;
    data.sprite = m_resources->getSprite(sprite);
    data.x = x;
    data.y = y;
    data.scaleX = scaleX;
    data.scaleY = scaleY;
    data.angle = angle;
    data.spin = spin;
    data.flipped = flipped;
    data.name = name;
    // The name is kept beside the sprite, since drawing looks up pivots by name.
    data.spriteName = sprite;
    target.sprites.push_back(data);
}

namespace {

// Names may repeat; only the first sprite with the name is found, removed, moved or reskinned.
GameLua::ThemeSpriteData* findThemeSprite(GameLua::ThemeLayerData& layer, const std::string& name) {
    for (GameLua::ThemeSpriteData& sprite : layer.sprites)
        if (sprite.name == name) return &sprite;
    return nullptr;
}

}  // namespace

// No matching sprite leaves the layer unchanged, as in modifyThemeSprite and setThemeSprite.
void GameLua::removeThemeSprite(std::string name, float layer) {
    ThemeLayerData& target = themeLayer("removeThemeSprite", layer);
    for (auto it = target.sprites.begin(); it != target.sprites.end(); ++it)
        if (it->name == name) {
            target.sprites.erase(it);
            return;
        }
}

void GameLua::modifyThemeSprite(std::string name, float x, float y, float scaleX, float scaleY,
                                float angle, float layer) {
    if (ThemeSpriteData* sprite = findThemeSprite(themeLayer("modifyThemeSprite", layer), name)) {
        sprite->x = x;
        sprite->y = y;
        sprite->scaleX = scaleX;
        sprite->scaleY = scaleY;
        sprite->angle = angle;
    }
}

void GameLua::setThemeSprite(std::string name, std::string sprite, float layer) {
    if (ThemeSpriteData* found = findThemeSprite(themeLayer("setThemeSprite", layer), name)) {
        found->sprite = m_resources->getSprite(sprite);
        found->spriteName = sprite;
    }
}
