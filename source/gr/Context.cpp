/*
 * Turns 2D drawing calls into quads for a RenderBatcher and tracks the screen size, orientation,
 * viewport and render target they are drawn against. Each 2D shape maps its pixel corners through
 * transform2D and is dropped when its bounding box lies wholly outside the [-1, 1] square.
 * Otherwise it gets its ARGB colour as floats scaled by 255 and an opaque or alpha shader.
 * Changing the viewport, clip rect, render target or winding flushes the batcher first, so quads
 * already queued draw under the old state.
 */
#include <gr/Context.h>
#include <gr/RenderBatcher.h>
#include <io/BundleInputStream.h>
#include <io/PathName.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace gr {

namespace {

// Every 2D vertex the feeders make lies at this depth.
const float kDepth2D = 0.001f;

// Picked by get2DShaderName: row 1 for PLATFORM_GLES2, row 0 for any other platform; the column is
// the Shader2D role, so a role must be 0 to 3.
const char* const kShaderNames[2][4] = {
    {"sprite-plain", "sprite-alphaplain", "sprite", "sprite-alpha"},
    {"2d-vertexcolor", "2d-vertexcolor-alpha", "2d-sprite", "2d-sprite-alpha"},
};

}  // namespace

// Begins a scene here and ends it in the destructor, so the scene closes on every exit from the
// enclosing scope.
Context::RenderScene::RenderScene(Context* context) : m_context(context) {
    m_context->beginScene();
}

Context::RenderScene::~RenderScene() {
    m_context->endScene();
}

Context::Context(int width, int height, OrientationType orientation)
    : m_textureShadowing(false),
      m_projection(1),
      m_customModelTransform(1),
      m_customModelTransformEnabled(false),
      m_viewport(-32000, -32000, 32000, 32000),
      m_width(width),
      m_height(height),
      m_orientation(orientation),
      m_renderTarget(nullptr),
      m_time(0),
      m_fovScaleBias(1, 0) {
    // Landscape orientations store the size rotated: 320 by 480 given with
    // ORIENTATION_LANDSCAPE_HOME_LEFT is kept as 480 wide, 320 high; reset swaps its arguments the
    // same way.
    if (orientation == ORIENTATION_LANDSCAPE_HOME_RIGHT ||
        orientation == ORIENTATION_LANDSCAPE_HOME_LEFT)
        std::swap(m_width, m_height);
    m_batcher = new RenderBatcher(this);
}

Context::~Context() {
    release2D();
}

void Context::release2D() {
    if (m_batcher) m_batcher->reset();
    for (lang::Ptr<Shader>& shader : m_shaders2D) shader.reset();
}

Texture* Context::createCubeTexture(const std::string&) {
    throw GraphicsException(lang::Format("Cube textures not supported"));
}

// Flushing first makes quads already queued render with the viewport they were submitted under.
void Context::setViewport(const Rect& rect) {
    flush();
    m_viewport = rect;
}

void Context::setClipRect(const Rect&) {
    flush();
}

void Context::setRenderTarget(Texture* target) {
    flush();
    m_renderTarget = target;
}

void Context::setPerspectiveProjection(float fov, float zNear, float zFar, float aspect) {
    math::float4x4 m(1);
    m.setPerspectiveProjection(fov, zNear, zFar, aspect);
    setProjection(m);
}

void Context::setOrthographicProjection() {
    setProjection(math::float4x4(1));
}

// An unchanged size returns before setViewport, so nothing is flushed; otherwise the viewport
// becomes the whole new, rotated size.
void Context::reset(int width, int height) {
    if (m_orientation == ORIENTATION_LANDSCAPE_HOME_RIGHT ||
        m_orientation == ORIENTATION_LANDSCAPE_HOME_LEFT)
        std::swap(width, height);
    if (width == m_width && height == m_height) return;
    m_width = width;
    m_height = height;
    setViewport(Rect(0, 0, this->width(), this->height()));
}

void Context::flipWindingOrder() {
    flush();
}

void Context::flush() {
    m_batcher->flush();
}

Image* Context::createImagefromBundle(const std::string& name) {
    io::BundleInputStream in(name);
    return createImage(in, name);
}

const char* Context::get2DShaderName(PlatformType platform, Shader2D role) {
    return kShaderNames[platform == PLATFORM_GLES2 ? 1 : 0][role];
}

// The new shader is written through the reference into m_shaders2D, replacing whatever that role
// had cached.
Shader* Context::create2DShader(Shader2D role) {
    lang::Ptr<Shader>& shader = m_shaders2D[role];
    io::PathName path(shaderPath(), get2DShaderName(platform(), role));
    shader = createShader(path.path(), 0);
    return shader.ptr();
}

// Culls only when the points' bounding box lies wholly left of x = -1, below y = -1, or at or past
// +1 on either axis. x spanning 0.5 to 1.2 is kept; 1.0 to 1.5 is culled. No points counts as
// culled.
bool Context::isCulled(const math::float3* points, int count) {
    if (count <= 0) return true;
    float minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    for (int i = 1; i < count; ++i) {
        minX = std::min(minX, points[i].x);
        maxX = std::max(maxX, points[i].x);
        minY = std::min(minY, points[i].y);
        maxY = std::max(maxY, points[i].y);
    }
    return maxX < -1.f || maxY < -1.f || minX >= 1.f || minY >= 1.f;
}

// The packed value is split low byte first and converted as one A8R8G8B8 pixel into four floats by
// copyPixels; each float is then multiplied by 255.
math::float4 Context::toColor255(unsigned argb) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 8),
                              static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 24)};
    float rgba[4] = {0, 0, 0, 0};
    SurfaceFormat(SurfaceFormat::SURFACE_A32B32G32R32F)
        .copyPixels(rgba, SurfaceFormat(), nullptr, SurfaceFormat::SURFACE_A8R8G8B8, bytes,
                    SurfaceFormat(), nullptr, 1);
    return math::float4(rgba[0] * 255.f, rgba[1] * 255.f, rgba[2] * 255.f, rgba[3] * 255.f);
}

void Context::fillRect2D(unsigned argb, int x, int y, int width, int height) {
    const math::float2 origin(static_cast<float>(x), static_cast<float>(y));
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const math::float2 local[4] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
    math::float3 corners[4];
    for (int i = 0; i < 4; ++i) {
        math::float2 p = transform2D(origin, local[i], true);
        corners[i] = math::float3(p.x, p.y, kDepth2D);
    }
    if (isCulled(corners, 4)) return;
    const math::float4 c = toColor255(argb);
    const math::float4 colors[4] = {c, c, c, c};
    // The opaque shader needs an alpha byte of exactly 255 and an alphaFactor of exactly 1;
    // 0x80FF0000 takes the alpha shader.
    Shader* shader =
        get2DShader((argb >> 24) == 255 && m_renderState.alphaFactor == 1.f ? SHADER2D_PLAIN
                                                                            : SHADER2D_PLAINALPHA);
    m_batcher->render(RenderBatcher::TYPE_QUADS, shader, corners, nullptr, colors, nullptr);
}

void Context::drawLine2D(unsigned argb, int x0, int y0, int x1, int y1, int width) {
    // A zero-length line has no direction, and returning here keeps the division by length from
    // seeing zero.
    if (x0 == x1 && y0 == y1) return;
    const math::float2 origin(static_cast<float>(x0), static_cast<float>(y0));
    const float dx = static_cast<float>(x1 - x0), dy = static_cast<float>(y1 - y0);
    const math::float2 p0 = transform2D(origin, math::float2(0, 0), true);
    const math::float2 p1 = transform2D(origin, math::float2(dx, dy), true);

    const float length = std::sqrt(dx * dx + dy * dy);
    const float ux = dx / length, uy = dy / length;
    // The pixel width is scaled by the render state's scale, weighted by direction: width 3 with
    // scale (2, 1) gives 6 for a horizontal line and 3 for a vertical one. Anything below 2, even
    // 0 or negative, becomes 1.
    int thickness = static_cast<int>(
        width * (m_renderState.scale.x * ux * ux + m_renderState.scale.y * uy * uy));
    if (thickness < 2) thickness = 1;

    // A transform that collapses the line leaves no direction to widen it in.
    const float cx = p1.x - p0.x, cy = p1.y - p0.y;
    const float clipLength = std::sqrt(cx * cx + cy * cy);
    if (!(clipLength > 0.f)) return;
    const float nx = cx / clipLength, ny = cy / clipLength;

    const float targetWidth = m_renderTarget ? m_renderTarget->width() : this->width();
    const float targetHeight = m_renderTarget ? m_renderTarget->height() : this->height();
    // (-ny, nx) is perpendicular to the line in clip space; dividing by the target's pixel size,
    // the render target's when set, turns thickness into clip units per axis.
    const float ox = ny * thickness / targetWidth;
    const float oy = nx * thickness / targetHeight;
    const math::float3 corners[4] = {{p0.x - ox, p0.y + oy, kDepth2D},
                                     {p0.x + ox, p0.y - oy, kDepth2D},
                                     {p1.x - ox, p1.y + oy, kDepth2D},
                                     {p1.x + ox, p1.y - oy, kDepth2D}};
    if (isCulled(corners, 4)) return;
    const math::float4 c = toColor255(argb);
    const math::float4 colors[4] = {c, c, c, c};
    Shader* shader =
        get2DShader((argb >> 24) == 255 && m_renderState.alphaFactor == 1.f ? SHADER2D_PLAIN
                                                                            : SHADER2D_PLAINALPHA);
    m_batcher->render(RenderBatcher::TYPE_QUADS, shader, corners, nullptr, colors, nullptr);
}

void Context::fillCircle2D(unsigned argb, int x, int y, int radius) {
    const math::float2 origin(static_cast<float>(x), static_cast<float>(y));
    const math::float2 centre = transform2D(origin, math::float2(0, 0), true);
    // Radius is scaled by the render state and turned into clip units by 2 / width and -2 /
    // height, the minus flipping y: radius 10 at scale 1 on a 320-wide screen gives rx = 0.0625.
    const float rx = 2.f * radius * m_renderState.scale.x / width();
    const float ry = -2.f * radius * m_renderState.scale.y / height();
    const float step = static_cast<float>(M_PI / 8);

    // Sixteen wedges, each a quad of the rim at k, the centre, the rim at
    // k + 1/2 and the rim at k + 1: two triangles fanned from the centre.
    enum { WEDGES = 16 };
    math::float3 corners[WEDGES][4];
    for (int k = 0; k < WEDGES; ++k) {
        const float angles[3] = {k * step, (k + 0.5f) * step, (k + 1) * step};
        math::float3 rim[3];
        for (int i = 0; i < 3; ++i)
            rim[i] = math::float3(centre.x + rx * std::cos(angles[i]),
                                  centre.y + ry * std::sin(angles[i]), kDepth2D);
        corners[k][0] = rim[0];
        corners[k][1] = math::float3(centre.x, centre.y, kDepth2D);
        corners[k][2] = rim[1];
        corners[k][3] = rim[2];
    }
    // All 64 points are culled as one box, so the circle is drawn whole or skipped whole; each
    // wedge then goes to the batcher as its own quad.
    if (isCulled(&corners[0][0], WEDGES * 4)) return;
    const math::float4 c = toColor255(argb);
    const math::float4 colors[4] = {c, c, c, c};
    Shader* shader =
        get2DShader((argb >> 24) == 255 && m_renderState.alphaFactor == 1.f ? SHADER2D_PLAIN
                                                                            : SHADER2D_PLAINALPHA);
    for (int k = 0; k < WEDGES; ++k)
        m_batcher->render(RenderBatcher::TYPE_QUADS, shader, corners[k], nullptr, colors, nullptr);
}

}  // namespace gr
