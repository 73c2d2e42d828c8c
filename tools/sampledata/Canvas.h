#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sampledata {

// Straight-alpha RGBA, 0 to 255 each.
struct Colour {
    int r = 0, g = 0, b = 0, a = 255;

    Colour() = default;
    Colour(int red, int green, int blue, int alpha = 255) : r(red), g(green), b(blue), a(alpha) {}
    // The colour scaled towards black (f < 1) or white (f > 1).
    Colour shade(float f) const;
    Colour withAlpha(int alpha) const { return Colour(r, g, b, alpha); }
};

// An image that the generators paint with a few shapes. Every shape is
// blended over what is there, with its edges smoothed over one pixel, and
// stays inside the clip rectangle, so that a sprite never paints into its
// neighbour's cell.
class Canvas {
public:
    Canvas(int width, int height);

    int width() const { return m_width; }
    int height() const { return m_height; }
    // Coordinates of the shapes are relative to the clip's top-left corner.
    void clip(int x, int y, int width, int height);

    void rect(float x, float y, float w, float h, Colour c);
    void roundRect(float x, float y, float w, float h, float radius, Colour c);
    void ellipse(float cx, float cy, float rx, float ry, Colour c);
    void circle(float cx, float cy, float r, Colour c) { ellipse(cx, cy, r, r, c); }
    void line(float x1, float y1, float x2, float y2, float width, Colour c);
    // A polygon of (x, y) pairs, filled by the even-odd rule.
    void polygon(const std::vector<float>& points, Colour c);
    // Darkens or lightens every painted pixel of the clip by up to amount,
    // from a fixed seed, so the grain is the same on every build.
    void grain(float amount, unsigned seed);
    // Repeats the clip's outermost pixels in the pixel around it, so that a
    // sprite scaled with linear filtering blends its edges with themselves,
    // not with what lies beside its cell. A tile that repeats across takes
    // each side's pixels from the other side, as the next tile has them.
    void repeatEdges(bool tiledAcross);

    // RGBA bytes, row by row.
    const std::vector<uint8_t>& pixels() const { return m_pixels; }
    // With the colour premultiplied by alpha. Throws io::IOException naming
    // the file.
    void writePNG(const std::string& path) const;

private:
    // coverage(px, py) from 0 to 1 for the pixel centre, then blended.
    template <class Coverage>
    void fill(float x0, float y0, float x1, float y1, Colour c, Coverage coverage);
    void blend(int x, int y, Colour c, float coverage);

    int m_width;
    int m_height;
    int m_clipX = 0, m_clipY = 0, m_clipW, m_clipH;
    std::vector<uint8_t> m_pixels;
};

}  // namespace sampledata
