#pragma once

#include <game/Anchor.h>
#include <game/LabelPool.h>
#include <game/SystemFont.h>
#include <lang/Object.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gr {
class Context;
}

namespace game {

// A platform font at one size and colour. Looking fonts up, measuring and
// rasterising belong to the platform (its own file); placing labels and the
// label cache do not.
class SystemFont::Impl : public lang::Object {
public:
    // Platform: the font of that exact name, or lang::Exception "Font {0} is
    // not available."; then the style check.
    Impl(const std::string& name, int size, int colour, int style);
    ~Impl() override;

    // Platform: the width of a single line of text, false (and 0) for a text
    // the platform cannot take (bytes that are not valid UTF-8).
    bool measure(const std::string& utf8, int* width) const;
    // Platform: coverage from 0 to 255 of a text that measure took, drawn on
    // one line with its baseline at row height - descent, into a zeroed
    // width x height mask; what falls outside is cut off.
    void rasterize(const std::string& utf8, int width, int height, uint8_t* coverage) const;
    // Platform: every installed font's name, family by family.
    static std::vector<std::string> listFontNames();

    // start and count count bytes.
    void drawString(gr::Context* context, const std::string& text, int start, int count, float x,
                    float y, Anchor anchor);
    // One label pixel of colour (0xAABBGGRR) at a coverage, as 4 bytes of an
    // A8B8G8R8 image.
    static void labelPixel(uint32_t colour, int coverage, uint8_t* pixel);
    // System fonts alive in the process.
    static int count();

    const std::string m_name;
    const int m_size;
    const int m_colour;
    const int m_style;
    int m_ascent = 0;
    int m_descent = 0;
    int m_leading = 0;

private:
    struct Face;

    // The count goes with every Impl made; when the last goes, so does the
    // label cache.
    static void created();
    static void destroyed();
    lang::Ptr<LabelPool::Label> render(gr::Context* context, const std::string& text) const;

    std::unique_ptr<Face> m_face;
};

}  // namespace game
