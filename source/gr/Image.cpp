/*
 * Draws an image's texture as screen quads. Each draw call turns its input into four clip-space
 * corners and four texture coordinates, skips quads that lie wholly off screen, picks the opaque
 * or the alpha sprite shader, and hands the quad to the context's render batcher. describe caches
 * a texture's size and alpha flag. The draws use that cache to turn source pixel rectangles into
 * texture coordinates and to choose the shader.
 */
#include <gr/Context.h>
#include <gr/Image.h>
#include <gr/RenderBatcher.h>
#include <gr/Texture.h>

#include <algorithm>

namespace gr {

namespace {

// Depth given to quads that the draws transform themselves. Pass-through corners keep depth 0.
const float kDepth2D = 0.001f;

}  // namespace

Image::Image(Context* context, int width, int height)
    : ContextObject(CLASSID_IMAGE), m_context(context), m_width(width), m_height(height) {}

Image::~Image() = default;

void Image::describe(Texture* texture) {
    m_textureInfo.texture = texture;
    m_textureInfo.width = static_cast<float>(texture->width());
    m_textureInfo.height = static_cast<float>(texture->height());
    m_textureInfo.alpha = texture->format().hasAlpha();
}

bool Image::hasAlpha(Texture* texture) {
    return texture ? textureInfo(texture).alpha : format().hasAlpha();
}

// Inline in the sprite draws, so that the texture and the screen divisions
// of a sprite overlap.
[[gnu::always_inline]] inline void Image::drawRect(bool alpha, float x, float y, float width,
                                                   float height, const math::float2* uv,
                                                   bool passThrough) {
    // Corners run top-left, top-right, bottom-left, bottom-right, which matches the order of uv.
    // Pass-through corners are used as given and are never culled here.
    Context* context = m_context;
    const RenderState2D& state = context->getRenderState2D();
    math::float3 corners[4];
    if (passThrough) {
        corners[0] = math::float3(x, y, 0);
        corners[1] = math::float3(x + width, y, 0);
        corners[2] = math::float3(x, y + height, 0);
        corners[3] = math::float3(x + width, y + height, 0);
    } else if (state.angle != 0.f) {
        const math::float2 origin(x, y);
        const math::float2 local[4] = {{0, 0}, {width, 0}, {0, height}, {width, height}};
        for (int i = 0; i < 4; ++i) {
            // Each corner is transformed separately, because a turned quad no longer has its edges
            // on the axes and cannot use the two-span shortcut below.
            math::float2 p = context->transform2D(origin, local[i], true);
            corners[i] = math::float3(p.x, p.y, kDepth2D);
        }
        if (Context::isCulled(corners, 4)) return;
    } else {
        // Unturned, the quad keeps its edges on the axes.
        float cx[2], cy[2];
        context->transformRect2D(math::float2(x, y), width, height, cx, cy);
        // The quad is dropped when its span on either axis lies wholly outside -1 to 1. The min
        // and max calls allow for transforms that flip an axis.
        if (std::max(cx[0], cx[1]) < -1.f || std::max(cy[0], cy[1]) < -1.f ||
            std::min(cx[0], cx[1]) >= 1.f || std::min(cy[0], cy[1]) >= 1.f)
            return;
        corners[0] = math::float3(cx[0], cy[0], kDepth2D);
        corners[1] = math::float3(cx[1], cy[0], kDepth2D);
        corners[2] = math::float3(cx[0], cy[1], kDepth2D);
        corners[3] = math::float3(cx[1], cy[1], kDepth2D);
    }
    // An unordered alpha factor counts as below 1.
    Shader* shader =
        context->get2DShader(alpha || !(state.alphaFactor >= 1.f) ? Context::SHADER2D_SPRITEALPHA
                                                                  : Context::SHADER2D_SPRITE);
    context->renderBatcher()->renderSprite(shader, corners, uv, this, state);
}

void Image::draw(Context*, float x, float y, int srcX, int srcY, int srcWidth, int srcHeight,
                 float width, float height) {
    // Without a texture nothing is drawn.
    Texture* texture = getTexture();
    if (!texture) return;
    const TextureInfo& info = textureInfo(texture);
    // The four divisions at once; each quotient is the same as alone.
    typedef float Float4 __attribute__((vector_size(16)));
    // Source pixels become texture coordinates by dividing by the texture size. For example, srcX
    // 16 and srcWidth 32 on a texture 64 pixels wide give u from 0.25 to 0.75.
    const Float4 edges = {static_cast<float>(srcX), static_cast<float>(srcY),
                          static_cast<float>(srcX + srcWidth),
                          static_cast<float>(srcY + srcHeight)};
    const Float4 size = {info.width, info.height, info.width, info.height};
    const Float4 q = edges / size;
    const float uLeft = q[0], vTop = q[1], uRight = q[2], vBottom = q[3];
    const math::float2 uv[4] = {{uLeft, vTop}, {uRight, vTop}, {uLeft, vBottom}, {uRight, vBottom}};
    drawRect(info.alpha, x, y, width, height, uv, false);
}

// The uv are used as given. Whether the corners pass through untransformed comes from the current
// 2D render state.
void Image::draw(Context*, float x, float y, float width, float height, const math::float2* uv) {
    drawRect(hasAlpha(getTexture()), x, y, width, height, uv,
             m_context->getRenderState2D().passThrough);
}

void Image::draw(Context* context, const math::float3* corners, const math::float2* uv,
                 Shader* shader) {
    draw(context, corners, uv, nullptr, shader);
}

void Image::draw(Context*, const math::float3* corners, const math::float2* uv,
                 const math::float4* colors, Shader* shader) {
    // The corners are in pixels of m_context; the context argument is not used.
    Context* context = m_context;
    const float w = static_cast<float>(context->width());
    const float h = static_cast<float>(context->height());
    math::float3 clip[4];
    // Pixels become clip space with y flipped. On a 640 x 480 context, (320, 0) becomes (0, 1) and
    // (640, 480) becomes (1, -1).
    for (int i = 0; i < 4; ++i)
        clip[i] =
            math::float3(2.f * corners[i].x / w - 1.f, 1.f - 2.f * corners[i].y / h, corners[i].z);
    if (Context::isCulled(clip, 4)) return;
    // A shader the caller gives is used as is. Otherwise the alpha choice follows the texture
    // alone, and the 2D alpha factor plays no part, unlike in drawRect.
    if (!shader)
        shader = context->get2DShader(hasAlpha(getTexture()) ? Context::SHADER2D_SPRITEALPHA
                                                             : Context::SHADER2D_SPRITE);
    // colors may be null, as from the four-argument overload. In that case the batcher stores no
    // colour stream for the batch it begins.
    context->renderBatcher()->render(RenderBatcher::TYPE_SPRITES, shader, clip, uv, colors, this);
}

}  // namespace gr
