/*
 * Paints smoothed shapes into a straight-alpha RGBA buffer and saves it as a premultiplied PNG.
 * Each shape builds a coverage function and hands it, with its bounding box, to fill, which
 * samples every pixel centre of the box widened by a pixel and passes the result to blend for
 * source-over compositing. clip both bounds the painting and moves the origin of shape
 * coordinates, so it is set before the shapes of each cell. grain and repeatEdges then work on the
 * pixels already inside the clip.
 */
#include "Canvas.h"

#include <img/ImageWriter.h>
#include <io/ByteArrayOutputStream.h>
#include <io/detail.h>
#include <lang/Ptr.h>

#include <algorithm>
#include <cmath>

namespace sampledata {

namespace {

// Rounds to the nearest integer before clamping, so 127.5 gives 128.
int clamp255(float v) {
    return std::max(0, std::min(255, int(std::lround(v))));
}

float clamp01(float v) {
    return std::max(0.f, std::min(1.f, v));
}

// Projects the point onto the segment, clamped to its ends; a zero-length segment measures to its
// single point.
float distanceToSegment(float px, float py, float x1, float y1, float x2, float y2) {
    const float dx = x2 - x1, dy = y2 - y1;
    const float length2 = dx * dx + dy * dy;
    const float t = length2 > 0.f ? clamp01(((px - x1) * dx + (py - y1) * dy) / length2) : 0.f;
    const float ex = px - (x1 + t * dx), ey = py - (y1 + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

}  // namespace

Colour Colour::shade(float f) const {
    // Below 1 the channels scale towards black, above 1 they move towards 255 by f - 1: r 100
    // gives 50 at f 0.5 and 178 at f 1.5. Alpha stays.
    if (f <= 1.f) return Colour(clamp255(r * f), clamp255(g * f), clamp255(b * f), a);
    const float t = f - 1.f;
    return Colour(clamp255(r + (255 - r) * t), clamp255(g + (255 - g) * t),
                  clamp255(b + (255 - b) * t), a);
}

Canvas::Canvas(int width, int height)
    : m_width(width),
      m_height(height),
      m_clipW(width),
      m_clipH(height),
      m_pixels(size_t(width) * size_t(height) * 4, 0) {}

void Canvas::clip(int x, int y, int width, int height) {
    m_clipX = std::max(0, x);
    m_clipY = std::max(0, y);
    // The clip is cut to the image: clip(250, 0, 10, 10) on a 256-wide canvas gives a clip width
    // of 6.
    m_clipW = std::min(m_width, x + width) - m_clipX;
    m_clipH = std::min(m_height, y + height) - m_clipY;
}

void Canvas::blend(int x, int y, Colour c, float coverage) {
    // x and y are clip-relative; anything outside the clip is dropped.
    if (x < 0 || y < 0 || x >= m_clipW || y >= m_clipH) return;
    const float alpha = clamp01(coverage) * float(c.a) / 255.f;
    if (alpha <= 0.f) return;
    uint8_t* p = &m_pixels[(size_t(m_clipY + y) * size_t(m_width) + size_t(m_clipX + x)) * 4];
    const float under = float(p[3]) / 255.f;
    // Source-over with straight alpha: out is the combined alpha and each colour is the
    // alpha-weighted mix divided by it. Full red at coverage 0.5 over a transparent pixel gives
    // colour 255 and stored alpha 128.
    const float out = alpha + under * (1.f - alpha);
    const int source[3] = {c.r, c.g, c.b};
    for (int i = 0; i < 3; ++i)
        p[i] = uint8_t(
            clamp255((float(source[i]) * alpha + float(p[i]) * under * (1.f - alpha)) / out));
    p[3] = uint8_t(clamp255(out * 255.f));
}

template <class Coverage>
void Canvas::fill(float x0, float y0, float x1, float y1, Colour c, Coverage coverage) {
    // The box grows by a pixel on each side so partly covered edge pixels are sampled, and is cut
    // to the clip.
    const int left = std::max(0, int(std::floor(x0)) - 1);
    const int top = std::max(0, int(std::floor(y0)) - 1);
    const int right = std::min(m_clipW, int(std::ceil(x1)) + 1);
    const int bottom = std::min(m_clipH, int(std::ceil(y1)) + 1);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            blend(x, y, c, coverage(float(x) + 0.5f, float(y) + 0.5f));
}

void Canvas::rect(float x, float y, float w, float h, Colour c) {
    // Per axis, coverage is the centre's distance to the nearer edge plus a half, so a rect
    // starting at x 2.5 covers pixel 2 by half; the two axes multiply.
    fill(x, y, x + w, y + h, c, [=](float px, float py) {
        return clamp01(std::min(px - x + 0.5f, x + w - px + 0.5f)) *
               clamp01(std::min(py - y + 0.5f, y + h - py + 0.5f));
    });
}

void Canvas::roundRect(float x, float y, float w, float h, float radius, Colour c) {
    const float r = std::min(radius, std::min(w, h) / 2.f);
    fill(x, y, x + w, y + h, c, [=](float px, float py) {
        const float qx = std::max(std::fabs(px - (x + w / 2.f)) - (w / 2.f - r), 0.f);
        const float qy = std::max(std::fabs(py - (y + h / 2.f)) - (h / 2.f - r), 0.f);
        // qx and qy measure how far the centre lies beyond the straight-sided core; beyond it the
        // signed distance is their length minus r, inside it the negated distance to the nearer
        // side.
        const float outside = std::sqrt(qx * qx + qy * qy) - r;
        const float inside = std::min(w / 2.f - std::fabs(px - (x + w / 2.f)),
                                      h / 2.f - std::fabs(py - (y + h / 2.f)));
        return clamp01(0.5f - (qx > 0.f || qy > 0.f ? outside : -inside));
    });
}

void Canvas::ellipse(float cx, float cy, float rx, float ry, Colour c) {
    fill(cx - rx, cy - ry, cx + rx, cy + ry, c, [=](float px, float py) {
        const float nx = (px - cx) / rx, ny = (py - cy) / ry;
        const float d = std::sqrt(nx * nx + ny * ny);
        // Distance to the edge in pixels, near enough for small ellipses.
        return clamp01((1.f - d) * std::min(rx, ry) + 0.5f);
    });
}

void Canvas::line(float x1, float y1, float x2, float y2, float width, Colour c) {
    const float half = width / 2.f;
    fill(std::min(x1, x2) - half, std::min(y1, y2) - half, std::max(x1, x2) + half,
         std::max(y1, y2) + half, c, [=](float px, float py) {
             // Coverage falls from 1 to 0 across one pixel centred on the stroke's edge; measuring
             // to the segment gives round ends.
             return clamp01(half - distanceToSegment(px, py, x1, y1, x2, y2) + 0.5f);
         });
}

void Canvas::polygon(const std::vector<float>& points, Colour c) {
    const size_t n = points.size() / 2;
    // A trailing odd value is ignored; fewer than three points draw nothing.
    if (n < 3) return;
    float x0 = points[0], y0 = points[1], x1 = x0, y1 = y0;
    for (size_t i = 1; i < n; ++i) {
        x0 = std::min(x0, points[2 * i]);
        x1 = std::max(x1, points[2 * i]);
        y0 = std::min(y0, points[2 * i + 1]);
        y1 = std::max(y1, points[2 * i + 1]);
    }
    // Four samples a pixel smooth the edges.
    auto inside = [&](float px, float py) {
        bool in = false;
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            const float xi = points[2 * i], yi = points[2 * i + 1];
            const float xj = points[2 * j], yj = points[2 * j + 1];
            // Each edge that crosses the sample's row to its right flips the state; the first test
            // also keeps horizontal edges out of the division.
            if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) in = !in;
        }
        return in;
    };
    fill(x0, y0, x1, y1, c, [&](float px, float py) {
        int hits = 0;
        for (float dy : {-0.25f, 0.25f})
            for (float dx : {-0.25f, 0.25f}) hits += inside(px + dx, py + dy) ? 1 : 0;
        return float(hits) / 4.f;
    });
}

void Canvas::grain(float amount, unsigned seed) {
    // A xorshift generator stepped once for every clip pixel, painted or not, so a pixel's grain
    // depends only on the seed and its place in the clip.
    unsigned state = seed * 2654435761u + 1u;
    for (int y = 0; y < m_clipH; ++y)
        for (int x = 0; x < m_clipW; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            uint8_t* p =
                &m_pixels[(size_t(m_clipY + y) * size_t(m_width) + size_t(m_clipX + x)) * 4];
            if (p[3] == 0) continue;
            // f runs from 1 - amount up to just under 1 + amount.
            const float f = 1.f + amount * (float(state % 1000) / 500.f - 1.f);
            for (int i = 0; i < 3; ++i) p[i] = uint8_t(clamp255(float(p[i]) * f));
        }
}

void Canvas::repeatEdges(bool tiledAcross) {
    auto copy = [&](int toX, int toY, int fromX, int fromY) {
        // Targets or sources outside the image are skipped, so a clip against an image edge gets
        // no border on that side.
        for (int v : {toX, fromX})
            if (v < 0 || v >= m_width) return;
        for (int v : {toY, fromY})
            if (v < 0 || v >= m_height) return;
        const uint8_t* from = &m_pixels[(size_t(fromY) * size_t(m_width) + size_t(fromX)) * 4];
        std::copy_n(from, 4, &m_pixels[(size_t(toY) * size_t(m_width) + size_t(toX)) * 4]);
    };
    const int left = m_clipX, top = m_clipY, right = m_clipX + m_clipW - 1,
              bottom = m_clipY + m_clipH - 1;
    for (int x = left; x <= right; ++x) {
        copy(x, top - 1, x, top);
        copy(x, bottom + 1, x, bottom);
    }
    // The columns last, so that the corners come from the rows just made.
    for (int y = top - 1; y <= bottom + 1; ++y) {
        // tiledAcross swaps the sources, so the left border repeats the right column and the right
        // border the left one.
        copy(left - 1, y, tiledAcross ? right : left, y);
        copy(right + 1, y, tiledAcross ? left : right, y);
    }
}

void Canvas::writePNG(const std::string& path) const {
    // The game blends its sprites as premultiplied colour (one, one minus
    // source alpha); straight colour would light up every soft edge.
    std::vector<uint8_t> premultiplied(m_pixels);
    // Each channel is multiplied by alpha with rounding: 255 at alpha 128 gives (255 * 128 + 127)
    // / 255 = 128.
    for (size_t i = 0; i < premultiplied.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            premultiplied[i + c] =
                uint8_t((premultiplied[i + c] * premultiplied[i + 3] + 127) / 255);
    lang::Ptr<io::ByteArrayOutputStream> png = new io::ByteArrayOutputStream();
    img::ImageWriter::writePNG(*png, premultiplied.data(), m_width, m_height,
                               gr::SurfaceFormat::SURFACE_A8B8G8R8);
    io::detail::replaceFile(path, png->data().data(), png->data().size());
}

}  // namespace sampledata
