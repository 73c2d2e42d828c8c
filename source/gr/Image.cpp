#include <gr/Context.h>
#include <gr/Image.h>
#include <gr/RenderBatcher.h>
#include <gr/Texture.h>

namespace gr {

namespace {

const float kDepth2D = 0.001f;

}  // namespace

Image::Image(Context* context, int width, int height)
    : ContextObject(CLASSID_IMAGE), m_context(context), m_width(width), m_height(height) {}

void Image::draw(Context*, float x, float y, int srcX, int srcY, int srcWidth, int srcHeight,
                 float width, float height) {
    Texture* texture = getTexture();
    if (!texture) return;
    const float tw = static_cast<float>(texture->width());
    const float th = static_cast<float>(texture->height());
    const float uLeft = srcX / tw, vTop = srcY / th;
    const float uRight = (srcX + srcWidth) / tw, vBottom = (srcY + srcHeight) / th;
    const math::float2 uv[4] = {{uLeft, vTop}, {uRight, vTop}, {uLeft, vBottom}, {uRight, vBottom}};
    drawRect(x, y, width, height, uv, false);
}

void Image::draw(Context*, float x, float y, float width, float height, const math::float2* uv) {
    drawRect(x, y, width, height, uv, m_context->getRenderState2D().passThrough);
}

void Image::drawRect(float x, float y, float width, float height, const math::float2* uv,
                     bool passThrough) {
    Context* context = m_context;
    Texture* texture = getTexture();
    const RenderState2D& state = context->getRenderState2D();
    math::float3 corners[4];
    if (passThrough) {
        corners[0] = math::float3(x, y, 0);
        corners[1] = math::float3(x + width, y, 0);
        corners[2] = math::float3(x, y + height, 0);
        corners[3] = math::float3(x + width, y + height, 0);
    } else {
        const math::float2 origin(x, y);
        const math::float2 local[4] = {{0, 0}, {width, 0}, {0, height}, {width, height}};
        const bool rotate = state.angle != 0.f;
        for (int i = 0; i < 4; ++i) {
            math::float2 p = context->transform2D(origin, local[i], rotate);
            corners[i] = math::float3(p.x, p.y, kDepth2D);
        }
        if (Context::isCulled(corners, 4)) return;
    }
    const bool alpha = (texture ? texture->format() : format()).hasAlpha();
    // An unordered alpha factor counts as below 1.
    Shader* shader =
        context->get2DShader(alpha || !(state.alphaFactor >= 1.f) ? Context::SHADER2D_SPRITEALPHA
                                                                  : Context::SHADER2D_SPRITE);
    context->renderBatcher()->render(RenderBatcher::TYPE_SPRITES, shader, corners, uv, nullptr,
                                     this);
}

void Image::draw(Context* context, const math::float3* corners, const math::float2* uv,
                 Shader* shader) {
    draw(context, corners, uv, nullptr, shader);
}

void Image::draw(Context*, const math::float3* corners, const math::float2* uv,
                 const math::float4* colors, Shader* shader) {
    Context* context = m_context;
    const float w = static_cast<float>(context->width());
    const float h = static_cast<float>(context->height());
    math::float3 clip[4];
    for (int i = 0; i < 4; ++i)
        clip[i] =
            math::float3(2.f * corners[i].x / w - 1.f, 1.f - 2.f * corners[i].y / h, corners[i].z);
    if (Context::isCulled(clip, 4)) return;
    if (!shader) {
        Texture* texture = getTexture();
        const bool alpha = (texture ? texture->format() : format()).hasAlpha();
        shader =
            context->get2DShader(alpha ? Context::SHADER2D_SPRITEALPHA : Context::SHADER2D_SPRITE);
    }
    context->renderBatcher()->render(RenderBatcher::TYPE_SPRITES, shader, clip, uv, colors, this);
}

}  // namespace gr
