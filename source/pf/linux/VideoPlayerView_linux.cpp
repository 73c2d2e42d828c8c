/*
 * Draws the video player's overlay over the game's frame and tracks taps on its close button.
 * show, hide and markShown only set flags and the hide's start time. draw reads them through
 * attached(now) and turns the time since the hide into a shrink and a fade. A SavedState sets the
 * context back on every return. The picture's texture is kept between frames and reloaded only
 * when the frame's serial changes.
 */
#include "VideoPlayerView_linux.h"

#include <gr/RenderState2D.h>
#include <gr/SurfaceFormat.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pf {

namespace {

// The large white indicator: twelve spokes turning a step at a time.
const int kSpokes = 12;
const float kIndicatorInner = 9.f;
const float kIndicatorOuter = 18.f;
// One turn a second: with 12 spokes the lit spoke moves on every 83333 microseconds.
const std::int64_t kIndicatorTurnMicros = 1000000;

// Everything the overlay changes in the context, put back after it drew.
class SavedState {
public:
    explicit SavedState(gr::Context& context)
        : m_context(context),
          m_state(context.getRenderState2D()),
          m_projection(context.projectionTransform()),
          m_viewport(context.viewport()),
          m_target(context.renderTarget()) {}
    // Flushes first, so the overlay's queued draws finish under its own state before the saved one
    // returns.
    ~SavedState() {
        m_context.flush();
        if (m_target) m_context.setRenderTarget(m_target);
        m_context.setViewport(m_viewport);
        m_context.setProjection(m_projection);
        m_context.setRenderState2D(m_state);
    }
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

private:
    gr::Context& m_context;
    gr::RenderState2D m_state;
    math::float4x4 m_projection;
    gr::Rect m_viewport;
    gr::Texture* m_target;
};

}  // namespace

// The top-left square in surface pixels; its right and bottom edges lie outside, so x = 32 misses.
bool VideoPlayerView::onButton(float x, float y) {
    return x >= 0.f && y >= 0.f && x < float(kButtonSize) && y < float(kButtonSize);
}

// BEGAN and MOVED never report a tap. Only an ENDED on the button, after a BEGAN on it, does.
bool VideoPlayerView::touch(framework::Overlay::TouchPhase phase, float x, float y) {
    switch (phase) {
        case framework::Overlay::TOUCH_BEGAN:
            m_buttonTouched = onButton(x, y);
            return false;
        case framework::Overlay::TOUCH_MOVED:
            return false;
        case framework::Overlay::TOUCH_ENDED: {
            const bool tapped = m_buttonTouched && onButton(x, y);
            // Cleared so a later ENDED without a BEGAN on the button cannot tap.
            m_buttonTouched = false;
            return tapped;
        }
    }
    return false;
}

void VideoPlayerView::setPictureShown(bool shown) {
    m_pictureShown = shown;
    if (shown) return;
    m_image = nullptr;
    m_imageContext = nullptr;
}

void VideoPlayerView::show() {
    m_attached = true;
    m_hidden = false;
}

void VideoPlayerView::hide(std::int64_t now) {
    // Keeps the first start time, so a repeated hide does not restart the shrink.
    if (m_hidden) return;
    m_hidden = true;
    m_hideStart = now;
    m_buttonTouched = false;
}

bool VideoPlayerView::attached(std::int64_t now) const {
    if (!m_attached) return false;
    // For example, hidden at 1000000, it stays attached through 1299999.
    return !m_hidden || now - m_hideStart < kHideMicros;
}

void VideoPlayerView::draw(gr::Context& context, const VideoPlayerMovie::Frame* picture,
                           std::int64_t now) {
    if (!attached(now)) return;
    // Made before any change, so its destructor undoes all of them.
    SavedState saved(context);
    const int width = context.width();
    const int height = context.height();
    if (context.renderTarget()) context.setRenderTarget(nullptr);
    context.setViewport(gr::Rect(0, 0, width, height));
    context.setOrthographicProjection();

    // The hide shrinks the whole view towards a 1 x 1 rectangle at its centre
    // while it fades out.
    gr::RenderState2D state;
    if (m_hidden) {
        const float t = std::min(1.f, float(now - m_hideStart) / float(kHideMicros));
        // Goes from 1 down to one pixel's worth. With width 800 and t = 0.5, sx = 0.5 + 0.5 / 800
        // = 0.500625; at t = 1 the view is 1 pixel wide.
        const float sx = (1.f - t) + t / float(width);
        const float sy = (1.f - t) + t / float(height);
        state.scale = math::float2(sx, sy);
        // Divided by the scale so the centre stays fixed when the translation is added before
        // scaling: (w/2 + w/2·(1 − sx)/sx)·sx = w/2.
        state.translation = math::float2(0.5f * float(width) * (1.f - sx) / sx,
                                         0.5f * float(height) * (1.f - sy) / sy);
        state.alphaFactor = 1.f - t;
    }
    context.setRenderState2D(state);

    context.fillRect2D(kBackground, 0, 0, width, height);
    if (m_pictureShown && picture && picture->rgba) drawPicture(context, *picture);
    if (m_spinning) drawIndicator(context, now);
    drawCloseButton(context);
}

void VideoPlayerView::drawPicture(gr::Context& context, const VideoPlayerMovie::Frame& picture) {
    if (picture.width <= 0 || picture.height <= 0) return;
    const gr::SurfaceFormat rgba(gr::SurfaceFormat::SURFACE_A8B8G8R8);
    // Remade when missing, when made on another context, or when its size differs from the
    // frame's.
    if (!m_image || m_imageContext != &context || m_image->width() != picture.width ||
        m_image->height() != picture.height) {
        m_image =
            context.createImage(picture.width, picture.height, 1, rgba, gr::Context::USAGE_DYNAMIC);
        m_imageContext = &context;
        // One below the frame's serial, so a new texture is always loaded below; unsigned
        // wraparound makes this hold for serial 0 too.
        m_serial = picture.serial - 1;
    }
    if (m_serial != picture.serial) {
        // Uploads take packed rows.
        const int rowBytes = picture.width * 4;
        const unsigned char* pixels = picture.rgba;
        // Padded rows are packed into m_rows first: width 100 with stride 416 copies 400 of each
        // 416 bytes.
        if (picture.stride != rowBytes) {
            m_rows.resize(size_t(rowBytes) * size_t(picture.height));
            for (int y = 0; y < picture.height; ++y)
                std::memcpy(&m_rows[size_t(y) * size_t(rowBytes)],
                            picture.rgba + size_t(y) * size_t(picture.stride), size_t(rowBytes));
            pixels = m_rows.data();
        }
        m_image->blt(0, 0, pixels, rowBytes, 0, picture.width, picture.height, rgba);
        m_serial = picture.serial;
    }
    // Fitted whole into the view, centred.
    const float width = float(context.width());
    const float height = float(context.height());
    // The smaller ratio fits the whole frame: 1280 x 720 in 800 x 600 gives 0.625, drawn 800 x 450
    // at y = 75.
    const float scale = std::min(width / float(picture.width), height / float(picture.height));
    const float w = float(picture.width) * scale;
    const float h = float(picture.height) * scale;
    m_image->draw(&context, 0.5f * (width - w), 0.5f * (height - h), 0, 0, picture.width,
                  picture.height, w, h);
}

void VideoPlayerView::drawIndicator(gr::Context& context, std::int64_t now) {
    const int cx = context.width() / 2;
    const int cy = context.height() / 2;
    // The lit spoke, 0 to 11: at now = 1250000, 250000 × 12 / 1000000 = 3.
    const int step = int((now % kIndicatorTurnMicros) * kSpokes / kIndicatorTurnMicros);
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at the step is brightest; the ones behind it fade.
        const int age = (step - i + kSpokes) % kSpokes;
        // Integer division takes alpha from 255 at age 0 down to 255 − 183 = 72 at age 11.
        const unsigned alpha = unsigned(255 - age * 200 / kSpokes);
        const float angle = float(i) * 2.f * float(M_PI) / float(kSpokes);
        const float c = std::cos(angle), s = std::sin(angle);
        context.drawLine2D((alpha << 24) | 0xFFFFFFu, cx + int(std::lround(c * kIndicatorInner)),
                           cy + int(std::lround(s * kIndicatorInner)),
                           cx + int(std::lround(c * kIndicatorOuter)),
                           cy + int(std::lround(s * kIndicatorOuter)), 3);
    }
}

void VideoPlayerView::drawCloseButton(gr::Context& context) {
    // A custom button titled "x" in a 32-point font: only the white glyph.
    const int a = kButtonSize * 5 / 16;
    const int b = kButtonSize * 11 / 16;
    context.drawLine2D(0xFFFFFFFF, a, a, b, b, 3);
    context.drawLine2D(0xFFFFFFFF, b, a, a, b, 3);
}

}  // namespace pf
