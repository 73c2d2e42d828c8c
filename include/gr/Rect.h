/*
 * Holds a rectangle as four int edges and derives width and height by subtraction, so swapped
 * edges give negative sizes rather than a normalised rectangle.
 */
#pragma once

namespace gr {

// A rectangle of four int edges: left, top, right, bottom.
class Rect {
public:
    Rect() : m_left(0), m_top(0), m_right(0), m_bottom(0) {}
    // Anchored at the origin: Rect(640, 480) has edges 0, 0, 640, 480 and width 640.
    Rect(int width, int height) : m_left(0), m_top(0), m_right(width), m_bottom(height) {}
    Rect(int left, int top, int right, int bottom)
        : m_left(left), m_top(top), m_right(right), m_bottom(bottom) {}

    int left() const { return m_left; }
    int top() const { return m_top; }
    int right() const { return m_right; }
    int bottom() const { return m_bottom; }
    int width() const { return m_right - m_left; }
    int height() const { return m_bottom - m_top; }

    void setLeft(int v) { m_left = v; }
    void setTop(int v) { m_top = v; }
    void setRight(int v) { m_right = v; }
    void setBottom(int v) { m_bottom = v; }

    // Two rectangles differ when any one edge differs; == is its negation.
    bool operator!=(const Rect& o) const {
        return m_left != o.m_left || m_top != o.m_top || m_right != o.m_right ||
               m_bottom != o.m_bottom;
    }
    bool operator==(const Rect& o) const { return !(*this != o); }

private:
    int m_left;
    int m_top;
    int m_right;
    int m_bottom;
};

}  // namespace gr
