// The drawing natives: objects in z order with their masked images, the
// recorded flight paths, the aiming aid, and shapes and composite sprites in
// screen space.

#include "GameLua.h"

#include "MaskedImage.h"
#include "Particles.h"

#include <game/Anchor.h>
#include <game/Resources.h>
#include <gr/Context.h>
#include <gr/RenderState2D.h>
#include <gr/Texture.h>
#include <lua/LuaException.h>
#include <lua/LuaState.h>

#include <box2d/box2d.h>

#include <cmath>
#include <cstdint>

namespace {

// Pixels per physics unit.
const float PIXELS = 20.f;
// Every sprite drawn here is placed by its pivot.
const game::Anchor AT_PIVOT(game::Anchor::VPIVOT, game::Anchor::HPIVOT);

// The trail points cycle through these three sprites in order.
const std::string TRAILS[3] = {"TRAIL_WHITE_1", "TRAIL_WHITE_2", "TRAIL_WHITE_3"};
const std::string PUFF = "CHARACTER_SPECIAL";
const std::string SIGHT_LANCE_DOT = "SIGHTLANCE_DOT";

}  // namespace

// The angle and its 2x2 rotation matrix are always set together; an angle of 0 gives the identity
// matrix.
void GameLua::setRenderAngle(gr::RenderState2D& state, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    state.angle = angle;
    state.rotation.m00 = c;
    state.rotation.m01 = s;
    state.rotation.m10 = -s;
    state.rotation.m11 = c;
}

// Each channel from 0 to 1 is scaled to 0 to 255 and packed as ARGB, with alpha in the top byte:
// opaque red (1, 0, 0, 1) gives 0xFFFF0000.
unsigned GameLua::packColor(float r, float g, float b, float a) {
    auto part = [](float value) { return static_cast<uint32_t>(toInt(value * 255.f)); };
    return part(a) << 24 | part(r) << 16 | part(g) << 8 | part(b);
}

// Objects.

void GameLua::drawGameNative() {
    // The state is shared by every object; translation and scale are reset per object because
    // drawObject changes them.
    gr::RenderState2D& state = m_context->getRenderState2D();
    const float z = m_worldScale;
    bool trajectoriesDrawn = false;
    // The levels are walked in the index's key order, each one holding object names.
    for (const auto& level : m_zOrderIndex) {
        bool masked = false;
        for (const std::string& name : level.second) {
            const RenderObjectData* record = findObject(name);
            if (!record) continue;
            state.translation = math::float2(-m_topLeftX, -m_topLeftY);
            state.scale = math::float2(z, z);
            // The trajectories are drawn once, just before the first controllable or animated
            // object, so they lie above earlier levels and beneath that object. Without such an
            // object they are not drawn.
            if (!trajectoriesDrawn && (record->controllable || record->animated)) {
                setRenderAngle(state, 0.f);
                drawTrajectories();
                trajectoriesDrawn = true;
            }
            // What an object draws is held by its record; one without it is
            // skipped.
            const bool compo = record->isComposite;
            if (compo ? !record->compoSprite : !record->sprite) continue;
            setRenderAngle(state, record->drawAngle);
            state.pivot = compo ? math::float2(static_cast<float>(record->compoSprite->getPivotX()),
                                               static_cast<float>(record->compoSprite->getPivotY()))
                                : math::float2(static_cast<float>(record->sprite->getPivotX()),
                                               static_cast<float>(record->sprite->getPivotY()));
            // Textured plain objects go into the masked-image batch instead of being drawn now.
            if (record->texture && !compo) {
                m_maskedImage->add(PIXELS * record->drawX, PIXELS * record->drawY,
                                   record->texture.ptr(), record->sprite.ptr());
                masked = true;
            } else {
                drawObject(*record);
            }
        }
        // Masked objects keep their place among the z levels.
        if (masked) m_maskedImage->render();
    }
    // Particles are drawn last, above every level.
    if (m_inGameParticlesEnabled) m_particles->draw(m_context);
}

void GameLua::drawObject(const RenderObjectData& record) {
    gr::RenderState2D& state = m_context->getRenderState2D();
    // A flip mirrors x through a negative scale.
    const float f = record.flipped ? -1.f : 1.f;
    // Upright objects ignore their angle; flipped ones turn the other way to match the mirrored x.
    if (record.uprightDrawing)
        setRenderAngle(state, 0.f);
    else if (record.flipped)
        setRenderAngle(state, -record.drawAngle);
    const float sx = record.scaleX, sy = record.scaleY;
    // A scale of 0 draws nothing, and would divide by it.
    if (sx == 0.f || sy == 0.f) return;
    const float z = m_worldScale;
    state.scale = math::float2(f * z * sx, z * sy);
    // The translation and positions are divided by the object's scale because the state multiplies
    // them by it again. With sx = 2, -topLeftX / 2 scaled by 2 lands on -topLeftX.
    state.translation = math::float2(-(m_topLeftX * f) / sx, -m_topLeftY / sy);
    const float x = f * PIXELS * record.drawX / sx;
    const float y = PIXELS * record.drawY / sy;
    if (!record.isComposite) {
        record.sprite->draw(m_context, x, y, AT_PIVOT);
        return;
    }
    const game::CompoSprite& compo = *record.compoSprite;
    for (int i = 0; i < compo.getSpriteCount(); ++i) {
        const game::CompoSprite::Entry& part = compo.getSpriteEntry(i);
        if (!part.sprite) continue;
        // Each part turns about the composite's origin.
        state.pivot =
            math::float2(part.sprite->getPivotX() - part.x, part.sprite->getPivotY() - part.y);
        // The part offsets are added in the object's scaled space, so they scale and flip with it.
        part.sprite->draw(m_context, x + part.x, y + part.y, AT_PIVOT);
    }
}

// Flight paths.

void GameLua::drawTrajectories() {
    // Within each list, the trail sprites are drawn first, then the puffs on top of them.
    for (int list = 0; list < TRAJECTORY_LISTS; ++list) {
        int trail = 0;
        for (const math::float2& point : m_trajectoryPoints[list]) {
            m_resources->drawSprite(TRAILS[trail], point.x, point.y, AT_PIVOT);
            trail = (trail + 1) % 3;
        }
        for (const math::float2& point : m_trajectoryPuffs[list])
            m_resources->drawSprite(PUFF, point.x, point.y, AT_PIVOT);
    }
}

void GameLua::clearTrajectories() {
    for (int list = 0; list < TRAJECTORY_LISTS; ++list) {
        m_trajectoryPoints[list].clear();
        m_trajectoryPuffs[list].clear();
    }
}

void GameLua::startNewTrajectory() {
    // Toggles between two groups of three lists, 0 to 2 and 3 to 5, and clears only the new group,
    // so the other group's paths stay drawn.
    m_trajectoryIndex = m_trajectoryIndex > 0 ? 0 : 3;
    for (int list = m_trajectoryIndex; list < m_trajectoryIndex + 3; ++list) {
        m_trajectoryPoints[list].clear();
        m_trajectoryPuffs[list].clear();
    }
}

namespace {

// The list of the current group that a script's number 1 to 3 names.
int trajectoryList(const char* native, int first, float number) {
    // NaN fails this test too.
    if (!(number >= 1.f && number < 4.f))
        throw lua::LuaException(
            lang::Format("{0}: the list number must be 1, 2 or 3, not {1}", native, number));
    // The number is truncated: 2.5 names the group's second list.
    return first + static_cast<int>(number) - 1;
}

}  // namespace

void GameLua::addToTrajectory(float list, float x, float y) {
    m_trajectoryPoints[trajectoryList("addToTrajectory", m_trajectoryIndex, list)].emplace_back(x,
                                                                                                y);
}

void GameLua::addPuffToTrajectory(float list, float x, float y) {
    m_trajectoryPuffs[trajectoryList("addPuffToTrajectory", m_trajectoryIndex, list)].emplace_back(
        x, y);
}

// Draws dots along the predicted flight from the rubber band's position for the launch velocity
// (vx, vy).
void GameLua::drawSightLanceNative(float vx, float vy) {
    if (!isTable("rubberBandPos"))
        throw lua::LuaException(
            lang::Format("drawSightLanceNative: rubberBandPos must be a table with x and y"));
    const lua::LuaTable band = getTable("rubberBandPos");
    const float x0 = band.getNumber("x");
    const float y0 = band.getNumber("y");
    const float animation = getNumber("g_sight_lance_animation");
    const float physicsToWorld = getNumber("physicsToWorld");
    const float gravity = m_world->GetGravity().y;

    // No faster than the physics world lets a body move.
    const float fastest = b2_maxTranslation * 30.f;
    // A speed above the cap is scaled down with the direction kept.
    const float speed = std::sqrt(vx * vx + vy * vy);
    if (speed > fastest) {
        vx *= fastest / speed;
        vy *= fastest / speed;
    }
    const float dx = vx / 30.f, dy = vy / 30.f, gs = gravity / 900.f;
    // The position after n steps, with gravity added once more on each step: n = 2 gives y0 + 2·dy
    // + 3·gs.
    auto at = [&](float n, float* x, float* y) {
        *x = x0 + n * dx;
        *y = y0 + n * dy + gs * n * (n + 1.f) / 2.f;
    };

    gr::RenderState2D& state = m_context->getRenderState2D();
    const math::float2 translation = state.translation;
    const math::float2 scale = state.scale;
    // Dots are 0.2 apart, starting at a phase taken from the animation value so that they move
    // along the path, and stop before t reaches 3.
    for (float t = std::fmod(animation * 0.2f, 0.2f); t < 3.f; t += 0.2f) {
        // The dot keeps its place on screen and shrinks towards the end.
        const float f = 1.f - t / 3.f;
        // t·30 is split into a whole step n and a fraction q, and the dot is placed between steps
        // n and n + 1.
        const float n = std::floor(t * 30.f);
        const float q = t * 30.f - n;
        float x, y, nextX, nextY;
        at(n, &x, &y);
        at(n + 1.f, &nextX, &nextY);
        x += (nextX - x) * q;
        y += (nextY - y) * q;
        // Dividing both the translation and the coordinates by f while scaling by f leaves the
        // dot's screen position as it was and shrinks only the sprite. Since t < 3, f stays above
        // 0.
        state.translation = math::float2(translation.x / f, translation.y / f);
        state.scale = math::float2(scale.x * f, scale.y * f);
        m_resources->drawSprite(SIGHT_LANCE_DOT, x * physicsToWorld / f, y * physicsToWorld / f,
                                AT_PIVOT);
    }
    // The caller's translation and scale are put back.
    state.translation = translation;
    state.scale = scale;
}

// Screen-space shapes.

void GameLua::drawRect(float r, float g, float b, float a, float x1, float y1, float x2, float y2,
                       bool keepState) {
    // Unless keepState is set, the fill uses a default render state.
    if (!keepState) m_context->setRenderState2D(gr::RenderState2D());
    // The rectangle is given by two corners and passed on as a corner, a width and a height.
    m_context->fillRect2D(packColor(r, g, b, a), toInt(x1), toInt(y1), toInt(x2 - x1),
                          toInt(y2 - y1));
}

void GameLua::drawLine2D(float x1, float y1, float x2, float y2, float width, float r, float g,
                         float b, float a) {
    // Here the channels are taken as 0 to 255 as they stand, not scaled up from 0 to 1.
    auto part = [](float value) { return static_cast<uint32_t>(toInt(value)); };
    const unsigned argb = part(a) << 24 | part(r) << 16 | part(g) << 8 | part(b);
    m_context->drawLine2D(argb, toInt(x1), toInt(y1), toInt(x2), toInt(y2), toInt(width));
}

void GameLua::drawTexturedRect(std::string sprite, float x1, float y1, float x2, float y2, bool) {
    m_context->setRenderState2D(gr::RenderState2D());
    game::SpriteSheet* sheet = m_resources->findSpriteSheet(sprite);
    game::Sprite* found = sheet ? sheet->getSprite(sprite) : nullptr;
    gr::Image* image = sheet ? sheet->getImage() : nullptr;
    if (!found || !image) return;
    gr::Texture* texture = image->getTexture();
    // The texture's size is used when it has one, otherwise the image's.
    const float tw = static_cast<float>(texture ? texture->width() : image->width());
    const float th = static_cast<float>(texture ? texture->height() : image->height());
    // Passes the texture size and the sprite's position in its sheet, offset by the view's
    // top-left, along with the target rectangle.
    m_context->texturizeRect2D(image,
                               math::float4(tw, th, m_topLeftX - found->getPositionInSheetX(),
                                            m_topLeftY - found->getPositionInSheetY()),
                               toInt(x1), toInt(y1), toInt(x2 - x1), toInt(y2 - y1));
}

void GameLua::drawCompoSprite(std::string name, float x, float y) {
    game::CompoSpriteSet* set = m_resources->findCompoSpriteSet(name);
    game::CompoSprite* compo = set ? set->getCompoSprite(name) : nullptr;
    if (!compo) return;
    // The parts are drawn under whatever render state is current, and each pivot is set as in
    // drawObject.
    gr::RenderState2D& state = m_context->getRenderState2D();
    for (int i = 0; i < compo->getSpriteCount(); ++i) {
        const game::CompoSprite::Entry& part = compo->getSpriteEntry(i);
        if (!part.sprite) continue;
        state.pivot =
            math::float2(part.sprite->getPivotX() - part.x, part.sprite->getPivotY() - part.y);
        part.sprite->draw(m_context, part.x + x, part.y + y, AT_PIVOT);
    }
}

int GameLua::setRenderState(lua::LuaState* lua) {
    // The fields are set by how many numbers are given: 2 sets the translation, 4 adds the scale,
    // 5 the angle, 7 the pivot and 8 the alpha. A third or sixth number alone changes nothing
    // more.
    const int count = lua->top();
    if (count < 2 || count > 8)
        throw lua::LuaException(
            lang::Format("setRenderState takes 2 to 8 numbers, not {0}", count));
    float v[8];
    for (int i = 0; i < count; ++i) v[i] = lua->toNumber(i + 1);
    gr::RenderState2D& state = m_context->getRenderState2D();
    state.translation = math::float2(v[0], v[1]);
    if (count >= 4) state.scale = math::float2(v[2], v[3]);
    if (count >= 5) setRenderAngle(state, v[4]);
    if (count >= 7) state.pivot = math::float2(v[5], v[6]);
    if (count == 8) state.alphaFactor = v[7];
    return 0;
}
